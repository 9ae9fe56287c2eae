// Reading the sources abreast and merging their sessions.
#include "run.h"

#include <algorithm>
#include <limits>

#include "log_order.h"

namespace ingest {

SessionMerge::SessionMerge(SessionSink& out, size_t inputs) : out_(out), inputs_(inputs) {}

void SessionMerge::pump(const std::vector<int64_t>& bounds) {
  for (;;) {
    // The held session that starts first; of equal starts, the first
    // input's.
    size_t first = inputs_.size();
    int64_t at = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < inputs_.size(); ++i)
      if (!inputs_[i].held.empty() && inputs_[i].held.front().first < at) {
        at = inputs_[i].held.front().first;
        first = i;
      }
    if (first == inputs_.size()) return;
    for (size_t i = 0; i < inputs_.size(); ++i)
      if (i != first && inputs_[i].held.empty() && bounds[i] < at) return;
    out_.session(inputs_[first].held.front().second);
    inputs_[first].held.pop_front();
  }
}

namespace {

// How far past the other sources' clocks a source reads in one turn.
constexpr int64_t kStride = 60;

struct Cursor {
  Source* source = nullptr;
  size_t next_file = 0;
  std::unique_ptr<LogFile> file;
  bool read_all = false;  // its reader has finished
  bool done = false;      // and its overlay too
  int64_t overlay_at = std::numeric_limits<int64_t>::min();

  int64_t clock() const {
    return done       ? std::numeric_limits<int64_t>::max()
           : read_all ? overlay_at
                      : source->reader->now();
  }
  int64_t bound() const {
    if (done) return std::numeric_limits<int64_t>::max();
    int64_t b = read_all ? std::numeric_limits<int64_t>::max() : source->reader->bound();
    return source->overlay ? source->overlay->bound(b) : b;
  }
};

// Reads on in c's logs until its reader's clock passes until or the logs
// end; with the logs read, the overlay goes on alone up to until, or to
// its end when until is the end of time.
void step(Cursor& c, int64_t until, const std::function<void(const std::string&)>& warn) {
  Source& s = *c.source;
  while (!c.read_all) {
    if (!c.file) {
      if (c.next_file == s.files.size()) {
        s.reader->finish();
        c.read_all = true;
        break;
      }
      c.file = std::make_unique<LogFile>();
      open_log(*c.file, s.files[c.next_file]);
    }
    if (s.reader->read(*c.file, until)) {
      if (s.overlay && s.reader->bound() != std::numeric_limits<int64_t>::min())
        s.overlay->advance(s.reader->bound());
      return;
    }
    if (c.file->damaged()) {
      s.damaged = true;
      warn(s.files[c.next_file] +
           ": the compressed data ends early or is damaged; read up to there");
    }
    c.file.reset();
    ++c.next_file;
  }
  if (!s.overlay || until == std::numeric_limits<int64_t>::max()) {
    if (s.overlay) s.overlay->finish();
    c.done = true;
    return;
  }
  s.overlay->advance(until);
  c.overlay_at = until;
}

}  // namespace

void run_sources(std::vector<Source>& sources, SessionMerge* merge,
                 const std::function<void(const std::string&)>& warn) {
  constexpr int64_t kEnd = std::numeric_limits<int64_t>::max();
  std::vector<Cursor> cursors(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) cursors[i].source = &sources[i];
  std::vector<int64_t> bounds(sources.size());
  for (;;) {
    // The source whose clock is furthest behind reads, until it passes
    // the next one's by a stride; the last one left reads to its end.
    Cursor* next = nullptr;
    int64_t second = kEnd;
    for (Cursor& c : cursors) {
      if (c.done) continue;
      if (!next || c.clock() < next->clock()) {
        if (next) second = std::min(second, next->clock());
        next = &c;
      } else {
        second = std::min(second, c.clock());
      }
    }
    if (!next) break;
    step(*next,
         second == kEnd                ? kEnd
         : second > kEnd - 1 - kStride ? kEnd - 1
                                       : second + kStride,
         warn);
    if (!merge) continue;
    for (size_t i = 0; i < cursors.size(); ++i) bounds[i] = cursors[i].bound();
    merge->pump(bounds);
  }
}

}  // namespace ingest
