#include "ingest.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "log_file.h"

namespace ingest {

namespace {

constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();

cli::Stamp to_stamp(const LocalTime& t) {
  cli::Stamp s;
  s.year = static_cast<uint16_t>(t.year);
  s.month = static_cast<uint16_t>(t.month);
  s.day_of_week = static_cast<uint16_t>(day_of_week(t.days()));
  s.day = static_cast<uint16_t>(t.day);
  s.hour = static_cast<uint16_t>(t.hour);
  s.minute = static_cast<uint16_t>(t.minute);
  s.second = static_cast<uint16_t>(t.second);
  return s;
}

// Whole seconds from start to end; a clock that went back counts 0.
int64_t duration(const SessionRecord& s) {
  return std::max<int64_t>(0, s.end.seconds() - s.start.seconds());
}

void open_log(LogFile& f, const std::string& path) {
  if (!f.open(path)) throw std::runtime_error("cannot read the log " + path);
}

}  // namespace

std::string summary_line(const Summary& s) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "%lld sessions written, %lld links, %lld sessions without an end line, %lld "
                "failed calls, %lld lines not understood, %lld values clamped",
                static_cast<long long>(s.sessions), static_cast<long long>(s.links),
                static_cast<long long>(s.without_end), static_cast<long long>(s.failed_calls),
                static_cast<long long>(s.not_understood), static_cast<long long>(s.clamped));
  return buf;
}

FolderWriter::FolderWriter(const Options& options, const OutputPaths& paths)
    : options_(options),
      paths_(paths),
      sessions_(paths.sessions, false),
      numbered_(paths.numbered, true) {
  add_configured(options);
}

bool FolderWriter::key_of(std::string_view address, Key& key) const {
  FtnAddress a;
  if (!parse_ftn_address(address_text(address, options_.keep_domain), a)) return false;
  key = Key{a.zone, a.net, a.node, a.point, std::string(a.domain)};
  return true;
}

void FolderWriter::add_configured(const Options& options) {
  Key key;
  for (const auto& a : options.own_addresses)
    if (key_of(a, key)) own_.insert(key);
  for (const auto& a : options.configured_links)
    if (key_of(a, key) && !own_.count(key) && !links_.count(key))
      links_[key].address = std::string(address_text(a, options.keep_domain));
}

int32_t FolderWriter::clamp(int64_t v) {
  if (v > kMax32) {
    ++summary_.clamped;
    return static_cast<int32_t>(kMax32);
  }
  return static_cast<int32_t>(std::max<int64_t>(v, 0));
}

void FolderWriter::session(const SessionRecord& s) {
  int64_t day = s.start.days();
  if (day < options_.since_day || day > options_.until_day) return;
  if (s.failed_call) {
    ++summary_.failed_calls;
    if (!options_.include_failed_calls) return;
  } else if (!s.has_done) {
    ++summary_.without_end;
  }
  ++summary_.sessions;

  int64_t seconds = duration(s);
  int64_t cps = seconds >= 1 ? (s.sent + s.received) / seconds : 0;
  cli::SessionData& d = data_;
  d.flags = s.flags;
  d.line = 1;
  d.address = s.address;
  d.akas = s.akas;
  d.station = s.station;
  d.sysop = s.sysop;
  d.mailer = s.mailer;
  d.sent = clamp(s.sent);
  d.received = clamp(s.received);
  d.cps = clamp(cps);
  // binkd knows no line speed; the effective rate in bits keeps the
  // summary's average speed meaningful.
  d.dce = std::to_string(clamp(cps * 8));
  stamp_text(s.start, d.start);
  stamp_text(s.end, d.end);
  sessions_.add(d);
  numbered_.add(d);

  int64_t start = s.start.seconds();
  if (start < first_) {
    first_ = start;
    summary_.first_start = s.start;
  }
  if (start > last_) {
    last_ = start;
    summary_.last_start = s.start;
  }
  summary_.any = true;

  Key key;
  if (!s.ftn_address || !key_of(s.address, key) || own_.count(key)) return;
  Link& l = links_[key];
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
  if (s.end.seconds() >= l.last_end) {
    l.last_end = s.end.seconds();
    l.last_end_time = s.end;
  }
  for (int c = 0; c < 4; ++c)
    for (int dir = 0; dir < 2; ++dir) {
      l.class_bytes[c][dir] += s.class_bytes[c][dir];
      l.class_count[c][dir] += s.class_count[c][dir];
    }
}

Summary FolderWriter::finish(int64_t not_understood) {
  sessions_.finish();
  numbered_.finish();
  std::vector<cli::LinkData> links;
  std::vector<cli::TransferData> transfers;
  links.reserve(links_.size());
  transfers.reserve(links_.size());
  for (const auto& entry : links_) {
    const Link& l = entry.second;
    cli::LinkData d;
    d.flags = kTcpIp;
    d.address = l.address;
    d.akas = l.akas;
    d.station = l.station;
    d.sysop = l.sysop;
    d.mailer = l.mailer;
    int64_t cps = l.seconds >= 1 ? (l.sent + l.received) / l.seconds : 0;
    d.dce = std::to_string(clamp(cps * 8));
    d.sent = clamp(l.sent);
    d.received = clamp(l.received);
    d.cps = clamp(cps);
    int64_t secs = clamp(l.seconds);
    char online[32];
    std::snprintf(online, sizeof online, "%02lld:%02lld", static_cast<long long>(secs / 60),
                  static_cast<long long>(secs % 60));
    d.online = online;
    // A silent link has no last session.
    d.last_end = l.sessions > 0 ? stamp_text(l.last_end_time) : "";
    d.sessions = clamp(l.sessions);
    links.push_back(std::move(d));

    cli::TransferData t;
    t.address = l.address;
    auto b = [&](int c, int dir) { return clamp(l.class_bytes[c][dir]); };
    auto n = [&](int c, int dir) { return clamp(l.class_count[c][dir]); };
    t.netmail_received = b(kNetmail, 0);
    t.netmail_sent = b(kNetmail, 1);
    t.echomail_received = b(kEchomail, 0);
    t.echomail_sent = b(kEchomail, 1);
    t.files_received[0] = b(kFile, 0);
    t.files_sent[0] = b(kFile, 1);
    t.files_received[1] = b(kTic, 0);
    t.files_sent[1] = b(kTic, 1);
    // Received counts first (netmail, echomail, files, TICs), then sent.
    t.netmail_count[0] = n(kNetmail, 0);
    t.echomail_count[0] = n(kEchomail, 0);
    t.files_count[0] = n(kFile, 0);
    t.files_count[1] = n(kTic, 0);
    t.netmail_count[1] = n(kNetmail, 1);
    t.echomail_count[1] = n(kEchomail, 1);
    t.files_count[2] = n(kFile, 1);
    t.files_count[3] = n(kTic, 1);
    transfers.push_back(std::move(t));
  }
  cli::write_link_file(paths_.links, links);
  cli::write_transfer_file(paths_.transfer, transfers);

  // binkd has no modem lines: one TCP/IP line over the sessions' span.
  std::vector<cli::LineData> lines;
  if (summary_.any) {
    cli::LineData line;
    line.name = "binkd TCP/IP";
    line.hours = true;
    line.from = to_stamp(summary_.first_start);
    line.to = to_stamp(summary_.last_start);
    line.number = 1;
    lines.push_back(line);
  }
  cli::write_lines_file(paths_.lines, lines);

  summary_.links = static_cast<int64_t>(links_.size());
  summary_.not_understood = not_understood;
  return summary_;
}

int first_year_of(const std::vector<std::string>& logs) {
  int wraps = 0, last_month = 0, last_day = 0;
  for (const auto& path : logs) {
    LogFile f;
    open_log(f, path);
    std::string_view line;
    for (LogFile::Result r; (r = f.next(line)) != LogFile::kEnd;) {
      Prefix p;
      if (r != LogFile::kLine || !parse_prefix(line, p)) continue;
      if (last_month != 0 && p.month < last_month) ++wraps;
      last_month = p.month;
      last_day = p.day;
    }
  }
  int year = 0, month = 0, day = 0;
  if (logs.empty() || !file_date(logs.back(), year, month, day))
    throw std::runtime_error("cannot tell the year of " + (logs.empty() ? "" : logs.back()) +
                             "; give it with --year");
  if (last_month > month || (last_month == month && last_day > day)) --year;
  return year - wraps;
}

Summary ingest_logs(const std::vector<std::string>& logs, const Options& options,
                    const OutputPaths& paths, const std::function<void(const std::string&)>& warn) {
  int year = options.year != 0 ? options.year : first_year_of(logs);
  FolderWriter writer(options, paths);
  SessionReader reader(options.keep_domain, writer);
  reader.set_year(year);
  for (const auto& path : logs) {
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
  return writer.finish(reader.lines_not_understood());
}

}  // namespace ingest
