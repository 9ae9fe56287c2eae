// binkd's histories as sessions, alone or laid over the sessions of the text
// log of the same period.
//
// A binlog record and a FrontDoor-style record of one session have the same
// start second, bytes and end; read together they give one session with the
// binlog's result and the FrontDoor file's direction. A session of the log
// and one of the histories are the same when they have the same remote
// address and start within a few seconds: the written session then has the
// log's texts and file classes and the history's times, whose year binkd
// wrote. What only one side has is written as that side tells it: a session
// only in the log (a period before the histories were kept, a call that
// never connected) as the log tells it, one only in the histories (a log
// rotated away, a loglevel that left out the session lines) from the history.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binary_history.h"
#include "run.h"
#include "session.h"

namespace ingest {

// A log session and a history session this far apart in their starts can
// be the same one: binkd takes both times when the session begins.
constexpr int64_t kMatchSeconds = 5;

// One session as the histories tell it.
struct HistorySession {
  int64_t start = 0, end = 0;  // local seconds since 1970
  uint16_t zone = 0, net = 0, node = 0, point = 0;
  std::string domain, station;  // from a FrontDoor-style record
  int direction = 0;            // 0 not told, 1 incoming, 2 outgoing
  int failed = -1;              // 1 failed, 0 OK, -1 not told
  uint32_t sent = 0, received = 0;
  bool has_address() const { return (zone | net | node | point) != 0; }
};

// The starts of the first and the last history session.
struct HistorySpan {
  bool any = false;
  int64_t first = 0, last = 0;
};

// The most history records or sessions a stream or a matcher holds at
// once. binkd's files hold them in the order sessions end, a few behind
// the order they started, and a log's session meets those of eleven
// seconds: real files come nowhere near this. Past it the earliest are
// handed on as they are, so a crafted file costs no more memory than this.
constexpr size_t kMaxHeldHistories = 16384;

// Which records of one start second are one session: in the order given,
// each record not yet another's partner with its partner, the first record
// of the other kind of the same session (the same bytes each way, ends at
// most a second apart, the same address unless the FrontDoor record is of
// a call), one of the same address first; the group's size for none.
// n log n in their number.
void pair_records(const std::vector<HistoryRecord>& group,
                  std::vector<std::pair<uint32_t, uint32_t>>& pairs);

// The sessions of several history files, in the order of their starts.
// binkd appends a record when a session ends, so a file's starts step back
// by at most its longest session; a first pass over each file finds how far
// they do, and no more than that many seconds of sessions are held (and
// never more than kMaxHeldHistories records).
class HistoryStream {
 public:
  // Reads each file once, for its span and its steps back; warn gets a
  // message for a record cut short at a file's end and for damaged
  // compressed data. Throws std::runtime_error when a file cannot be read.
  HistoryStream(const std::vector<HistoryFile>& files,
                const std::function<void(const std::string&)>& warn);
  ~HistoryStream();
  HistoryStream(const HistoryStream&) = delete;
  HistoryStream& operator=(const HistoryStream&) = delete;

  const HistorySpan& span() const { return span_; }
  // Records that could not be one (read in the first pass).
  int64_t records_not_understood() const { return bad_; }
  // Some file's compressed data ended early or was damaged.
  bool damaged() const { return damaged_; }

  // The next session; false after the last.
  bool next(HistorySession& s);

 private:
  struct Source;
  struct Entry {
    HistoryRecord r;
    uint64_t seq = 0;
  };

  static bool later(const Entry& a, const Entry& b);
  void advance(Source& s);
  void release_group();

  std::vector<std::unique_ptr<Source>> sources_;
  std::vector<Entry> heap_;  // by start, then by the order read
  std::vector<HistoryRecord> group_;
  std::vector<std::pair<uint32_t, uint32_t>> pairs_;
  std::deque<HistorySession> ready_;
  HistorySpan span_;
  int64_t bad_ = 0;
  bool damaged_ = false;
  uint64_t seq_ = 0;
};

// The year of the logs' first line that lays the logs (first to last
// line, with wraps new years between) best over the histories' span: most
// overlap, or the smallest gap when they do not overlap.
int year_over_histories(const ftn::YearlessTime& first, const ftn::YearlessTime& last, int wraps,
                        const HistorySpan& h);

// Of files given as logs, those that hold histories go to histories (a
// FrontDoor-style one with the direction its name tells), the others to
// logs. Throws std::invalid_argument for a FrontDoor-style history whose
// name tells no direction, std::runtime_error for a history named as one
// kind whose records are of the other.
void sort_inputs(const std::vector<std::string>& files, std::vector<std::string>& logs,
                 std::vector<HistoryFile>& histories);

// Takes the log's sessions in the order of their starts, lays the history
// sessions over them and hands every session on, in about that order.
class HistoryMatcher : public Overlay {
 public:
  HistoryMatcher(HistoryStream& histories, bool keep_domain, SessionSink& out);
  ~HistoryMatcher();
  HistoryMatcher(const HistoryMatcher&) = delete;
  HistoryMatcher& operator=(const HistoryMatcher&) = delete;
  void session(const SessionRecord& s) override;
  // No log session from now on starts before now: the history sessions
  // that start before its window are handed on alone.
  void advance(int64_t now) override;
  int64_t bound(int64_t log_bound) override;
  // After the log's last session: the histories' remaining sessions.
  void finish() override;

 private:
  struct Second;

  // The oldest second held: its sessions no log session took go on alone.
  void release_oldest();
  // The held history session s matches, marked taken; null for none.
  const HistorySession* take_match(const SessionRecord& s);
  void history_only(const HistorySession& h);
  bool pull();

  HistoryStream& histories_;
  bool keep_domain_;
  SessionSink& out_;
  std::map<int64_t, Second> seconds_;  // the history sessions held, by their start
  size_t held_ = 0;
  HistorySession next_;
  bool has_next_ = false, ended_ = false;
  SessionRecord r_;
  std::string scratch_;
};

}  // namespace ingest
