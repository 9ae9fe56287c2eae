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
// sessions open at once, not with the log.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dodove.h"
#include "log_line.h"

namespace ingest {

constexpr uint32_t kAborted = DODOVE_SESSION_ABORTED, kIncoming = DODOVE_SESSION_INCOMING,
                   kOutgoing = DODOVE_SESSION_OUTGOING, kRestricted = DODOVE_SESSION_RESTRICTED,
                   kTcpIp = DODOVE_SESSION_TCPIP;

// One session (or one call that never connected) as the log tells it.
struct SessionRecord {
  uint32_t flags = 0;
  bool failed_call = false;  // a call that never became a session
  bool has_done = false;     // the session had its "done" line
  bool ftn_address = false;  // address is an FTN address, not the remote's IP
  std::string address, akas, station, sysop, mailer;
  LocalTime start, end;
  int64_t sent = 0, received = 0;  // from "done", else the sums of the file lines
  // Sums of the "sent:" and "rcvd:" lines, and the same by file class:
  // [class][0] received, [class][1] sent.
  int64_t files_sent = 0, files_received = 0;
  int64_t class_bytes[4][2] = {}, class_count[4][2] = {};
};

class SessionSink {
 public:
  virtual ~SessionSink() = default;
  virtual void session(const SessionRecord& s) = 0;
};

class SessionReader {
 public:
  SessionReader(bool keep_domain, SessionSink& sink);
  ~SessionReader();
  SessionReader(const SessionReader&) = delete;
  SessionReader& operator=(const SessionReader&) = delete;

  // The year of the next line; later lines move to the next year when
  // their month is smaller than the one before.
  void set_year(int year) { year_ = year; }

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

 private:
  struct Open;

  void dispatch(const Prefix& p, const LocalTime& t);
  void session_line(Open* o, const Prefix& p, const LocalTime& t);
  Open* start(uint64_t pid, const LocalTime& t);
  void close(Open* o);
  void close_pid(uint64_t pid);
  void pump(int64_t now);
  void emit(Open* o);
  void add_aka(Open* o, std::string_view addr);
  void bad() { ++not_understood_; }

  bool keep_domain_;
  SessionSink& sink_;
  int year_ = 1970, last_month_ = 0;
  int64_t not_understood_ = 0, earlier_ = 0;
  uint64_t next_seq_ = 0;

  std::vector<std::unique_ptr<Open>> pool_;
  std::vector<Open*> free_;
  std::unordered_map<uint64_t, Open*> by_pid_;
  // Every session not yet handed on, oldest first, with its number: an
  // entry whose number differs belongs to a session handed on already.
  std::deque<std::pair<Open*, uint64_t>> by_creation_;
  std::vector<Open*> waiting_;  // closed, a heap by start time
  SessionRecord out_;
  std::string scratch_;
};

}  // namespace ingest
