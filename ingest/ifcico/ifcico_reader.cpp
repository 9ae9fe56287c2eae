// ifcico's log lines into sessions.
#include "ifcico_reader.h"

#include <algorithm>
#include <cstring>

#include "address.h"
#include "dodove.h"

namespace ingest {

namespace {

// "Jan 01 10:10:47 ": the month, the day (zero-padded; a blank in front
// of a single digit is taken too) and the time, each in its place.
bool stamp_at_start(std::string_view l, ftn::YearlessTime& t) {
  if (l.size() < 16 || l[3] != ' ' || l[6] != ' ' || l[9] != ':' || l[12] != ':' || l[15] != ' ')
    return false;
  t.month = ftn::month_number(l.data());
  if (l[4] == ' ' && l[5] >= '1' && l[5] <= '9')
    t.day = l[5] - '0';
  else if (!two_digits(l, 4, t.day))
    return false;
  if (!two_digits(l, 7, t.hour) || !two_digits(l, 10, t.minute) || !two_digits(l, 13, t.second))
    return false;
  return t.month != 0 && t.day >= 1 && t.day <= 31 && t.hour <= 23 && t.minute <= 59 &&
         t.second <= 60;
}

// The first number in s after its blanks, 0 for none; false when there
// are no digits.
bool leading_number(std::string_view s, uint64_t& v) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  size_t j = i;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9' && j - i < 19) ++j;
  return parse_u64(s.substr(i, j - i), v);
}

// The text between the first two double quotes of s from `from` on.
std::string_view quoted(std::string_view s, size_t from = 0) {
  size_t open = s.find('"', from);
  if (open == std::string_view::npos) return {};
  size_t close = s.find('"', open + 1);
  if (close == std::string_view::npos) return {};
  return s.substr(open + 1, close - open - 1);
}

// "ifcico [FE] version 2.14-tx8.10/Thu Mar 23 2023", EMSI's mailer, its
// serial and its version: the mailer's name and version as binkd's VER
// gives them, "ifcico/2.14-tx8.10"; any other text up to its first blank.
std::string_view mailer_of(std::string_view uses, std::string& buf) {
  size_t version = uses.find(" version ");
  if (version == std::string_view::npos) return uses.substr(0, uses.find(' '));
  std::string_view name = uses.substr(0, std::min(version, uses.find(" [")));
  std::string_view v = uses.substr(version + 9);
  v = v.substr(0, std::min(v.find(' '), v.find('/')));
  buf.assign(name).append("/").append(v);
  return buf;
}

bool is_ifcico(std::string_view program) {
  return program == "ifcico" || starts(program, "ifcico.");
}

// Lines that only a session under way writes: with no process of their
// pid open they are the rest of one whose first lines are not in the
// input. Any other line begins a process (ifcico can say something about
// a lock before its "options:").
bool of_a_session(std::string_view m) {
  static constexpr std::string_view kLines[] = {
      "remote ",   "Remote ",         "sent ",     "received ", "dropped after ",
      "call to ",  "start ",          "Intro: ",   "chat ",     "established ",
      "refusing ", "too many tries ", "TCP ",      "Hydra ",    "zmodem ",
      "xmodem ",   "got SIG",         "Line drop", "Carrier ",  "cannot connect "};
  for (std::string_view l : kLines)
    if (starts(m, l)) return true;
  return m.find(" calls, maxrc=") != std::string_view::npos;
}

}  // namespace

bool parse_ifcico_line(std::string_view line, IfcicoLine& out) {
  if (!stamp_at_start(line, out.time) || line.substr(16, 6) != "local ") return false;
  size_t open = line.find('[', 22);
  if (open == std::string_view::npos || open == 22) return false;
  out.program = line.substr(22, open - 22);
  if (out.program.find(' ') != std::string_view::npos) return false;
  size_t close = line.find(']', open);
  if (close == std::string_view::npos ||
      !parse_u64(line.substr(open + 1, close - open - 1), out.pid))
    return false;
  std::string_view rest = line.substr(close + 1);
  if (rest.empty() || rest[0] != ':') return false;
  out.message = rest.substr(std::min<size_t>(2, rest.size()));
  return rest.size() == 1 || rest[1] == ' ';
}

// A process under way, from its first line.
struct IfcicoOpen : OpenSession {
  int options = 0;  // "options:" lines: an answering process writes two
  bool call = false, outgoing = false, incoming = false, connected = false, phone = false;
  bool rc_seen = false, maxrc_seen = false, broken = false, refused = false;
  bool bad_password = false;  // we refused the caller's password
  bool has_station = false, has_sysop = false, has_mailer = false;
  uint64_t rc = 0, maxrc = 0, speed = 0;
  int64_t file_lines = 0;
  // Every text kept is cut at a data-file field's 255 bytes, so that the
  // sessions held stay small whatever the lines hold.
  std::string called, first_remote, ip, akas, station, sysop, mailer, line;
  // The class of the file announced each way and not yet ended (a name's
  // class is by its end, so only the class is kept).
  FileClass sending = kFile, receiving = kFile;
  LocalTime created, last;
  int64_t sent = 0, received = 0;
  FileSums files;

  // An "options:" line goes on with this process: the answering side
  // writes a second one once it knows the remote.
  bool takes_options() const { return options < 2 && !call && file_lines == 0 && !maxrc_seen; }

  void reset() {
    options = 0;
    call = outgoing = incoming = connected = phone = false;
    rc_seen = maxrc_seen = broken = refused = bad_password = false;
    has_station = has_sysop = has_mailer = false;
    rc = maxrc = speed = 0;
    file_lines = 0;
    for (std::string* s : {&called, &first_remote, &ip, &akas, &station, &sysop, &mailer, &line})
      s->clear();
    sending = receiving = kFile;
    sent = received = 0;
    files = {};
  }
};

IfcicoReader::IfcicoReader(bool keep_domain, SessionSink& sink)
    : keep_domain_(keep_domain), sink_(sink) {}

IfcicoReader::~IfcicoReader() = default;

void IfcicoReader::line(std::string_view text) {
  // An empty line, or the errno line a failed system call's line has
  // after it: nothing of a session.
  if (text.empty() || text[0] == '\t') return;
  IfcicoLine l;
  if (!parse_ifcico_line(text, l)) return bad();
  if (!clock_.known() || std::memcmp(text.data(), stamp_, sizeof stamp_) != 0) {
    clock_.set(l.time);
    std::memcpy(stamp_, text.data(), sizeof stamp_);
  }
  // ifindex and ifmail's other programs write to the same log.
  if (is_ifcico(l.program)) dispatch(l);
  after_line();
}

IfcicoReader::Open* IfcicoReader::start(uint64_t pid) {
  Open* o = start_open(pid);
  o->created = o->last = clock_.time();
  return o;
}

void IfcicoReader::dispatch(const IfcicoLine& l) {
  Open* o = open_.find(l.pid);
  const bool started = start_line(o, l);
  if (!o) {
    if (of_a_session(l.message)) {
      ++earlier_;
      return;
    }
    o = start(l.pid);
  }
  o->last = clock_.time();
  o->last_at = clock_.seconds();
  // ifcico.LINE names the line: the modem port as configured for a call,
  // the tty's name after its last '/' for an answer.
  if (o->line.empty() && l.program.size() > 7) {
    std::string_view name = l.program.substr(7);
    clean_plain_text(starts(name, "/dev/") ? name.substr(5) : name, o->line);
  }
  if (!started) session_line(o, l.message);
}

bool IfcicoReader::start_line(Open*& o, const IfcicoLine& l) {
  std::string_view m = l.message;
  if (starts(m, "options: ")) {
    if (o && !o->takes_options()) {
      open_.close(o);  // a process whose last line was lost
      o = nullptr;
    }
    if (!o) o = start(l.pid);
    ++o->options;
  } else if (starts(m, "calling ") || starts(m, "cannot call ")) {
    std::string_view rest = m.substr(m[1] == 'a' ? 8 : 12);
    call_line(o, l, rest.substr(0, rest.find(' ')));
    o->phone = rest.find(", phone ") != std::string_view::npos;
  } else if (starts(m, "system ") && ends(m, " locked")) {
    call_line(o, l, m.substr(7, m.size() - 14));
  } else if (starts(m, "incoming ") && m.find(" connection from ") != std::string_view::npos) {
    if (!o) o = start(l.pid);
    o->incoming = o->connected = true;
    clean_plain_text(m.substr(m.find(" connection from ") + 17), o->ip);
  } else {
    return false;
  }
  return true;
}

void IfcicoReader::call_line(Open*& o, const IfcicoLine& l, std::string_view addr) {
  if (o && o->call) {
    open_.close(o);  // the process's next call
    o = nullptr;
  }
  if (!o) o = start(l.pid);
  o->call = o->outgoing = true;
  // "system f20.n5020.z2 locked" names it in the domain form: the end of
  // the call names it again.
  ftn::Address a;
  if (ftn::parse_address(addr, a))
    clean_plain_text(ftn::address_text(addr, keep_domain_), o->called);
}

void IfcicoReader::session_line(Open* o, std::string_view m) {
  if (m.empty()) return;
  switch (m[0]) {
    case 'c':
      if (starts(m, "call to ")) return result_line(o, m.substr(8));
      if (starts(m, "chat got \"CONNECT\"")) o->connected = true;
      return;
    case 'I':
      if (starts(m, "Intro: ")) {
        // The rest of the modem's CONNECT line: " 33600/ARQ/V34/LAPM/V42BIS".
        uint64_t speed = 0;
        if (leading_number(quoted(m), speed)) o->speed = speed;
        o->connected = true;
      }
      return;
    case 'R':
      // FTS-0001 tells the answering side only the remote's mailer.
      if (starts(m, "Remote uses ") && !o->has_mailer) {
        o->has_mailer = true;
        std::string buf;
        clean_plain_text(mailer_of(m.substr(12), buf), o->mailer);
      }
      return;
    case 'r':
      if (starts(m, "remote ")) return remote_line(o, m.substr(7));
      if (starts(m, "refusing remote: ")) {
        o->refused = true;
        o->bad_password = m.substr(17) == "bad password presented";
      }
      if (starts(m, "received ")) transfer_line(o, m);
      return;
    case 't':
      // An answer that never got a handshake going.
      if (starts(m, "too many tries to get anything from the caller")) o->incoming = !o->outgoing;
      return;
    default:
      if (m[0] >= '0' && m[0] <= '9' && m.find(" calls, maxrc=") != std::string_view::npos) {
        // "1 of 1 calls, maxrc=0": the process's last line.
        o->maxrc_seen = leading_number(m.substr(m.find("maxrc=") + 6), o->maxrc);
        return open_.close(o);
      }
      if (transfer_line(o, m) || announce_line(o, m)) return;
      connection_line(o, m);
  }
}

void IfcicoReader::connection_line(Open* o, std::string_view m) {
  if (starts(m, "established ") && m.find(" connection with ") != std::string_view::npos) {
    o->connected = true;
  } else if (starts(m, "start inbound ") || starts(m, "start outbound ")) {
    // The handshake: "start outbound EMSI session", "start inbound ftsc
    // session", ...
    o->connected = true;
    if (m[6] == 'i' && !o->outgoing) o->incoming = true;
  }
}

void IfcicoReader::remote_line(Open* o, std::string_view m) {
  // The remote's EMSI data, the names aligned right before a colon:
  // "remote  address: 2:5020/20@fidonet", "remote   system: ...". Its
  // password is never kept.
  size_t from = m.find_first_not_of(' ');
  size_t colon = m.find(": ");
  if (from == std::string_view::npos || colon == std::string_view::npos || colon < from) return;
  std::string_view name = m.substr(from, colon - from), value = m.substr(colon + 2);
  if (name == "address") {
    add_address(o, value);
  } else if (name == "system" && !o->has_station) {
    o->has_station = true;
    clean_plain_text(value, o->station);
  } else if (name == "operator" && !o->has_sysop) {
    o->has_sysop = true;
    clean_plain_text(value, o->sysop);
  } else if (name == "uses" && !o->has_mailer) {
    o->has_mailer = true;
    std::string buf;
    clean_plain_text(mailer_of(value, buf), o->mailer);
  } else if (name == "refused us") {  // "traffic held": our password was wrong
    o->refused = true;
  }
}

void IfcicoReader::add_address(Open* o, std::string_view addr) {
  ftn::Address a;
  if (!ftn::parse_address(addr, a)) return bad();
  std::string_view text = ftn::address_text(addr, keep_domain_);
  if (o->first_remote.empty()) clean_plain_text(text, o->first_remote);
  // Each address once, the list within a data-file line.
  for (size_t at = 0; at < o->akas.size();) {
    size_t end = std::min(o->akas.find(' ', at), o->akas.size());
    if (std::string_view(o->akas).substr(at, end - at) == text) return;
    at = end + 1;
  }
  if (o->akas.size() + text.size() + (o->akas.empty() ? 0 : 1) > 255) return;
  if (!o->akas.empty()) o->akas += ' ';
  o->akas += text;
}

bool IfcicoReader::announce_line(Open* o, std::string_view m) {
  // "TCP send "PATH" as "NAME" (N bytes)", "xmodem send "PATH" as "NAME",
  // size=N", "Hydra receive: "NAME" (N bytes) dated ...", "zmodem
  // receive: "NAME" N bytes ..."; not "Hydra receive: real filename ...".
  size_t blank = m.find(' ');
  if (blank == std::string_view::npos) return false;
  std::string_view what = m.substr(blank + 1);
  if (starts(what, "send \"")) {
    size_t as = rfind_text(m, " as \"");
    o->sending = as == std::string_view::npos ? kFile : classify_file(quoted(m, as), false);
    return true;
  }
  if (starts(what, "receive \"") || starts(what, "receive: \"")) {
    o->receiving = classify_file(quoted(what), false);
    return true;
  }
  return false;
}

bool IfcicoReader::transfer_line(Open* o, std::string_view m) {
  // "sent N bytes in S seconds (C cps)": each ends the last file announced
  // its way; "dropped after N bytes ..." is a file received in part.
  Way way = kSent;
  bool whole = true;
  std::string_view rest;
  if (starts(m, "sent ")) {
    rest = m.substr(5);
  } else if (starts(m, "received ")) {
    way = kReceived;
    rest = m.substr(9);
  } else if (starts(m, "dropped after ")) {
    way = kReceived;
    rest = m.substr(14);
    o->broken = true;
    whole = false;
  } else {
    return false;
  }
  uint64_t n = 0;
  size_t bytes = rest.find(" bytes");
  if (bytes == std::string_view::npos || !parse_u64(rest.substr(0, bytes), n)) {
    bad();
    return true;
  }
  auto size = static_cast<int64_t>(std::min<uint64_t>(n, uint64_t{1} << 62));
  ++o->file_lines;
  (way == kSent ? o->sent : o->received) += size;
  // A file that broke moved its bytes, so the session counts them, but it
  // was not received: the transfer data counts files received whole, as
  // binkd's reader does (binkd logs no rcvd: line for a partial file), and
  // a later session that resumes it counts the file once.
  FileClass& announced = way == kSent ? o->sending : o->receiving;
  if (whole) o->files.add(announced, way, size);
  announced = kFile;
  return true;
}

void IfcicoReader::result_line(Open* o, std::string_view m) {
  // "ADDR successful (rc=0)", "ADDR failed (rc=2)".
  std::string_view addr = m.substr(0, m.find(' '));
  ftn::Address a;
  if (o->called.empty() && ftn::parse_address(addr, a))
    clean_plain_text(ftn::address_text(addr, keep_domain_), o->called);
  o->call = o->outgoing = true;
  size_t rc = m.find("(rc=");
  o->rc_seen = rc != std::string_view::npos && leading_number(m.substr(rc + 4), o->rc);
  if (!o->rc_seen) bad();
}

void IfcicoReader::finish() {
  open_.finish([this](Open* o) { emit(o); });
}

void IfcicoReader::fill(const Open& o, SessionRecord& r) {
  r.flags |= o.outgoing ? DODOVE_SESSION_OUTGOING : DODOVE_SESSION_INCOMING;
  r.has_done = o.outgoing ? o.rc_seen || o.maxrc_seen : o.maxrc_seen;
  const bool failed = o.outgoing && o.rc_seen ? o.rc != 0 : o.maxrc != 0;
  // ifcico ends a session with a refused password "successful".
  if (!r.has_done || failed || o.broken || o.refused) r.flags |= DODOVE_SESSION_ABORTED;
  // A caller whose password we refused is no more than the address it
  // claimed; a call of ours the remote refused ("remote refused us:
  // traffic held") is still a session of the node we called.
  r.refused = o.bad_password && !o.outgoing;
  // The node called for a call, the first address the remote gave for an
  // answer; its IP when there is neither.
  const std::string& main = o.outgoing && !o.called.empty() ? o.called : o.first_remote;
  r.ftn_address = !main.empty();
  r.address = !main.empty() ? main : !o.ip.empty() ? o.ip : "?";
  r.akas = o.akas;
  r.station = o.station;
  r.sysop = o.sysop;
  r.mailer = o.mailer;
  r.start = o.created;
  r.end = o.last;
  // The caller's modem tells the speed it connected at.
  r.line_speed = o.outgoing && !o.line.empty()
                     ? static_cast<int64_t>(std::min<uint64_t>(o.speed, INT64_MAX))
                     : 0;
  r.sent = o.sent;
  r.received = o.received;
  r.files = o.files;
}

void IfcicoReader::emit(Open* o) {
  // A process that neither called nor answered (nothing to call) is no
  // session.
  if (!o->outgoing && !o->incoming) return;
  SessionRecord& r = out_;
  r = SessionRecord{};
  r.program = kIfcicoLog.program;
  r.pid = o->pid;
  r.line = o->line;
  r.flags = o->line.empty() && !o->phone ? DODOVE_SESSION_TCPIP : 0;
  r.failed_call = o->outgoing && !o->connected;
  if (r.failed_call) {
    r.flags |= DODOVE_SESSION_OUTGOING | DODOVE_SESSION_ABORTED;
    r.has_done = o->rc_seen || o->maxrc_seen;
    r.ftn_address = !o->called.empty();
    r.address = o->called.empty() ? "?" : o->called;
    r.start = r.end = o->created;
  } else {
    fill(*o, r);
  }
  sink_.session(r);
}

namespace {

// The quick pass: the date and time of each line of ifcico's form whose
// stamp differs from the one before.
struct IfcicoStamps {
  char last[15] = {};
  bool any = false;
  bool changed(std::string_view line, ftn::YearlessTime& t) {
    if (any && line.size() >= sizeof last && std::memcmp(line.data(), last, sizeof last) == 0)
      return false;
    IfcicoLine l;
    if (!parse_ifcico_line(line, l)) return false;
    std::memcpy(last, line.data(), sizeof last);
    any = true;
    t = l.time;
    return true;
  }
};

bool ifcico_stamp(std::string_view line, ftn::YearlessTime& at) {
  IfcicoLine l;
  if (!parse_ifcico_line(line, l)) return false;
  at = l.time;
  return true;
}

}  // namespace

const LogFormat kIfcicoLog = {"ifcico", ifcico_stamp, scan_with<IfcicoStamps>,
                              make_reader<IfcicoReader>};

}  // namespace ingest
