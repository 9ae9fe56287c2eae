// Telling logs apart, their order and their year.
#include "log_order.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "os_file.h"

namespace ingest {

void open_log(LogFile& f, const std::string& path) {
  errno = 0;
  if (f.open(path)) return;
  std::string why = os::open_error_text(errno != 0 ? errno : ENOENT);
  // Windows refuses a folder as access denied; say what it is.
  std::error_code ec;
  if (std::filesystem::is_directory(os::path(path), ec)) why = std::strerror(EISDIR);
  throw std::runtime_error("cannot read the log " + path + ": " + why);
}

namespace {

// How far a file may go without a dated line of some format before it is
// taken for no log (/dev/zero or a gzip of zeros would go on for ever).
constexpr uint64_t kLeadIn = uint64_t{64} * LogFile::kBufferSize;

// "neither binkd's nor ifcico's log": the formats a file is not.
std::string none_of(std::span<const LogFormat* const> formats) {
  std::string names;
  for (size_t i = 0; i < formats.size(); ++i) {
    if (i > 0) names += i + 1 < formats.size() ? ", " : formats.size() == 2 ? " nor " : " or ";
    names.append(formats[i]->program).append("'s");
  }
  const char* which = formats.size() == 1 ? "not " : formats.size() == 2 ? "neither " : "none of ";
  return which + names + (formats.size() > 2 ? " logs" : " log");
}

}  // namespace

LogSpan scan_log(const std::string& path, std::span<const LogFormat* const> formats, bool whole) {
  LogSpan s;
  s.path = path;
  LogFile f;
  open_log(f, path);
  std::string_view line;
  for (LogFile::Result r; (r = f.next(line)) != LogFile::kEnd;) {
    if (r == LogFile::kTooLong || !line.empty()) s.text = true;
    if (f.offset() > kLeadIn)
      throw std::runtime_error("no mailer log line in the first " +
                               (kLeadIn >= (1u << 20) ? std::to_string(kLeadIn >> 20) + " MB"
                                                      : std::to_string(kLeadIn >> 10) + " KB") +
                               " of " + path + ": " + none_of(formats));
    if (r != LogFile::kLine) continue;
    for (const LogFormat* format : formats)
      if (format->stamp(line, s.first)) {
        s.format = format;
        s.last = s.first;
        if (whole) format->scan(f, s);
        return s;
      }
  }
  return s;
}

std::string not_a_log(const std::string& path, std::span<const LogFormat* const> formats) {
  return "no mailer log lines in " + path + ": " + none_of(formats);
}

namespace {

// How far each log starts after the one before it ended, summed: small for
// logs in time order, nearly a year for every step back.
int64_t gaps(const std::vector<const LogSpan*>& order) {
  int64_t sum = 0;
  for (size_t i = 1; i < order.size(); ++i) {
    int64_t d = (order[i]->first.in_year() - order[i - 1]->last.in_year()) % ftn::kYearlessYear;
    sum += d < 0 ? d + ftn::kYearlessYear : d;
  }
  return sum;
}

}  // namespace

std::vector<const LogSpan*> time_order(const std::vector<const LogSpan*>& given) {
  if (given.size() < 2) return given;
  std::vector<const LogSpan*> sorted = given;
  std::stable_sort(sorted.begin(), sorted.end(), [](const LogSpan* a, const LogSpan* b) {
    return a->first.in_year() < b->first.in_year();
  });
  size_t n = sorted.size(), start = 0;
  int64_t widest = -1;
  for (size_t i = 0; i < n; ++i) {
    int64_t gap = i + 1 < n ? sorted[i + 1]->first.in_year() - sorted[i]->first.in_year()
                            : ftn::kYearlessYear -
                                  (sorted[n - 1]->first.in_year() - sorted[0]->first.in_year());
    if (gap > widest) {
      widest = gap;
      start = (i + 1) % n;
    }
  }
  std::rotate(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(start), sorted.end());
  return gaps(sorted) < gaps(given) ? sorted : given;
}

int wraps_of(const std::vector<const LogSpan*>& order) {
  int wraps = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    wraps += order[i]->wraps;
    if (i > 0 && order[i]->first.month < order[i - 1]->last.month) ++wraps;
  }
  return wraps;
}

int year_of(const std::vector<const LogSpan*>& order) {
  if (order.empty()) return 1970;  // not a line to date
  int wraps = wraps_of(order);
  const LogSpan& newest = *order.back();
  int year = 0, month = 0, day = 0;
  if (!file_date(newest.path, year, month, day))
    throw std::runtime_error("cannot tell the year of " + newest.path + "; give it with --year");
  if (newest.last.month > month || (newest.last.month == month && newest.last.day > day)) --year;
  return year - wraps;
}

}  // namespace ingest
