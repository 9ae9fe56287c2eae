// A session as a mailer's log tells it, whatever the mailer, and the sink
// every reader hands its sessions to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "calendar.h"
#include "text.h"

namespace ingest {

using ftn::LocalTime;

// Which way files went: the second index of a session's sums by file class.
enum Way : int { kReceived = 0, kSent = 1 };

// Where a session was read: a text log, binkd's binary histories, or both.
constexpr unsigned kFromLog = 1, kFromHistory = 2;

// The files a session moved whole, in bytes and in number, by class and
// way: [class][kReceived], [class][kSent].
struct FileSums {
  int64_t bytes[4][2] = {}, count[4][2] = {};

  void add(FileClass c, Way way, int64_t n) {
    bytes[c][way] += n;
    count[c][way] += 1;
  }
  int64_t total(Way way) const {
    return bytes[kNetmail][way] + bytes[kEchomail][way] + bytes[kFile][way] + bytes[kTic][way];
  }
  FileSums& operator+=(const FileSums& o) {
    for (int c = 0; c < 4; ++c)
      for (int w = 0; w < 2; ++w) {
        bytes[c][w] += o.bytes[c][w];
        count[c][w] += o.count[c][w];
      }
    return *this;
  }
};

// One session (or one call that never connected) as the log tells it.
struct SessionRecord {
  uint32_t flags = 0;        // DODOVE_SESSION_* bits
  bool failed_call = false;  // a call that never became a session
  bool has_done = false;     // the session had the line that ends it
  bool ftn_address = false;  // address is an FTN address, not the remote's IP
  // A caller we refused for its password or an address restriction: its
  // address is only what it claimed, so the session is no session of that
  // link (anyone could swell another node's counts, or hide behind its
  // address). It stays in the session files as an aborted session.
  bool refused = false;
  unsigned sources = kFromLog;
  uint64_t pid = 0;  // the mailer's process of the session; 0 for one from the histories alone
  // The mailer whose log told it ("binkd", "ifcico"): the name of the
  // TCP/IP line its TCP/IP sessions are on.
  std::string_view program;
  // The modem line it ran on, by the name the log gives it; empty for a
  // session over TCP/IP.
  std::string line;
  // The line's connect (DCE) speed in bps for a session on a modem line; 0
  // for one over TCP/IP, which has none, and where the log does not tell
  // it (an answered call).
  int64_t line_speed = 0;
  std::string address, akas, station, sysop, mailer;
  LocalTime start, end;
  int64_t sent = 0, received = 0;  // the session's totals
  FileSums files;
};

// Takes sessions in the order of their starts: a reader hands a session
// on only once no session still open can have started before it, so the
// later of two sessions' texts win. (Laid over binkd's histories, a start
// may come from the history, up to a few seconds off the log's.) A record
// is only valid during the call.
class SessionSink {
 public:
  virtual ~SessionSink() = default;
  virtual void session(const SessionRecord& s) = 0;
};

}  // namespace ingest
