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
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "log_clock.h"
#include "log_line.h"
#include "open_sessions.h"
#include "reader.h"
#include "text.h"

namespace ingest {

class BinkdReader final : public LogReader {
 public:
  BinkdReader(bool keep_domain, SessionSink& sink);
  ~BinkdReader() override;
  BinkdReader(const BinkdReader&) = delete;
  BinkdReader& operator=(const BinkdReader&) = delete;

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
  void emit(Open* o);
  void failed_call(const Open& o, SessionRecord& r);
  void add_aka(Open* o, std::string_view addr);
  void bad() { ++not_understood_; }

  bool keep_domain_;
  SessionSink& sink_;
  PrefixParser prefixes_;
  LogClock clock_;
  int64_t not_understood_ = 0, earlier_ = 0;
  OpenSessions<Open> open_;
  SessionRecord out_;
};

// The row of binkd's text log in the table of readers.
extern const LogFormat kBinkdLog;

}  // namespace ingest
