// Reading the logs of one or more mailers at once: each mailer's logs by
// its own reader, in time order, the readers kept abreast of each other by
// their clocks, and their sessions merged into one stream in the order of
// the starts, so that a node running two mailers gets one set of data
// files.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reader.h"
#include "session.h"

namespace ingest {

// Lays sessions from elsewhere (binkd's binary histories) over the
// sessions of one reader, which it takes as a sink, and hands every
// session on, in about the order of the starts.
class Overlay : public SessionSink {
 public:
  // The reader's sessions from now on start at bound or later: what can
  // no longer meet one is handed on.
  virtual void advance(int64_t bound) = 0;
  // No session it hands on from now on starts before this, given the
  // reader's bound.
  virtual int64_t bound(int64_t reader_bound) = 0;
  // After the reader's last session: everything left.
  virtual void finish() = 0;
};

// One mailer's part of a run: its logs in the order to read them, its
// reader, and an overlay over the reader's sessions when there is one.
struct Source {
  std::vector<std::string> files;
  std::unique_ptr<LogReader> reader;
  Overlay* overlay = nullptr;
  bool damaged = false;  // a compressed log of it ended early or was damaged
};

// Sessions of several sources, each handed in in the order of their
// starts, handed on in one such order: a session goes on once no source
// can still hand in one that starts earlier.
class SessionMerge {
 public:
  SessionMerge(SessionSink& out, size_t inputs);
  SessionSink& input(size_t i) { return inputs_[i]; }
  // bounds[i]: no session source i still hands in starts before it.
  void pump(const std::vector<int64_t>& bounds);

 private:
  struct Input : SessionSink {
    std::deque<std::pair<int64_t, SessionRecord>> held;  // by start
    void session(const SessionRecord& s) override { held.emplace_back(s.start.seconds(), s); }
  };
  SessionSink& out_;
  std::vector<Input> inputs_;
};

// Reads every source to its end; with several, the one whose clock is
// behind reads next, and out gets their sessions through merge (of one
// input per source), else straight from the one source's chain. warn gets
// a message for a compressed log that ends early, and its source is marked
// damaged.
void run_sources(std::vector<Source>& sources, SessionMerge* merge,
                 const std::function<void(const std::string&)>& warn);

}  // namespace ingest
