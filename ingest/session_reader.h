// Turns binkd log lines into sessions. Lines of concurrent sessions are
// interleaved; each pid holds at most one open session, from its start line
// ("call to", "incoming/outgoing session with", or the older "session
// with") to "session closed", and a new start line in the same pid, a
// manager's "rc(pid)", "process pid exited" or "BEGIN" closes it early.
//
// Only binkd's own lines shape a session: its session lines carry the mark
// '+' or '?', its process lines a blank, while the texts a remote sends
// (SYS, ZYZ, VER) are echoed with '-'. So a remote that sends "addr: ..."
// or "done (..." as text changes nothing.
//
// Sessions are handed on in the order of their start times, as soon as no
// session still open can have started earlier; memory grows with the
// sessions open at once (and those they hold back), not with the log.
// Past kMaxHeldSessions of them the oldest open one is taken as lost:
// handed on as it stands, as at the end of the input, and counted.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dodove.h"
#include "log_line.h"

namespace ingest {

// Which way files went: the second index of a session's sums by file class.
enum Way : int { kReceived = 0, kSent = 1 };

// Where a session was read: the text log, binkd's binary histories, or both.
constexpr unsigned kFromLog = 1, kFromHistory = 2;

// One session (or one call that never connected) as the log tells it.
struct SessionRecord {
  uint32_t flags = 0;        // DODOVE_SESSION_* bits
  bool failed_call = false;  // a call that never became a session
  bool has_done = false;     // the session had its "done" line
  bool ftn_address = false;  // address is an FTN address, not the remote's IP
  unsigned sources = kFromLog;
  uint64_t pid = 0;  // binkd's process of the session; 0 for one from the histories alone
  std::string address, akas, station, sysop, mailer;
  LocalTime start, end;
  int64_t sent = 0, received = 0;  // from "done", else the sums of the file lines
  // The line's connect (DCE) speed in bps for a session on a modem line; 0
  // for one over TCP/IP, which has none.
  int64_t line_speed = 0;
  // Sums of the "sent:" and "rcvd:" lines, and the same by file class and
  // way: [class][kReceived], [class][kSent].
  int64_t files_sent = 0, files_received = 0;
  int64_t class_bytes[4][2] = {}, class_count[4][2] = {};
};

class SessionSink {
 public:
  virtual ~SessionSink() = default;
  virtual void session(const SessionRecord& s) = 0;
};

// Values by pid, for the sessions open at once: a handful, looked up on
// every line. Open addressing in one array that grows with them; a null
// value is an empty slot.
template <typename T>
class PidTable {
 public:
  T* find(uint64_t pid) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = home(pid);; i = (i + 1) & mask()) {
      const Slot& s = slots_[i];
      if (!s.value || s.pid == pid) return s.value;
    }
  }
  void set(uint64_t pid, T* value) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    size_t i = home(pid);
    while (slots_[i].value && slots_[i].pid != pid) i = (i + 1) & mask();
    if (!slots_[i].value) ++size_;
    slots_[i] = {pid, value};
  }
  void erase(uint64_t pid) {
    if (slots_.empty()) return;
    size_t i = home(pid);
    while (slots_[i].value && slots_[i].pid != pid) i = (i + 1) & mask();
    if (!slots_[i].value) return;
    // Move back each later entry of the run that may stand in i's place,
    // so that every search still meets its entry before an empty slot.
    for (size_t j = (i + 1) & mask(); slots_[j].value; j = (j + 1) & mask()) {
      size_t h = home(slots_[j].pid);
      if (((j - h) & mask()) >= ((j - i) & mask())) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = {};
    --size_;
  }
  bool empty() const { return size_ == 0; }
  // Every value, in no particular order.
  void values(std::vector<T*>& out) const {
    out.clear();
    for (const Slot& s : slots_)
      if (s.value) out.push_back(s.value);
  }

 private:
  struct Slot {
    uint64_t pid = 0;
    T* value = nullptr;
  };
  size_t mask() const { return slots_.size() - 1; }
  size_t home(uint64_t pid) const {
    return static_cast<size_t>((pid * 0x9E3779B97F4A7C15u) >> (64 - bits_));
  }
  void grow() {
    std::vector<Slot> old(slots_.empty() ? 16 : 2 * slots_.size());
    old.swap(slots_);
    bits_ = 0;
    while ((size_t{1} << bits_) < slots_.size()) ++bits_;
    size_ = 0;
    for (const Slot& s : old)
      if (s.value) set(s.pid, s.value);
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
  int bits_ = 0;
};

// binkd runs a process a session, a few dozen at once on a busy node: no
// log holds this many open at once, or held back by one still open, but a
// crafted one. A session held takes 1 to 4 KB.
constexpr size_t kMaxHeldSessions = 1024;

class SessionReader {
 public:
  SessionReader(bool keep_domain, SessionSink& sink);
  ~SessionReader();
  SessionReader(const SessionReader&) = delete;
  SessionReader& operator=(const SessionReader&) = delete;

  // The year of the next line; later lines move to the next year when
  // their month is smaller than the one before.
  void set_year(int year) {
    year_ = year;
    time_known_ = false;
  }
  // The year and month of the last dated line; resume() carries them over
  // to a later run that starts reading after that line.
  int year() const { return year_; }
  int month() const { return last_month_; }
  void resume(int year, int month) {
    set_year(year);
    last_month_ = month;
  }
  // No session is open and none waits to be handed on: everything read so
  // far has reached the sink.
  bool idle() const { return by_pid_.empty() && waiting_.empty(); }

  // One line, without its line end.
  void line(std::string_view text);
  // A line the reader of the file could not take whole (too long).
  void count_not_understood() { ++not_understood_; }
  // The end of the input: every open session is closed and handed on.
  void finish();

  int64_t lines_not_understood() const { return not_understood_; }
  // Lines of sessions whose start line came before the input: the rest of
  // a session that began in an older log that was not given.
  int64_t lines_of_earlier_sessions() const { return earlier_; }
  // Sessions taken as lost to keep to kMaxHeldSessions.
  int64_t sessions_lost() const { return lost_; }

 private:
  struct Open;

  void dispatch(const Prefix& p, const LocalTime& t);
  // One handler per kind of line; each takes the message after its keyword
  // where it has one. A process line of binkd's or a manager's (BEGIN,
  // rc(PID), process PID exited): false for any other line.
  bool process_line(const Prefix& p);
  // "call to ADDR": a call that its session line joins once connected.
  void call_line(Open* o, const Prefix& p, const LocalTime& t);
  // "incoming session with", "outgoing session with" or the older
  // "session with": false for any other line.
  bool session_start_line(Open* o, const Prefix& p, const LocalTime& t);
  // The remote's SYS, ZYZ and VER texts, marked '-'.
  void remote_text(Open* o, std::string_view m);
  // Lines of binkd's own about the session, marked '+' or '?'; first is
  // the message's first byte (0 for none).
  void session_line(Open* o, const Prefix& p, const LocalTime& t, char first);
  // "addr: ADDR [NOTE]"; refused: the line is marked '?'.
  void addr_line(Open* o, bool refused, std::string_view rest);
  // "Addr ADDR dropped ...": an address restriction.
  void dropped_addr_line(Open* o, std::string_view rest);
  void sending_line(Open* o, std::string_view rest);
  // "rcvd: ..." and "sent: ...".
  void file_line(Open* o, Way way, std::string_view rest);
  FileClass sent_class(Open* o, std::string_view name);
  void done_line(Open* o, std::string_view rest, const LocalTime& t);
  Open* start(uint64_t pid, const LocalTime& t);
  void close(Open* o);
  // The oldest session still open, as lost; false when none is but kept.
  bool close_oldest(const Open* kept);
  void close_pid(uint64_t pid);
  // Every open session, as at a fresh start of binkd or the input's end.
  void close_all();
  void pump(int64_t now);
  void emit(Open* o);
  void add_aka(Open* o, std::string_view addr);
  void bad() { ++not_understood_; }

  bool keep_domain_;
  SessionSink& sink_;
  PrefixParser prefixes_;
  int year_ = 1970, last_month_ = 0;
  // The current line's time, on one scale too, and its day number, which
  // changes once a day; time_known_ while they hold for a line with the
  // stamp of the last one.
  LocalTime now_time_;
  int64_t now_ = 0, day_number_ = 0;
  bool time_known_ = false;
  // The time of the last hand-on, and whether a session started or closed
  // since.
  int64_t pumped_at_ = INT64_MIN;
  bool moved_ = false;
  int64_t not_understood_ = 0, earlier_ = 0, lost_ = 0;
  uint64_t next_seq_ = 0;

  std::vector<std::unique_ptr<Open>> pool_;
  std::vector<Open*> free_;
  PidTable<Open> by_pid_;
  std::vector<Open*> closing_;  // the sessions a BEGIN or the end closes
  // Every session not yet handed on, oldest first, with its number: an
  // entry whose number differs belongs to a session handed on already.
  std::deque<std::pair<Open*, uint64_t>> by_creation_;
  std::vector<Open*> waiting_;  // closed, a heap by start time
  SessionRecord out_;
  std::string scratch_;
};

}  // namespace ingest
