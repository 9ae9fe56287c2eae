#include "ingest.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "history_match.h"
#include "log_file.h"

namespace ingest {

namespace {

constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();
// The reader cuts the log's texts at this many bytes, maybe inside a
// character.
constexpr size_t kTextCut = 255;

datafiles::Stamp to_stamp(const LocalTime& t) {
  datafiles::Stamp s{};
  s.Year = static_cast<uint16_t>(t.year);
  s.Month = static_cast<uint16_t>(t.month);
  s.DayOfWeek = static_cast<uint16_t>(ftn::day_of_week(t.days()));
  s.Day = static_cast<uint16_t>(t.day);
  s.Hour = static_cast<uint16_t>(t.hour);
  s.Minute = static_cast<uint16_t>(t.minute);
  s.Second = static_cast<uint16_t>(t.second);
  return s;
}

// Bytes per second, where a transfer within one second counts as taking one
// second, as binkd counts it in its own CPS figures.
int64_t rate(int64_t bytes, int64_t seconds) {
  return bytes / std::max<int64_t>(seconds, 1);
}

void open_log(LogFile& f, const std::string& path) {
  if (!f.open(path)) throw std::runtime_error("cannot read the log " + path);
}

}  // namespace

std::string summary_line(const Summary& s) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "%lld sessions written, %lld links, %lld sessions without an end line, %lld "
                "failed calls, %lld lines not understood, %lld values clamped, %lld lines of "
                "sessions that began before the first log",
                static_cast<long long>(s.sessions), static_cast<long long>(s.links),
                static_cast<long long>(s.without_end), static_cast<long long>(s.failed_calls),
                static_cast<long long>(s.not_understood), static_cast<long long>(s.clamped),
                static_cast<long long>(s.earlier_session_lines));
  std::string line = buf;
  if (s.histories) {
    std::snprintf(buf, sizeof buf,
                  ", %lld sessions in the log and the histories, %lld in the log only, %lld in "
                  "the histories only, %lld history records not understood",
                  static_cast<long long>(s.in_both), static_cast<long long>(s.log_only),
                  static_cast<long long>(s.history_only),
                  static_cast<long long>(s.history_records_not_understood));
    line += buf;
  }
  return line;
}

FolderWriter::FolderWriter(const Options& options, const OutputPaths& paths)
    : options_(options),
      texts_(options.codepage, options.log_charset),
      paths_(paths),
      session_files_(paths.sessions, paths.numbered) {
  add_configured(options);
}

bool FolderWriter::key_of(std::string_view address, Key& key) const {
  ftn::Address a;
  std::string_view domain;
  if (!ftn::parse_address(ftn::address_text(address, options_.keep_domain), a, &domain))
    return false;
  key = Key{a.zone, a.net, a.node, a.point, std::string(domain)};
  return true;
}

namespace {

// A hash of a short text, 8 bytes a step.
uint64_t text_hash(std::string_view s) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15u;
  uint64_t h = s.size() * kMul;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 32;
  }
  uint64_t w = 0;
  for (size_t k = 0; i < s.size(); ++i, k += 8)
    w |= uint64_t{static_cast<unsigned char>(s[i])} << k;
  h = (h ^ w) * kMul;
  return h ^ (h >> 29);
}

}  // namespace

FolderWriter::Link* FolderWriter::link_of(const std::string& address) {
  // Open addressing, half full at most: most texts are found at the first
  // slot they hash to.
  const uint64_t h = text_hash(address);
  size_t mask = link_texts_.size() - 1;
  if (!link_texts_.empty())
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const LinkText& t = link_texts_[i];
      if (!t.used) break;
      if (t.hash == h && t.text == address) return t.link;
    }
  Key key;
  Link* link = nullptr;
  if (key_of(address, key) && !own_.count(key)) link = &links_[key];
  if (2 * (link_texts_used_ + 1) > link_texts_.size()) {
    std::vector<LinkText> old(link_texts_.empty() ? 64 : 2 * link_texts_.size());
    old.swap(link_texts_);
    mask = link_texts_.size() - 1;
    for (LinkText& t : old)
      if (t.used) {
        size_t i = t.hash & mask;
        while (link_texts_[i].used) i = (i + 1) & mask;
        link_texts_[i] = std::move(t);
      }
  }
  size_t i = h & mask;
  while (link_texts_[i].used) i = (i + 1) & mask;
  link_texts_[i] = {h, address, link, true};
  ++link_texts_used_;
  return link;
}

void FolderWriter::add_configured(const Options& options) {
  Key key;
  for (const auto& a : options.own_addresses)
    if (key_of(a, key)) own_.insert(key);
  for (const auto& a : options.configured_links)
    if (key_of(a, key) && !own_.count(key) && !links_.count(key))
      links_[key].address = std::string(ftn::address_text(a, options.keep_domain));
}

int32_t FolderWriter::clamp(int64_t v) {
  if (v > kMax32) {
    ++summary_.clamped;
    return static_cast<int32_t>(kMax32);
  }
  return static_cast<int32_t>(std::max<int64_t>(v, 0));
}

template <typename Record>
void FolderWriter::put_traffic(Record& d, int64_t sent, int64_t received, int64_t seconds) {
  int64_t cps = rate(sent + received, seconds);
  d.sent = clamp(sent);
  d.received = clamp(received);
  d.cps = clamp(cps);
  // binkd knows no line speed; the effective rate in bits keeps the
  // summary's average speed meaningful.
  char dce[16];
  d.dce.assign(dce,
               static_cast<size_t>(std::to_chars(dce, dce + sizeof dce, clamp(cps * 8)).ptr - dce));
}

const SessionRecord& FolderWriter::in_code_page(const SessionRecord& r) {
  static constexpr std::string SessionRecord::*kTexts[] = {
      &SessionRecord::address, &SessionRecord::akas, &SessionRecord::station, &SessionRecord::sysop,
      &SessionRecord::mailer};
  // ASCII reads the same in every code page.
  if (std::all_of(std::begin(kTexts), std::end(kTexts),
                  [&](auto text) { return ftn::is_ascii(r.*text); }))
    return r;
  converted_ = r;
  for (auto text : kTexts) texts_.convert(r.*text, converted_.*text, kTextCut);
  return converted_;
}

void FolderWriter::session(const SessionRecord& record) {
  const SessionRecord& s = in_code_page(record);
  const int64_t day = s.start.days();
  if (day < options_.since_day || day > options_.until_day) return;
  if (s.failed_call) {
    ++summary_.failed_calls;
    if (!options_.include_failed_calls) return;
  } else if (!s.has_done) {
    ++summary_.without_end;
  }
  ++summary_.sessions;
  if (!s.failed_call)
    ++(s.sources == kFromLog       ? summary_.log_only
       : s.sources == kFromHistory ? summary_.history_only
                                   : summary_.in_both);

  const int64_t start = day * 86400 + s.start.hour * 3600 + s.start.minute * 60 + s.start.second,
                end = s.end.seconds();
  // Whole seconds from start to end; a clock that went back counts 0.
  const int64_t seconds = std::max<int64_t>(0, end - start);
  datafiles::SessionData& d = data_;
  d.flags = s.flags;
  d.line = 1;
  datafiles::copy_remote(s, d);
  put_traffic(d, s.sent, s.received, seconds);
  ftn::stamp_text(s.start, d.start);
  ftn::stamp_text(s.end, d.end);
  session_files_.add(d);

  if (start < first_) {
    first_ = start;
    summary_.first_start = s.start;
  }
  if (start > last_) {
    last_ = start;
    summary_.last_start = s.start;
  }
  summary_.any = true;

  if (!s.ftn_address) return;
  Link* link = link_of(s.address);
  if (!link) return;
  Link& l = *link;
  if (l.sessions == 0) l.address = s.address;
  // Sessions arrive in the order they started: the later one's texts win.
  if (!s.akas.empty()) l.akas = s.akas;
  if (!s.station.empty()) l.station = s.station;
  if (!s.sysop.empty()) l.sysop = s.sysop;
  if (!s.mailer.empty()) l.mailer = s.mailer;
  l.sent += s.sent;
  l.received += s.received;
  l.seconds += seconds;
  l.sessions += 1;
  if (end >= l.last_end) {
    l.last_end = end;
    l.last_end_time = s.end;
  }
  for (int c = 0; c < 4; ++c)
    for (int dir = 0; dir < 2; ++dir) {
      l.class_bytes[c][dir] += s.class_bytes[c][dir];
      l.class_count[c][dir] += s.class_count[c][dir];
    }
}

datafiles::LinkData FolderWriter::link_record(const Link& l) {
  datafiles::LinkData d;
  d.flags = DODOVE_SESSION_TCPIP;
  datafiles::copy_remote(l, d);
  put_traffic(d, l.sent, l.received, l.seconds);
  d.online = datafiles::online_text(clamp(l.seconds));
  // A silent link has no last session.
  d.last_end = l.sessions > 0 ? ftn::stamp_text(l.last_end_time) : "";
  d.sessions = clamp(l.sessions);
  return d;
}

datafiles::TransferData FolderWriter::transfer_record(const Link& l) {
  datafiles::TransferData t;
  t.address = l.address;
  // The record's fields by class and way; of the file counts, the received
  // ones come first (files, TICs), then the sent ones.
  int32_t* const bytes[4][2] = {{&t.netmail_received, &t.netmail_sent},
                                {&t.echomail_received, &t.echomail_sent},
                                {&t.files_received[0], &t.files_sent[0]},
                                {&t.files_received[1], &t.files_sent[1]}};
  int32_t* const counts[4][2] = {{&t.netmail_count[0], &t.netmail_count[1]},
                                 {&t.echomail_count[0], &t.echomail_count[1]},
                                 {&t.files_count[0], &t.files_count[2]},
                                 {&t.files_count[1], &t.files_count[3]}};
  for (FileClass c : {kNetmail, kEchomail, kFile, kTic})
    for (Way way : {kReceived, kSent}) {
      *bytes[c][way] = clamp(l.class_bytes[c][way]);
      *counts[c][way] = clamp(l.class_count[c][way]);
    }
  return t;
}

namespace {

// binkd has no modem lines: one TCP/IP line over the sessions' span.
std::vector<datafiles::LineData> binkd_lines(const Summary& s) {
  std::vector<datafiles::LineData> lines;
  if (s.any) {
    datafiles::LineData line;
    line.name = "binkd TCP/IP";
    line.hours = true;
    line.from = to_stamp(s.first_start);
    line.to = to_stamp(s.last_start);
    line.number = 1;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

Summary FolderWriter::finish(int64_t not_understood) {
  session_files_.finish();
  std::vector<datafiles::LinkData> links;
  std::vector<datafiles::TransferData> transfers;
  links.reserve(links_.size());
  transfers.reserve(links_.size());
  for (const auto& entry : links_) {
    links.push_back(link_record(entry.second));
    transfers.push_back(transfer_record(entry.second));
  }
  datafiles::write_link_file(paths_.links, links);
  datafiles::write_transfer_file(paths_.transfer, transfers);
  datafiles::write_lines_file(paths_.lines, binkd_lines(summary_));

  summary_.links = static_cast<int64_t>(links_.size());
  summary_.not_understood = not_understood;
  return summary_;
}

namespace {

// What one pass over a log tells before the sessions are read: the times
// of its first and last binkd lines and the new years between them. With
// whole false the pass stops at the first binkd line.
struct LogSpan {
  std::string path;
  bool dated = false;  // some line has binkd's prefix
  bool text = false;   // some line is not empty
  Prefix first, last;  // their messages are not kept
  int wraps = 0;       // months smaller than the line before's
};

LogSpan scan_log(const std::string& path, bool whole) {
  LogSpan s;
  s.path = path;
  LogFile f;
  open_log(f, path);
  std::string_view line;
  PrefixParser prefixes;
  int month = 0;
  for (LogFile::Result r; (r = f.next(line)) != LogFile::kEnd;) {
    if (r == LogFile::kTooLong || !line.empty()) s.text = true;
    // A line with the date and time of the last dated one changes neither
    // the months nor the last date and time, whatever follows them.
    if (r == LogFile::kLine && prefixes.has_last_stamp(line)) continue;
    Prefix p;
    if (r != LogFile::kLine || !prefixes.parse(line, p)) continue;
    if (!s.dated) {
      s.first = p;
      s.first.message = {};
      s.dated = true;
      if (!whole) break;
    } else if (p.month < month) {
      ++s.wraps;
    }
    month = p.month;
  }
  // The last line's date and time, kept by the parser.
  if (s.dated) s.last = whole ? prefixes.last() : s.first;
  return s;
}

// The logs have no year, so their times compare round a circle of one
// (leap) year: a line's place on it in seconds.
constexpr int64_t kYear = 366 * 86400;

int64_t in_year(const Prefix& p) {
  return (ftn::days_from_civil(2000, p.month, p.day) - ftn::days_from_civil(2000, 1, 1)) * 86400 +
         p.hour * 3600 + p.minute * 60 + p.second;
}

// How far each log starts after the one before it ended, summed: small for
// logs in time order, nearly a year for every step back.
int64_t gaps(const std::vector<const LogSpan*>& order) {
  int64_t sum = 0;
  for (size_t i = 1; i < order.size(); ++i) {
    int64_t d = (in_year(order[i]->first) - in_year(order[i - 1]->last)) % kYear;
    sum += d < 0 ? d + kYear : d;
  }
  return sum;
}

// The logs that hold binkd lines, in time order: by their first lines round
// the year, starting after the widest gap between two of them. The order
// given stands when that one leaves no smaller gaps between the logs (logs
// of more than a year, given in order).
std::vector<const LogSpan*> time_order(const std::vector<LogSpan>& spans) {
  std::vector<const LogSpan*> given;
  for (const LogSpan& s : spans)
    if (s.dated) given.push_back(&s);
  if (given.size() < 2) return given;
  std::vector<const LogSpan*> sorted = given;
  std::stable_sort(sorted.begin(), sorted.end(), [](const LogSpan* a, const LogSpan* b) {
    return in_year(a->first) < in_year(b->first);
  });
  size_t n = sorted.size(), start = 0;
  int64_t widest = -1;
  for (size_t i = 0; i < n; ++i) {
    int64_t gap = i + 1 < n ? in_year(sorted[i + 1]->first) - in_year(sorted[i]->first)
                            : kYear - (in_year(sorted[n - 1]->first) - in_year(sorted[0]->first));
    if (gap > widest) {
      widest = gap;
      start = (i + 1) % n;
    }
  }
  std::rotate(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(start), sorted.end());
  return gaps(sorted) < gaps(given) ? sorted : given;
}

// The new years from the first log's first line to the last one's last.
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

}  // namespace

int first_year_of(const std::vector<std::string>& logs) {
  std::vector<LogSpan> spans;
  for (const auto& path : logs) spans.push_back(scan_log(path, true));
  std::vector<const LogSpan*> order;
  for (const LogSpan& s : spans)
    if (s.dated) order.push_back(&s);
  return year_of(order);
}

Summary ingest_logs(const std::vector<std::string>& inputs, const Options& options,
                    const OutputPaths& paths, const std::function<void(const std::string&)>& warn) {
  std::vector<std::string> logs;
  std::vector<HistoryFile> histories = options.histories;
  sort_inputs(inputs, logs, histories);
  // The order, and the year when it is not given, need every log read once
  // before the sessions; one log with its year given only up to its first
  // binkd line, which tells a log from something else.
  bool whole = options.year == 0 || logs.size() > 1;
  std::vector<LogSpan> spans;
  spans.reserve(logs.size());
  for (const auto& path : logs) {
    spans.push_back(scan_log(path, whole));
    if (spans.back().text && !spans.back().dated)
      throw std::runtime_error("no binkd log lines in " + path +
                               "; is it binkd's log file, not its console output?");
  }
  std::vector<const LogSpan*> order = time_order(spans);
  std::vector<std::string> files;
  for (const LogSpan* s : order) files.push_back(s->path);
  bool moved = false;
  for (size_t i = 0, j = 0; i < spans.size(); ++i)
    if (spans[i].dated) moved |= order[j++] != &spans[i];
  if (moved) {
    std::string names;
    for (const auto& f : files) names += (names.empty() ? "" : ", ") + f;
    warn("read the logs in time order, by their first lines, not in the order given: " + names);
  }
  // Logs with no line to place (empty ones) are read last; nothing of them
  // changes.
  for (const LogSpan& s : spans)
    if (!s.dated) files.push_back(s.path);

  std::unique_ptr<HistoryStream> stream;
  if (!histories.empty()) stream = std::make_unique<HistoryStream>(histories, warn);
  int year = options.year;
  if (year == 0 && stream && stream->span().any && !order.empty())
    year = year_over_histories(order.front()->first, order.back()->last, wraps_of(order),
                               stream->span());
  if (year == 0) year = year_of(order);
  FolderWriter writer(options, paths);
  std::unique_ptr<HistoryMatcher> matcher;
  if (stream) matcher = std::make_unique<HistoryMatcher>(*stream, options.keep_domain, writer);
  SessionReader reader(options.keep_domain, matcher ? static_cast<SessionSink&>(*matcher) : writer);
  reader.set_year(year);
  for (const auto& path : files) {
    LogFile f;
    open_log(f, path);
    std::string_view line;
    for (LogFile::Result r; (r = f.next(line)) != LogFile::kEnd;) {
      if (r == LogFile::kLine)
        reader.line(line);
      else
        reader.count_not_understood();
    }
    if (f.damaged())
      warn(path + ": the compressed data ends early or is damaged; read up to there");
  }
  reader.finish();
  if (matcher) matcher->finish();
  Summary summary = writer.finish(reader.lines_not_understood());
  summary.earlier_session_lines = reader.lines_of_earlier_sessions();
  if (stream) {
    summary.histories = true;
    summary.history_records_not_understood = stream->records_not_understood();
  }
  return summary;
}

}  // namespace ingest
