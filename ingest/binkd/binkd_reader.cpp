#include "binkd_reader.h"

#include <algorithm>
#include <cstring>

#include "address.h"
#include "dodove.h"

namespace ingest {

namespace {

// Who called, as a session line or a "done" line tells it: unknown for the
// session lines before 1.0 and a "done" without "to" or "from".
enum class Direction { kUnknown, kIncoming, kOutgoing };

// binkd keeps the sending lines of files not yet acknowledged; a window
// this big is far more than a session has in flight.
constexpr size_t kMaxSending = 64;

// Of a text kept for a data-file field, no more than clean_text can turn
// into its 255 bytes (an escape \xNN is four bytes of one).
constexpr size_t kKept = 4 * 255;

void keep(std::string& to, std::string_view text) {
  to.assign(text.substr(0, kKept));
}

// "NAME (SIZE, CPS CPS, ADDR)" of rcvd: and sent:, taken from the right
// since a local path may hold blanks and parentheses.
bool split_file_line(std::string_view s, std::string_view& name, uint64_t& size) {
  size_t open = rfind_text(s, " (");
  if (open == std::string_view::npos || open == 0 || !ends(s, ")")) return false;
  std::string_view inside = s.substr(open + 2, s.size() - open - 3);
  // The size and the rate are a few bytes: the comma after the size and
  // the " CPS, " after the rate are found by hand, not by a search call.
  size_t comma = 0;
  while (comma + 1 < inside.size() && (inside[comma] != ',' || inside[comma + 1] != ' ')) ++comma;
  if (comma + 1 >= inside.size()) return false;
  size_t cps = comma;
  while (cps + 6 <= inside.size() && (inside[cps] != ' ' || !starts(inside.substr(cps), " CPS, ")))
    ++cps;
  if (cps + 6 > inside.size()) return false;
  name = s.substr(0, open);
  return parse_u64(inside.substr(0, comma), size);
}

// The "rc(PID)=CODE" and "process PID exited by signal N" lines.
template <size_t N, size_t M>
bool pid_in(std::string_view s, const char (&before)[N], const char (&after)[M], uint64_t& pid) {
  if (!starts(s, before)) return false;
  s.remove_prefix(N - 1);
  size_t end = s.find(std::string_view(after, M - 1));
  if (end == std::string_view::npos || !parse_u64(s.substr(0, end), pid)) return false;
  uint64_t code = 0;
  return parse_u64(s.substr(end + M - 1), code);
}

// Digits, hex digits, dots and colons: an IPv4 or IPv6 literal, perhaps
// with a "%zone".
bool ip_literal(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' ||
          c == ':' || c == '%'))
      return false;
  return true;
}

// The remote's IP from what follows "session with": "[ip]" when given; in
// the older forms the last "(...)" is the remote port (1.0) or the IP (0.9).
// Failing those, the peer itself, the first word: the 1.1 outgoing form
// without brackets ends in ":port", and an IPv6 literal has colons of its
// own, so only the last one is the port's. Whatever else a build writes
// after the peer ("[ip changed]") does not stop the session.
std::string_view remote_ip(std::string_view rest, Direction dir) {
  std::string_view head = rest, ip;
  size_t open = rfind_text(head, " (");
  if (ends(head, ")") && open != std::string_view::npos) {
    if (dir == Direction::kUnknown) ip = head.substr(open + 2, head.size() - open - 3);
    head = head.substr(0, open);
  }
  open = rfind_text(head, " [");
  if (ip.empty() && ends(head, "]") && open != std::string_view::npos)
    ip = head.substr(open + 2, head.size() - open - 3);
  if (ip_literal(ip)) return ip;
  std::string_view peer = rest.substr(0, rest.find(' '));
  size_t colon = peer.rfind(':');
  uint64_t port = 0;
  if (dir == Direction::kOutgoing && colon != std::string_view::npos &&
      parse_u64(peer.substr(colon + 1), port))
    peer = peer.substr(0, colon);
  return peer;
}

// Lines that only a session's own process writes. With no session open in
// their pid they are the rest of one whose start line is not in the input.
bool of_a_session(const Prefix& p) {
  std::string_view m = p.message;
  switch (p.mark) {
    case '-':  // the remote's texts, and what binkd says about the protocol
      return !starts(m, "incoming from ") && !starts(m, "servmgr listen on ");
    case ' ':
      return starts(m, "session closed") || starts(m, "trying ") || m == "connected";
    case '+':
    case '?': {
      static constexpr std::string_view kLines[] = {
          "addr: ",   "Addr ",   "rcvd: ",  "sent: ",         "sending ",     "done (",
          "pwd ",     "Remote ", "timeout", "recv: ",         "send: ",       "rerror: ",
          "holding ", "called ", "got M_",  "connection to ", "receiving of "};
      for (std::string_view l : kLines)
        if (starts(m, l)) return true;
      return m.find(" -> ") != std::string_view::npos;  // a received file stored
    }
    default:
      return false;
  }
}

// Eight bytes a step, each step mixed in by a multiply and a shift: these
// are a session's own paths, compared only with each other.
uint64_t path_hash(std::string_view path) {
  const char* p = path.data();
  size_t n = path.size();
  uint64_t h = 0x9E3779B97F4A7C15u ^ n;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9u;
    h ^= h >> 31;
  }
  uint64_t w = 0;
  std::memcpy(&w, p, n);
  h = (h ^ w) * 0x94D049BB133111EBu;
  return h ^ (h >> 29);
}

}  // namespace

// A session under way, from its first line.
struct BinkdOpen : OpenSession {
  bool running = false;  // its session line was seen; else a call still connecting
  bool old_format = false;
  Direction line_dir = Direction::kUnknown;  // from the session line (none before 1.0)
  Direction done_dir = Direction::kUnknown;  // from "done": "from" incoming, "to" outgoing
  bool called = false, done = false, done_failed = false, restricted = false;
  // We refused the caller: its password, or its address from its IP.
  bool refused = false;
  bool has_station = false, has_sysop = false, has_mailer = false;
  std::string called_addr, first_accepted, done_addr, ip, akas, station, sysop, mailer;
  LocalTime created, started, ended, last;
  uint64_t done_sent = 0, done_received = 0;
  FileSums files;
  // The files being sent, oldest first: a hash of the local path (long, and
  // only compared) and the class of the name the remote was given.
  std::vector<std::pair<uint64_t, FileClass>> sending;
  size_t n_sending = 0;

  void reset() {
    running = old_format = false;
    line_dir = done_dir = Direction::kUnknown;
    called = done = done_failed = restricted = refused = false;
    has_station = has_sysop = has_mailer = false;
    for (std::string* s :
         {&called_addr, &first_accepted, &done_addr, &ip, &akas, &station, &sysop, &mailer})
      s->clear();
    done_sent = done_received = 0;
    files = {};
    n_sending = 0;
  }
};

BinkdReader::BinkdReader(bool keep_domain, SessionSink& sink)
    : keep_domain_(keep_domain), sink_(sink) {}

BinkdReader::~BinkdReader() = default;

void BinkdReader::line(std::string_view text) {
  if (text.empty()) return;  // binkd leaves one before a fresh process's first line
  Prefix p;
  if (!prefixes_.parse(text, p)) return bad();
  // A line with the date and time of the one before is at its time.
  if (!clock_.known() || !prefixes_.same_stamp()) clock_.set(p.time());
  dispatch(p, clock_.time());
  after_line();
}

void BinkdReader::dispatch(const Prefix& p, const LocalTime& t) {
  // The keywords differ in their first letters: a line is held against
  // those of its letter alone.
  const char first = p.message.empty() ? '\0' : p.message[0];
  const bool process =
      (p.mark == ' ' && (first == 'B' || first == 'r')) || (p.mark == '+' && first == 'p');
  if (process && process_line(p)) return;
  Open* o = open_.find(p.pid);
  if (p.mark == '+' && first == 'c' && starts(p.message, "call to ")) return call_line(o, p, t);
  if (p.mark == '+' && (first == 'i' || first == 'o' || first == 's') &&
      session_start_line(o, p, t))
    return;
  if (!o) {  // a manager's line, or the rest of a session cut off before the input
    if (of_a_session(p)) ++earlier_;
    return;
  }
  o->last = t;
  o->last_at = clock_.seconds();
  switch (p.mark) {
    case '-':
      return remote_text(o, p.message);
    case '+':
    case '?':
      return session_line(o, p, t, first);
    case ' ':
      if (starts(p.message, "session closed")) open_.close(o);
      return;
    default:
      return;
  }
}

bool BinkdReader::process_line(const Prefix& p) {
  std::string_view m = p.message;
  uint64_t pid = 0;
  if (p.mark == ' ' && starts(m, "BEGIN")) {
    open_.close_all();
    return true;
  }
  if (p.mark == ' ' && starts(m, "rc(")) {
    if (pid_in(m, "rc(", ")=", pid))
      open_.close_pid(pid);
    else
      bad();
    return true;
  }
  if (p.mark == '+' && pid_in(m, "process ", " exited by signal ", pid)) {
    open_.close_pid(pid);
    return true;
  }
  return false;
}

void BinkdReader::call_line(Open* o, const Prefix& p, const LocalTime& t) {
  ftn::Address a;
  std::string_view addr = p.message.substr(8);
  if (!ftn::parse_address(addr, a)) return bad();
  if (o) open_.close(o);
  o = start(p.pid, t);
  o->called = true;
  keep(o->called_addr, ftn::address_text(addr, keep_domain_));
}

bool BinkdReader::session_start_line(Open* o, const Prefix& p, const LocalTime& t) {
  std::string_view m = p.message, rest;
  Direction dir;
  if (starts(m, "incoming session with ")) {
    dir = Direction::kIncoming;
    rest = m.substr(22);
  } else if (starts(m, "outgoing session with ")) {
    dir = Direction::kOutgoing;
    rest = m.substr(22);
  } else if (starts(m, "session with ")) {
    dir = Direction::kUnknown;  // before 1.0: no direction word, the IP in parentheses
    rest = m.substr(13);
  } else {
    return false;
  }
  std::string_view ip = remote_ip(rest, dir);
  if (ip.empty()) {
    bad();
    return true;
  }
  // The session line of a call joins it; any other start line in a pid
  // that still has a session means the earlier one lost its end.
  if (o && (o->running || dir == Direction::kIncoming)) {
    open_.close(o);
    o = nullptr;
  }
  if (!o) o = start(p.pid, t);
  o->running = true;
  o->old_format = dir == Direction::kUnknown;
  o->line_dir = dir;
  o->started = o->last = t;
  o->start_at = o->last_at = clock_.seconds();
  keep(o->ip, ip);
  return true;
}

void BinkdReader::remote_text(Open* o, std::string_view m) {
  std::string_view text = m.substr(std::min<size_t>(4, m.size()));
  if (starts(m, "SYS ") && !o->has_station) {
    o->has_station = true;
    clean_text(text, o->station);
  } else if (starts(m, "ZYZ ") && !o->has_sysop) {
    o->has_sysop = true;
    clean_text(text, o->sysop);
  } else if (starts(m, "VER ") && !o->has_mailer) {
    o->has_mailer = true;
    clean_text(text, o->mailer);
    o->mailer.resize(std::min(o->mailer.size(), o->mailer.find(' ')));
  } else if (o->old_format && starts(m, "sending ")) {
    sending_line(o, m.substr(8));  // 0.9.x wrote its sending lines one level lower
  }
}

void BinkdReader::session_line(Open* o, const Prefix& p, const LocalTime& t, char first) {
  std::string_view m = p.message;
  if (first == 'a' && starts(m, "addr: ")) return addr_line(o, p.mark == '?', m.substr(6));
  if (p.mark != '+') {
    // "`PASSWORD': incorrect password": nothing of it is kept but the refusal.
    if (first == '`' && ends(m, "': incorrect password")) o->refused = true;
    return;  // binkd's other errors and warnings: not needed
  }
  switch (first) {
    case 'A':
      if (starts(m, "Addr ")) dropped_addr_line(o, m.substr(5));
      return;
    case 's':
      if (starts(m, "sending ")) return sending_line(o, m.substr(8));
      if (starts(m, "sent: ")) file_line(o, kSent, m.substr(6));
      return;
    case 'r':
      if (starts(m, "rcvd: ")) file_line(o, kReceived, m.substr(6));
      return;
    case 'd':
      if (starts(m, "done (")) done_line(o, m.substr(6), t);
      return;
    default:
      return;
  }
}

void BinkdReader::addr_line(Open* o, bool refused, std::string_view rest) {
  size_t blank = rest.find(' ');
  std::string_view addr = rest.substr(0, blank);
  std::string_view note =
      blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
  ftn::Address a;
  if (!ftn::parse_address(addr, a)) return bad();
  add_aka(o, addr);
  if (refused) {
    // binkd refuses the session for an address its IP may not use.
    if (note == "(unresolvable)" || note == "(not from allowed remote address)")
      o->restricted = o->refused = true;
  } else if (note != "(n/a or busy)" && o->first_accepted.empty()) {
    keep(o->first_accepted, ftn::address_text(addr, keep_domain_));
  }
}

void BinkdReader::dropped_addr_line(Open* o, std::string_view rest) {
  size_t blank = rest.find(' ');
  ftn::Address a;
  if (blank == std::string_view::npos || !starts(rest.substr(blank), " dropped") ||
      !ftn::parse_address(rest.substr(0, blank), a))
    return bad();
  add_aka(o, rest.substr(0, blank));
  o->restricted = true;
}

void BinkdReader::sending_line(Open* o, std::string_view rest) {
  size_t open = rfind_text(rest, " (");
  size_t as = open == std::string_view::npos ? open : rfind_text(rest, " as ", open);
  if (as == std::string_view::npos || !ends(rest, ")")) return bad();
  if (o->n_sending == kMaxSending) {
    std::rotate(o->sending.begin(), o->sending.begin() + 1, o->sending.end());
    --o->n_sending;
  }
  if (o->sending.size() <= o->n_sending) o->sending.emplace_back();
  o->sending[o->n_sending++] = {path_hash(rest.substr(0, as)),
                                classify_file(rest.substr(as + 4, open - as - 4), false)};
}

void BinkdReader::file_line(Open* o, Way way, std::string_view rest) {
  std::string_view name;
  uint64_t size = 0;
  if (!split_file_line(rest, name, size)) return bad();
  FileClass c = way == kReceived ? classify_file(name, false) : sent_class(o, name);
  auto bytes = static_cast<int64_t>(std::min<uint64_t>(size, uint64_t{1} << 62));
  o->files.add(c, way, bytes);
}

FileClass BinkdReader::sent_class(Open* o, std::string_view name) {
  // A sent file goes by the name its sending line gave the remote; one
  // without is an outbound file of the BSO, classed by its own name.
  const uint64_t hash = path_hash(name);
  size_t i = 0;
  while (i < o->n_sending && o->sending[i].first != hash) ++i;
  if (i == o->n_sending) return classify_file(base_name(name), true);
  FileClass c = o->sending[i].second;
  std::rotate(o->sending.begin() + static_cast<std::ptrdiff_t>(i),
              o->sending.begin() + static_cast<std::ptrdiff_t>(i) + 1,
              o->sending.begin() + static_cast<std::ptrdiff_t>(o->n_sending));
  --o->n_sending;
  return c;
}

void BinkdReader::done_line(Open* o, std::string_view rest, const LocalTime& t) {
  // "done ({to |from }ADDR, RESULT, S/R: NS/NR (BS/BR bytes))"
  size_t paren = rfind_text(rest, " (");
  size_t sr = paren == std::string_view::npos ? paren : rfind_text(rest, ", S/R: ", paren);
  if (sr == std::string_view::npos || !ends(rest, " bytes))")) return bad();
  std::string_view bytes = rest.substr(paren + 2, rest.size() - paren - 2 - 8);
  size_t slash = bytes.find('/');
  uint64_t bs = 0, br = 0;
  if (slash == std::string_view::npos || !parse_u64(bytes.substr(0, slash), bs) ||
      !parse_u64(bytes.substr(slash + 1), br))
    return bad();
  std::string_view head = rest.substr(0, sr);
  size_t comma = rfind_text(head, ", ");
  if (comma == std::string_view::npos) return bad();
  std::string_view result = head.substr(comma + 2), who = head.substr(0, comma);
  Direction dir = Direction::kUnknown;
  if (starts(who, "to ")) {
    dir = Direction::kOutgoing;
    who.remove_prefix(3);
  } else if (starts(who, "from ")) {
    dir = Direction::kIncoming;
    who.remove_prefix(5);
  }
  ftn::Address a;
  if (ftn::parse_address(who, a)) keep(o->done_addr, ftn::address_text(who, keep_domain_));
  o->done = true;
  o->done_dir = dir;
  o->done_failed = result != "OK";
  o->done_sent = bs;
  o->done_received = br;
  o->ended = t;
}

BinkdReader::Open* BinkdReader::start(uint64_t pid, const LocalTime& t) {
  Open* o = start_open(pid);
  o->created = o->started = o->last = t;
  return o;
}

void BinkdReader::add_aka(Open* o, std::string_view addr) {
  std::string_view a = ftn::address_text(addr, keep_domain_);
  // Each address once; the list stays within a data-file line, cut between
  // two addresses.
  for (size_t at = 0; at < o->akas.size();) {
    size_t end = o->akas.find(' ', at);
    if (end == std::string::npos) end = o->akas.size();
    if (std::string_view(o->akas).substr(at, end - at) == a) return;
    at = end + 1;
  }
  size_t need = a.size() + (o->akas.empty() ? 0 : 1);
  if (o->akas.size() + need > 255) return;
  if (!o->akas.empty()) o->akas += ' ';
  o->akas += a;
}

void BinkdReader::finish() {
  open_.finish([this](Open* o) { emit(o); });
}

void BinkdReader::failed_call(const Open& o, SessionRecord& r) {
  r.flags = DODOVE_SESSION_TCPIP | DODOVE_SESSION_OUTGOING | DODOVE_SESSION_ABORTED;
  clean_text(o.called_addr, r.address);
  r.ftn_address = true;
  r.akas.clear();
  r.station.clear();
  r.sysop.clear();
  r.mailer.clear();
  r.start = r.end = o.created;
  r.sent = r.received = 0;
  r.files = {};
}

void BinkdReader::emit(Open* o) {
  SessionRecord& r = out_;
  r.program = kBinkdLog.program;
  r.pid = o->pid;
  r.failed_call = !o->running;
  r.has_done = o->done;
  r.refused = false;
  if (r.failed_call) {
    failed_call(*o, r);
  } else {
    bool outgoing =
        o->line_dir == Direction::kOutgoing ||
        (o->line_dir == Direction::kUnknown && (o->called || o->done_dir == Direction::kOutgoing));
    r.flags = DODOVE_SESSION_TCPIP | (outgoing ? DODOVE_SESSION_OUTGOING : DODOVE_SESSION_INCOMING);
    if (!o->done || o->done_failed) r.flags |= DODOVE_SESSION_ABORTED;
    if (o->restricted) r.flags |= DODOVE_SESSION_RESTRICTED;
    // Refused, a caller is no more than the address it claimed; a call we
    // made, refused by the remote ("rerror: Bad password"), is still a
    // session of the node we called.
    r.refused = o->refused && !outgoing;
    // The called node for a call we made, the first address the remote
    // had accepted for one it made; its IP when there is neither.
    const std::string* main = nullptr;
    auto take = [&main](const std::string& s) {
      if (!main && !s.empty()) main = &s;
    };
    if (outgoing) take(o->called_addr);
    take(o->first_accepted);
    take(o->done_addr);
    r.ftn_address = main != nullptr;
    clean_text(main ? *main : o->ip, r.address);
    r.akas = o->akas;
    r.station = o->station;
    r.sysop = o->sysop;
    r.mailer = o->mailer;
    r.start = o->started;
    r.end = o->done ? o->ended : o->last;
    r.files = o->files;
    auto cap = [](uint64_t v) {
      return static_cast<int64_t>(std::min<uint64_t>(v, uint64_t{1} << 62));
    };
    r.sent = o->done ? cap(o->done_sent) : o->files.total(kSent);
    r.received = o->done ? cap(o->done_received) : o->files.total(kReceived);
  }
  sink_.session(r);
}

namespace {

// The prefix parser as the quick pass asks for it (see scan_lines).
struct BinkdStamps {
  PrefixParser prefixes;
  bool changed(std::string_view line, ftn::YearlessTime& t) {
    // A line with the date and time of the last dated one changes neither
    // the months nor the last date and time, whatever follows them.
    Prefix p;
    if (prefixes.has_last_stamp(line) || !prefixes.parse(line, p)) return false;
    t = p.time();
    return true;
  }
};

bool binkd_stamp(std::string_view line, ftn::YearlessTime& at) {
  Prefix p;
  if (!parse_prefix(line, p)) return false;
  at = p.time();
  return true;
}

}  // namespace

const LogFormat kBinkdLog = {"binkd", binkd_stamp, scan_with<BinkdStamps>,
                             make_reader<BinkdReader>};

}  // namespace ingest
