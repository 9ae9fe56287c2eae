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

#include "line_reader.h"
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

struct IfcicoOpen;

class IfcicoReader final : public LineReader<IfcicoReader, IfcicoOpen> {
 public:
  IfcicoReader(bool keep_domain, SessionSink& sink);
  ~IfcicoReader() override;
  IfcicoReader(const IfcicoReader&) = delete;
  IfcicoReader& operator=(const IfcicoReader&) = delete;

  void finish() override;
  // One line, without its line end.
  void line(std::string_view text) override;

 private:
  using Open = IfcicoOpen;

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
  void emit(Open* o) override;
  void fill(const Open& o, SessionRecord& r);

  bool keep_domain_;
  SessionSink& sink_;
  char stamp_[15] = {};  // the date and time of the last dated line
  SessionRecord out_;
};

// The row of ifcico's log in the table of readers.
extern const LogFormat kIfcicoLog;

}  // namespace ingest
