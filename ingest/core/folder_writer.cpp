// The folder writer: sessions into the five data files.
#include "folder_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "address.h"
#include "dodove.h"
#include "open_sessions.h"
#include "text.h"

namespace ingest {

namespace {

// Each session is turned into the code page, filtered and counted by kept, and passed to the
// session files and, if asked for, to those of its day. The same call adds it to running totals by
// link and by line, which become the link, transfer and line files when finish is called. Files
// hold 32-bit numbers while the totals are summed in 64 bits, so values are cut to size as a
// record is made, and the cuts are counted in the summary. Sessions must come in the order of
// their starts, because the day folders and the texts kept for a link follow that order.
constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();
// The reader cuts the log's texts at this many bytes, maybe inside a
// character.
constexpr size_t kTextCut = 255;

// The weekday is worked out from the day number, as LocalTime is read here for its date and time
// alone. Fields not set below stay zero.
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
  // The divisor is at least 1, so 3000 bytes in 0 seconds give 3000 and nothing divides by zero.
  return bytes / std::max<int64_t>(seconds, 1);
}

// The decimal digits of v, or nothing when none.
void assign_number(std::string& out, int64_t v, bool none = false) {
  // 24 bytes hold the longest 64-bit number, 19 digits and a sign. With none set, a length of 0
  // empties out whatever v is, so a text left from the session before is cleared.
  char digits[24];
  out.assign(digits, none ? 0
                          : static_cast<size_t>(
                                std::to_chars(digits, digits + sizeof digits, v).ptr - digits));
}

// The first or the last start seen, and its time.
void earliest(int64_t& at, LocalTime& time, int64_t start, const LocalTime& t) {
  // A strict comparison: of two equal starts the first one seen keeps its time. The caller's at
  // has to begin above any real start, or nothing is ever taken.
  if (start < at) {
    at = start;
    time = t;
  }
}

// The mirror of earliest: at has to begin below any real start.
void latest(int64_t& at, LocalTime& time, int64_t start, const LocalTime& t) {
  if (start > at) {
    at = start;
    time = t;
  }
}

// "1 session", "2 sessions".
std::string counted(int64_t n, std::string_view one, std::string_view many) {
  // Just 1 takes the singular, so a count of 0 reads "0 sessions".
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

// The counts up to the earlier sessions' lines are printed even when 0, while lost sessions, the
// histories and refused callers add their parts when there is something to tell. Call it with the
// summary that finish returns, since making the link and transfer records can still raise the
// clamped count.
std::string summary_line(const Summary& s) {
  std::string line =
      counted(s.sessions, "session written", "sessions written") + ", " +
      counted(s.links, "link", "links") + ", " +
      counted(s.without_end, "session without an end line", "sessions without an end line") + ", " +
      counted(s.failed_calls, "failed call", "failed calls") + ", " +
      counted(s.not_understood, "line not understood", "lines not understood") + ", " +
      counted(s.clamped, "value clamped", "values clamped") + ", " +
      counted(s.earlier_session_lines, "line", "lines") +
      " of sessions that began before the first log";
  if (s.sessions_lost > 0)
    line += ", " + counted(s.sessions_lost, "session", "sessions") + " closed as lost (more than " +
            std::to_string(kMaxHeldSessions) + " open at once)";
  if (s.histories)
    line += ", " +
            counted(s.in_both, "session in the log and the histories",
                    "sessions in the log and the histories") +
            ", " + std::to_string(s.log_only) + " in the log only, " +
            std::to_string(s.history_only) + " in the histories only, " +
            counted(s.history_records_not_understood, "history record not understood",
                    "history records not understood");
  if (s.refused > 0)
    line += ", " +
            counted(s.refused, "session of a refused caller", "sessions of refused callers") +
            " (in no link's counts)";
  return line;
}

FolderWriter::FolderWriter(const WriterOptions& options, const OutputPaths& paths)
    : options_(options),
      texts_(options.codepage, options.log_charset),
      paths_(paths),
      session_files_(paths.sessions, paths.numbered) {
  // This runs in the body because key_of reads options_, which has to be set by then.
  add_configured(options);
}

// On false the key is left as it was, so callers must not use it. The domain is part of the key:
// where domains are kept, the same four numbers in two domains are two links.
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
  // The hash starts from the length, so texts that differ just in trailing zero bytes start apart.
  // An 11-byte text takes one step of 8 bytes, then its last 3 bytes go into w at shifts 0, 8 and
  // 16. The 8-byte loads depend on the machine's byte order, so the value suits a table in memory,
  // not a file.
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

// Maps an address text to its link, making the link at first sight. Null means an own address or a
// text that does not parse; that answer is stored too, so such a text is parsed once. Different
// texts with the same key lead to one Link.
FolderWriter::Link* FolderWriter::link_of(const std::string& address) {
  // Open addressing, half full at most: most texts are found at the first
  // slot they hash to.
  const uint64_t h = text_hash(address);
  size_t mask = link_texts_.size() - 1;
  if (!link_texts_.empty())
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      // The probe ends at the first unused slot, which exists because the table is never more than
      // half full. Nothing is removed from it, so a gap proves the text is absent.
      const LinkText& t = link_texts_[i];
      if (!t.used) break;
      if (t.hash == h && t.text == address) return t.link;
    }
  Key key;
  Link* link = nullptr;
  // The table keeps this pointer for later sessions, so links_ must be a container that does not
  // move its elements when it grows.
  if (key_of(address, key) && !own_.count(key)) link = &links_[key];
  // Sizes are powers of two, as the mask needs. 64 slots take 32 texts: the 33rd gives 2 * 33 = 66
  // > 64, and the table doubles to 128 before it is stored. An empty table starts at 64 the same
  // way.
  if (2 * (link_texts_used_ + 1) > link_texts_.size()) {
    std::vector<LinkText> old(link_texts_.empty() ? 64 : 2 * link_texts_.size());
    old.swap(link_texts_);
    mask = link_texts_.size() - 1;
    for (LinkText& t : old)
      if (t.used) {
        // The stored hash spares hashing the text again; the slot changes because the mask did.
        size_t i = t.hash & mask;
        while (link_texts_[i].used) i = (i + 1) & mask;
        link_texts_[i] = std::move(t);
      }
  }
  // The slot is searched afresh, since the table may have been rebuilt since the lookup above.
  size_t i = h & mask;
  while (link_texts_[i].used) i = (i + 1) & mask;
  link_texts_[i] = {h, address, link, true};
  ++link_texts_used_;
  return link;
}

// Own addresses go in first, because the links after them are checked against own_. Of a link
// listed twice the first text stays. Links made here reach the files even when no session touches
// them.
void FolderWriter::add_configured(const WriterOptions& options) {
  Key key;
  for (const auto& a : options.own_addresses)
    if (key_of(a, key)) own_.insert(key);
  for (const auto& a : options.configured_links)
    if (key_of(a, key) && !own_.count(key) && !links_.count(key))
      links_[key].address = std::string(ftn::address_text(a, options.keep_domain));
  // The history tells when a listed link was last heard; it lists none.
  for (const auto& h : options.heard_links)
    if (key_of(h.address, key))
      if (auto l = links_.find(key); l != links_.end()) {
        l->second.heard = true;
        l->second.heard_end = h.last_end;
      }
}

// A value above 2147483647 becomes that number and is counted, so 3000000000 adds one to clamped.
// A negative one becomes 0 uncounted.
int32_t FolderWriter::clamp(int64_t v) {
  if (v > kMax32) {
    ++summary_.clamped;
    return static_cast<int32_t>(kMax32);
  }
  return static_cast<int32_t>(std::max<int64_t>(v, 0));
}

template <typename Record>
void FolderWriter::put_traffic(Record& d, int64_t sent, int64_t received, int64_t seconds) {
  // The rate is taken from the full sums before they are cut: 3000000000 bytes sent in 1000
  // seconds give 3000000, although the sent field shows 2147483647. One record can add up to three
  // to the clamped count.
  int64_t cps = rate(sent + received, seconds);
  d.sent = clamp(sent);
  d.received = clamp(received);
  d.cps = clamp(cps);
}

// The result is either r itself or converted_, which the next call overwrites, so a caller must
// not keep the reference past one session.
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

// Decides whether a session is written and counts it on the way. Both day limits are inclusive and
// look at the start, so a session running past midnight belongs to the day it began. One outside
// them leaves no trace in the summary.
bool FolderWriter::kept(const SessionRecord& s) {
  const int64_t day = s.start.days();
  if (day < options_.since_day || day > options_.until_day) return false;
  if (s.failed_call) {
    // Counted before the option is looked at, so the summary tells of failed calls even when they
    // are left out of the files.
    ++summary_.failed_calls;
    if (!options_.include_failed_calls) return false;
  } else if (!s.has_done) {
    ++summary_.without_end;
  }
  ++summary_.sessions;
  // Failed calls stay out of these three, so their sum is the sessions written less the failed
  // calls among them.
  if (!s.failed_call)
    ++(s.sources == kFromLog       ? summary_.log_only
       : s.sources == kFromHistory ? summary_.history_only
                                   : summary_.in_both);
  if (s.refused) ++summary_.refused;
  return true;
}

// An empty line name stands for TCP/IP, and such sessions share one line whatever program had
// them. The reference points into lines_, so it should not be kept past the next call, which may
// add a line.
FolderWriter::Line& FolderWriter::line_of(const SessionRecord& s) {
  if (s.line.empty()) {
    if (tcpip_ < 0) {
      // Kept as an index, not a pointer, so that it holds when lines_ grows. Numbers are one more
      // than the index.
      tcpip_ = static_cast<int>(lines_.size());
      lines_.emplace_back();
      lines_.back().number = static_cast<uint16_t>(lines_.size());
    }
    if (std::find(tcpip_programs_.begin(), tcpip_programs_.end(), s.program) ==
        tcpip_programs_.end())
      tcpip_programs_.emplace_back(s.program);
    return lines_[static_cast<size_t>(tcpip_)];
  }
  // The TCP/IP line has an empty name, so it cannot match here, where s.line has text.
  for (Line& l : lines_)
    if (l.name == s.line) return l;
  lines_.emplace_back();
  lines_.back().name = s.line;
  // The lines file numbers lines in 16 bits; a log with more shares the last.
  lines_.back().number = static_cast<uint16_t>(std::min<size_t>(lines_.size(), 65535));
  return lines_.back();
}

// The order matters: texts are converted before any are stored or compared, and kept comes before
// line_of, so a session left out creates no line. data_ is reused, so each of its fields has to be
// set anew for every session.
void FolderWriter::session(const SessionRecord& record) {
  const SessionRecord& s = in_code_page(record);
  if (!kept(s)) return;
  const int64_t start = s.start.seconds(), end = s.end.seconds();
  // Whole seconds from start to end; a clock that went back counts 0.
  const int64_t seconds = std::max<int64_t>(0, end - start);
  Line& line = line_of(s);
  datafiles::SessionData& d = data_;
  d.flags = s.flags;
  d.line = line.number;
  datafiles::copy_remote(s, d);
  put_traffic(d, s.sent, s.received, seconds);
  // A session over TCP/IP has no line speed: its DCE field stays empty
  // (blank in the tables, 0 in the speed sum) rather than a figure made up
  // from its CPS, which would widen the five-wide column.
  assign_number(d.dce, clamp(s.line_speed), s.line_speed <= 0);
  if (s.line_speed > 0) ++summary_.line_speed_sessions;
  ftn::stamp_text(s.start, d.start);
  ftn::stamp_text(s.end, d.end);
  session_files_.add(d);
  if (!options_.day_files.empty()) add_to_day(s.start, d);

  earliest(first_, summary_.first_start, start, s.start);
  earliest(line.first, line.first_start, start, s.start);
  latest(last_, summary_.last_start, start, s.start);
  latest(line.last, line.last_start, start, s.start);
  summary_.any = true;
  // Refused sessions and those without an FTN address are in the session files but add to no link.
  if (s.ftn_address && !s.refused) add_to_link(s, seconds, end);
}

void FolderWriter::add_to_link(const SessionRecord& s, int64_t seconds, int64_t end) {
  Link* link = link_of(s.address);
  if (!link) return;
  Link& l = *link;
  // A configured link shows the address as listed until its first session, whose own text then
  // replaces it.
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
  (s.line.empty() ? l.over_tcpip : l.over_line) = true;
  // Ends need not follow the order of starts: a session from 10:00 to 11:00 still gives the last
  // end after one from 10:10 to 10:15. Of equal ends the later session's is kept.
  if (end >= l.last_end) {
    l.last_end = end;
    l.last_end_time = s.end;
  }
  l.files += s.files;
}

// A link without sessions has neither way marked and so gets the TCP/IP flag. One never heard
// either gets an empty last end.
datafiles::LinkData FolderWriter::link_record(const Link& l) {
  datafiles::LinkData d;
  // A link only ever reached over modem lines is no TCP/IP link.
  d.flags = l.over_line && !l.over_tcpip ? 0 : DODOVE_SESSION_TCPIP;
  datafiles::copy_remote(l, d);
  put_traffic(d, l.sent, l.received, l.seconds);
  d.online = datafiles::online_text(clamp(l.seconds));
  // A link silent in the period shows its last session ever, when the
  // history knows it.
  d.last_end = l.sessions > 0 ? ftn::stamp_text(l.last_end_time)
               : l.heard      ? ftn::stamp_text(l.heard_end)
                              : "";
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
  // Both tables are indexed by FileClass and Way below, so their rows and columns must stay in the
  // order of those values. A TIC received goes to files_count[1], a TIC sent to files_count[3].
  int32_t* const counts[4][2] = {{&t.netmail_count[0], &t.netmail_count[1]},
                                 {&t.echomail_count[0], &t.echomail_count[1]},
                                 {&t.files_count[0], &t.files_count[2]},
                                 {&t.files_count[1], &t.files_count[3]}};
  for (FileClass c : {kNetmail, kEchomail, kFile, kTic})
    for (Way way : {kReceived, kSent}) {
      *bytes[c][way] = clamp(l.files.bytes[c][way]);
      *counts[c][way] = clamp(l.files.count[c][way]);
    }
  return t;
}

// A line exists because a written session used it, and session sets its times in the same call, so
// first_start and last_start are filled for every line here.
std::vector<datafiles::LineData> FolderWriter::line_records() const {
  std::vector<datafiles::LineData> records;
  for (size_t n = 0; n < lines_.size(); ++n) {
    const Line& l = lines_[n];
    datafiles::LineData r;
    r.name = l.name;
    // The stored name of this line is empty, so the whole name is built here from the programs in
    // the order first seen; three of them read "a, b and c TCP/IP".
    if (static_cast<int>(n) == tcpip_) {
      // "binkd TCP/IP", "binkd and ifcico TCP/IP": the mailers on it.
      for (size_t i = 0; i < tcpip_programs_.size(); ++i)
        r.name.append(i == 0                            ? ""
                      : i + 1 == tcpip_programs_.size() ? " and "
                                                        : ", ")
            .append(tcpip_programs_[i]);
      r.name += " TCP/IP";
    }
    r.hours = true;  // the mailer's lines are there all day
    r.from = to_stamp(l.first_start);
    r.to = to_stamp(l.last_start);
    r.number = l.number;
    records.push_back(r);
  }
  return records;
}

void FolderWriter::add_to_day(const LocalTime& start, const datafiles::SessionData& d) {
  const int64_t day = start.days();
  // One pair of files is open at a time, and the old pair is finished before its replacement. A
  // day that came back after another would be opened again and listed twice in the summary, so
  // sessions must come grouped by day.
  if (!day_files_ || day != day_) {
    if (day_files_) day_files_->finish();
    day_ = day;
    const std::string dir = options_.day_files + "/" + ftn::date_text(day);
    std::error_code ec;
    // A folder that is already there is no error, so a second run into the same place gets past
    // this.
    std::filesystem::create_directories(dir, ec);
    if (ec) throw std::runtime_error("cannot make the folder " + dir + ": " + ec.message());
    day_files_ =
        std::make_unique<datafiles::SessionFilePair>(dir + "/sessions.dat", dir + "/numbered.dat");
    summary_.days.push_back(day);
  }
  day_files_->add(d);
}

// To be called once, after the last session: a second call would count the clamped values of the
// links again.
Summary FolderWriter::finish(int64_t not_understood) {
  session_files_.finish();
  if (day_files_) day_files_->finish();
  std::vector<datafiles::LinkData> links;
  std::vector<datafiles::TransferData> transfers;
  links.reserve(links_.size());
  transfers.reserve(links_.size());
  // Both lists are filled in one pass, so the link and transfer records of a link stand at the
  // same position.
  for (const auto& entry : links_) {
    links.push_back(link_record(entry.second));
    transfers.push_back(transfer_record(entry.second));
  }
  datafiles::write_link_file(paths_.links, links);
  datafiles::write_transfer_file(paths_.transfer, transfers);
  datafiles::write_lines_file(paths_.lines, line_records());

  summary_.links = static_cast<int64_t>(links_.size());
  summary_.not_understood = not_understood;
  // Copied last, as the records made above may have raised the clamped count.
  return summary_;
}

}  // namespace ingest
