// Telling logs apart, their order and their year.
#include "log_order.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace ingest {

void open_log(LogFile& f, const std::string& path) {
  errno = 0;
  if (f.open(path)) return;
  int why = errno != 0 ? errno : ENOENT;
  // Windows refuses a folder as access denied; say what it is.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) why = EISDIR;
  throw std::runtime_error("cannot read the log " + path + ": " + std::strerror(why));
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

namespace {

// The tail searched for a log's last dated line, and the bytes read at each
// of the places whose months give the new years.
constexpr size_t kTail = 64 * 1024, kWindow = 8 * 1024;
constexpr uint64_t kSamples = 64;

// The first (or, with last, the last) line starting in bytes [from, to) of
// a plain file that format dates; a line cut by to counts only at the
// file's end.
bool dated_line_in(const std::string& path, const LogFormat& format, uint64_t from, uint64_t to,
                   bool end_of_file, bool last, ftn::YearlessTime& at) {
  InputFile in("the log");
  // From the byte before: whether from starts a line.
  const uint64_t start = from > 0 ? from - 1 : 0;
  if (!in.open(path) || !in.plain() || in.skip(start) != start) return false;
  std::string bytes(static_cast<size_t>(to - start), '\0');
  size_t got = 0;
  for (size_t n; got < bytes.size() && (n = in.read(bytes.data() + got, bytes.size() - got)) > 0;)
    got += n;
  std::string_view rest(bytes.data(), got);
  if (from > 0) {
    const size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) return false;
    rest.remove_prefix(nl + 1);
  }
  bool found = false;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    if (nl == std::string_view::npos && !end_of_file) break;
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ftn::YearlessTime t;
    if (!format.stamp(line, t)) continue;
    at = t;
    found = true;
    if (!last) return true;
  }
  return found;
}

// Reach::kEnds for a log read up to its first dated line (at offset from):
// false when the file is none to seek in or its tail holds no dated line.
bool span_ends(const LogFile& f, uint64_t from, LogSpan& s) {
  std::error_code ec;
  if (!f.plain() || !std::filesystem::is_regular_file(s.path, ec)) return false;
  const uint64_t size = std::filesystem::file_size(s.path, ec);
  if (ec || size < from) return false;
  const uint64_t tail = size - std::min<uint64_t>(size - from, kTail);
  if (!dated_line_in(s.path, *s.format, tail, size, true, true, s.last)) return false;
  int month = s.first.month, wraps = 0;
  ftn::YearlessTime t;
  for (uint64_t i = 1, next = from; i <= kSamples; ++i) {
    const uint64_t at = from + (tail - from) / (kSamples + 1) * i;
    if (at + kWindow > tail) break;
    if (at < next) continue;  // a small log: the windows apart
    next = at + kWindow;
    if (!dated_line_in(s.path, *s.format, at, at + kWindow, false, false, t)) continue;
    if (t.month < month) ++wraps;
    month = t.month;
  }
  s.wraps = s.last.month < month ? wraps + 1 : wraps;
  s.wraps_guessed = true;
  return true;
}

}  // namespace

LogSpan scan_log(const std::string& path, std::span<const LogFormat* const> formats, Reach reach) {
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
        if (reach == Reach::kWhole || (reach == Reach::kEnds && !span_ends(f, f.offset(), s)))
          format->scan(f, s);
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
  return year_of(order.back()->path, order.back()->last, wraps_of(order));
}

int year_of(const std::string& newest, const ftn::YearlessTime& last, int wraps) {
  int year = 0, month = 0, day = 0;
  if (!file_date(newest, year, month, day))
    throw std::runtime_error("cannot tell the year of " + newest + "; give it with --year");
  if (last.month > month || (last.month == month && last.day > day)) --year;
  return year - wraps;
}

}  // namespace ingest
