// A log reader fed lines in a test, and what it hands on.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "open_sessions.h"
#include "session.h"

namespace ingest {

struct Collect : SessionSink {
  std::vector<SessionRecord> got;
  void session(const SessionRecord& s) override { got.push_back(s); }
};

struct ReadResult {
  std::vector<SessionRecord> sessions;
  int64_t not_understood = 0, earlier = 0, lost = 0;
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
  return {c.got, r.lines_not_understood(), r.lines_of_earlier_sessions(), r.sessions_lost()};
}

// Past the most sessions held, the oldest open one is taken as lost: one
// session that never ends before three times the most that do, and as
// many that never end. opened(pid, second) and ended(pid, second) are a
// session's lines in the Reader's log, at that second after its first.
// Every session must come out, in start order, and be counted lost or not.
template <typename Reader>
void expect_past_the_most_held(const std::function<std::string(int, int)>& opened,
                               const std::function<std::string(int, int)>& ended, int year) {
  const int n = 3 * static_cast<int>(kMaxHeldSessions);
  std::string one_held_back = opened(1, 0), all_open;
  for (int i = 0; i < n; ++i) {
    one_held_back += opened(100 + i, 1 + i / 10) + ended(100 + i, 1 + i / 10);
    all_open += opened(100 + i, i / 10);
  }
  struct Case {
    const char* name;
    const std::string& log;
    int64_t sessions, lost;
  };
  const Case cases[] = {
      {"one never ended", one_held_back, n + 1, 1},
      {"none ended", all_open, n, n - static_cast<int64_t>(kMaxHeldSessions)},
  };
  for (const Case& c : cases) {
    ReadResult r = read_with<Reader>(c.log, false, year);
    EXPECT_EQ(static_cast<int64_t>(r.sessions.size()), c.sessions) << c.name;
    EXPECT_EQ(r.lost, c.lost) << c.name;
    for (size_t i = 1; i < r.sessions.size(); ++i)
      ASSERT_LE(r.sessions[i - 1].start.seconds(), r.sessions[i].start.seconds())
          << c.name << " " << i;
  }
}

}  // namespace ingest
