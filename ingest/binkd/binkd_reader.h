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

#include "line_reader.h"
#include "log_line.h"
#include "text.h"

namespace ingest {

struct BinkdOpen;

class BinkdReader final : public LineReader<BinkdReader, BinkdOpen> {
 public:
  BinkdReader(bool keep_domain, SessionSink& sink);
  ~BinkdReader() override;
  BinkdReader(const BinkdReader&) = delete;
  BinkdReader& operator=(const BinkdReader&) = delete;

  void finish() override;
  // One line, without its line end.
  void line(std::string_view text) override;

 private:
  using Open = BinkdOpen;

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
  void emit(Open* o) override;
  void failed_call(const Open& o, SessionRecord& r);
  void add_aka(Open* o, std::string_view addr);

  bool keep_domain_;
  SessionSink& sink_;
  PrefixParser prefixes_;
  SessionRecord out_;
};

// The row of binkd's text log in the table of readers.
extern const LogFormat kBinkdLog;

}  // namespace ingest
