// The sample mailer day the demo reports on: a list of sessions, written
// out in the data file formats a host writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

struct DemoSession {
  uint32_t flags;
  int line;  // the line (or TCP/IP channel) number
  std::string address, akas, station, sysop, mailer, dce;
  int32_t sent, received, cps;
  std::string start, end;  // "DD Mon YYYY HH:MM:SS"
};

const std::vector<DemoSession>& demo_sessions();

// The session data file: twelve CR LF lines per session.
void write_session_file(const std::string& path, const std::vector<DemoSession>& sessions);

}  // namespace cli
