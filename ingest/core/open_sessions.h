// The sessions a log reader has open, one a pid, and the closed ones it
// holds back: each is handed on in the order of the starts as soon as no
// session still open can have started earlier, so memory grows with the
// sessions open at once (and those they hold back), not with the log.
// Past kMaxHeldSessions of them the oldest open one is taken as lost:
// handed on as it stands, as at the end of the input, and counted.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "pid_table.h"

namespace ingest {

// A session with no line for this long is taken as ended where its lines
// stop, as at the end of the input: a mailer gives up on a silent link
// after its timeout (minutes), so only a lost end line leaves one open
// this long, and it must not hold back every later session.
constexpr int64_t kStaleSeconds = 24 * 3600;

// A mailer runs a process a session, a few dozen at once on a busy node:
// no log holds this many open at once, or held back by one still open, but
// a crafted one. A session held takes 1 to 4 KB.
constexpr size_t kMaxHeldSessions = 1024;

// What OpenSessions keeps of each session; a reader's own record of an
// open session derives from it and has a reset() that clears the rest.
struct OpenSession {
  uint64_t seq = 0, pid = 0;
  bool closed = false;
  // Local seconds: when its first line came, when it started (its start
  // line, not before the first) and its last line.
  int64_t created_at = 0, start_at = 0, last_at = 0;
};

template <typename Open>
class OpenSessions {
 public:
  Open* find(uint64_t pid) const { return by_pid_.find(pid); }
  // No session is open and none waits to be handed on.
  bool idle() const { return by_pid_.empty() && waiting_.empty(); }

  // A fresh session in pid, from now. Past the most held, the oldest still
  // open is taken as lost, and what it held back is handed on (emit).
  template <typename Emit>
  Open* start(uint64_t pid, int64_t now, Emit&& emit) {
    Open* o;
    if (free_.empty()) {
      pool_.push_back(std::make_unique<Open>());
      o = pool_.back().get();
    } else {
      o = free_.back();
      free_.pop_back();
    }
    o->reset();
    o->closed = false;
    o->seq = next_seq_++;
    o->pid = pid;
    o->created_at = o->start_at = o->last_at = now;
    by_pid_.set(pid, o);
    by_creation_.emplace_back(o, o->seq);
    moved_ = true;
    while (pool_.size() - free_.size() > kMaxHeldSessions && close_oldest(o)) pump(now, emit);
    return o;
  }

  void close(Open* o) {
    if (by_pid_.find(o->pid) == o) by_pid_.erase(o->pid);
    o->closed = true;
    moved_ = true;
    waiting_.push_back(o);
    std::push_heap(waiting_.begin(), waiting_.end(), later);
  }
  void close_pid(uint64_t pid) {
    if (Open* o = by_pid_.find(pid)) close(o);
  }
  // Every open session, as at a fresh start of the mailer.
  void close_all() {
    by_pid_.values(closing_);
    for (Open* o : closing_) close(o);
  }

  // After a line at time now: hands on (emit(o)) each closed session that
  // no open one can precede, once the clock moved or a session started or
  // closed since the last time.
  template <typename Emit>
  void after_line(int64_t now, Emit&& emit) {
    if (!moved_ && now == pumped_at_) return;
    pump(now, emit);
    pumped_at_ = now;
    moved_ = false;
  }

  // The end of the input: every session is closed and handed on.
  template <typename Emit>
  void finish(Emit&& emit) {
    close_all();
    by_creation_.clear();
    pump(INT64_MAX, emit);
  }

  // No session still to be handed on starts before this.
  int64_t bound() const { return bound_; }
  // Sessions taken as lost to keep to kMaxHeldSessions.
  int64_t lost() const { return lost_; }

 private:
  static bool later(const Open* a, const Open* b) {
    return a->start_at != b->start_at ? a->start_at > b->start_at : a->seq > b->seq;
  }

  // The oldest session still open, as lost; false when none is but kept.
  bool close_oldest(const Open* kept) {
    while (!by_creation_.empty()) {
      auto [front, seq] = by_creation_.front();
      if (front == kept) return false;
      by_creation_.pop_front();
      if (front->closed || front->seq != seq) continue;
      close(front);
      ++lost_;
      return true;
    }
    return false;
  }

  template <typename Emit>
  void pump(int64_t now, Emit& emit) {
    // by_creation_ holds sessions not yet handed on; the oldest one still
    // open bounds the start of every session that can still close. Behind an
    // open one it keeps the entries of sessions handed on: those go when
    // they outnumber the sessions held.
    if (by_creation_.size() > 2 * kMaxHeldSessions) {
      std::erase_if(by_creation_, [](const std::pair<Open*, uint64_t>& e) {
        return e.first->closed || e.first->seq != e.second;
      });
    }
    while (!by_creation_.empty()) {
      Open* front = by_creation_.front().first;
      if (front->closed || front->seq != by_creation_.front().second) {
        by_creation_.pop_front();
      } else if (now - front->last_at > kStaleSeconds) {
        close(front);
      } else {
        break;
      }
    }
    int64_t bound = now;
    if (!by_creation_.empty()) bound = std::min(bound, by_creation_.front().first->created_at);
    while (!waiting_.empty() && waiting_.front()->start_at <= bound) {
      std::pop_heap(waiting_.begin(), waiting_.end(), later);
      Open* o = waiting_.back();
      waiting_.pop_back();
      emit(o);
      free_.push_back(o);
    }
    bound_ = bound;
  }

  std::vector<std::unique_ptr<Open>> pool_;
  std::vector<Open*> free_;
  PidTable<Open> by_pid_;
  std::vector<Open*> closing_;
  // Every session not yet handed on, oldest first, with its number: an
  // entry whose number differs belongs to a session handed on already.
  std::deque<std::pair<Open*, uint64_t>> by_creation_;
  std::vector<Open*> waiting_;  // closed, a heap by start time
  uint64_t next_seq_ = 0;
  // The time of the last hand-on, and whether a session started or closed
  // since.
  int64_t pumped_at_ = INT64_MIN;
  bool moved_ = false;
  int64_t bound_ = INT64_MIN;
  int64_t lost_ = 0;
};

}  // namespace ingest
