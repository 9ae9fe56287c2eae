// Turns ifcico's log lines, "Mon DD HH:MM:SS local ifcico[.LINE][PID]:
// message", into sessions. One process makes a call (or several, one
// after another) or answers one; its lines are interleaved with those of
// processes running at once, so a session is one pid's lines: from the
// first to the "N of M calls, maxrc=R" line that ends the process, or to
// the next call it makes.
//
// A call that never connected (nothing listens, a busy line, a locked
// node) is a failed call. The direction comes from "calling ..." or from
// an answer ("incoming .../TCP connection", an inbound handshake); the
// remote's addresses, station, sysop and mailer from its EMSI (or YooHoo,
// FTS-0001) lines; the bytes from the end line of each file; the result
// from the caller's rc or the answerer's maxrc, a broken file and a
// refused password. A process on a modem line writes "ifcico.LINE": its
// session is on that line, at the speed of the modem's CONNECT. No byte of
// the password lines is kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "log_clock.h"
#include "open_sessions.h"
#include "reader.h"
#include "text.h"

namespace ingest {

// The pieces of one line of ifcico's log.
struct IfcicoLine {
  ftn::YearlessTime time;
  std::string_view program;  // "ifcico", "ifcico.ttyS1", "ifindex", ...
  uint64_t pid = 0;
  std::string_view message;
};

// False when the line does not start with ifcico's prefix.
bool parse_ifcico_line(std::string_view line, IfcicoLine& out);

class IfcicoReader final : public LogReader {
 public:
  IfcicoReader(bool keep_domain, SessionSink& sink);
  ~IfcicoReader() override;
  IfcicoReader(const IfcicoReader&) = delete;
  IfcicoReader& operator=(const IfcicoReader&) = delete;

  void set_year(int year) override { clock_.set_year(year); }
  bool read(LogFile& f, int64_t until) override { return read_lines(*this, f, until); }
  void finish() override;
  int64_t now() const override { return clock_.seconds(); }
  int64_t bound() const override { return open_.bound(); }
  int64_t lines_not_understood() const override { return not_understood_; }
  int64_t lines_of_earlier_sessions() const override { return earlier_; }

  // One line, without its line end.
  void line(std::string_view text);
  // A line the reader of the file could not take whole (too long).
  void count_not_understood() { ++not_understood_; }

 private:
  struct Open;

  void dispatch(const IfcicoLine& l);
  // The lines that begin a process or a call: false for any other.
  bool start_line(Open*& o, const IfcicoLine& l);
  // A call: "calling ADDR (...)", "cannot call ADDR (...)", "system ADDR
  // locked"; a new one in a process whose call is under way ends that one.
  void call_line(Open*& o, const IfcicoLine& l, std::string_view addr);
  void session_line(Open* o, std::string_view m);
  void connection_line(Open* o, std::string_view m);
  // "remote  address: ...", "remote   system: ..." and the like.
  void remote_line(Open* o, std::string_view m);
  // The announce of a file, "PROTOCOL send "PATH" as "NAME"" or
  // "PROTOCOL receive[:] "NAME"": false for any other line.
  bool announce_line(Open* o, std::string_view m);
  // "sent N bytes ...", "received N bytes ...", "dropped after N bytes ...".
  bool transfer_line(Open* o, std::string_view m);
  // "call to ADDR successful (rc=0)" or "... failed (rc=N)".
  void result_line(Open* o, std::string_view m);
  void add_address(Open* o, std::string_view addr);
  Open* start(uint64_t pid);
  void emit(Open* o);
  void fill(const Open& o, SessionRecord& r);
  void bad() { ++not_understood_; }

  bool keep_domain_;
  SessionSink& sink_;
  LogClock clock_;
  char stamp_[15] = {};  // the date and time of the last dated line
  int64_t not_understood_ = 0, earlier_ = 0;
  OpenSessions<Open> open_;
  SessionRecord out_;
};

// The row of ifcico's log in the table of readers.
extern const LogFormat kIfcicoLog;

}  // namespace ingest
