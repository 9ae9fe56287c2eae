// A log reader fed lines in a test, and what it hands on.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "session.h"

namespace ingest {

struct Collect : SessionSink {
  std::vector<SessionRecord> got;
  void session(const SessionRecord& s) override { got.push_back(s); }
};

struct ReadResult {
  std::vector<SessionRecord> sessions;
  int64_t not_understood = 0, earlier = 0;
};

// The lines of log, one by one, through a Reader of the year.
template <typename Reader>
ReadResult read_with(const std::string& log, bool keep_domain, int year) {
  Collect c;
  Reader r(keep_domain, c);
  r.set_year(year);
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) r.line(line);
  r.finish();
  return {c.got, r.lines_not_understood(), r.lines_of_earlier_sessions()};
}

}  // namespace ingest
