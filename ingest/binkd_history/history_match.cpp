#include "history_match.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "address.h"
#include "dodove.h"
#include "text.h"

namespace ingest {

namespace {

bool same_address(const HistoryRecord& a, const HistoryRecord& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

HistorySession session_of(const HistoryRecord& r) {
  HistorySession s;
  s.start = r.start;
  s.end = std::max(r.end, r.start);  // a clock that went back counts 0
  s.zone = r.zone;
  s.net = r.net;
  s.node = r.node;
  s.point = r.point;
  s.sent = r.sent;
  s.received = r.received;
  if (r.kind == HistoryKind::kBinlog) {
    if (r.status == kOutgoingOk) {
      s.direction = 2;
      s.failed = 0;
    } else if (r.status == kIncomingOk) {
      s.direction = 1;
      s.failed = 0;
    } else {
      // A failed session has lost its direction, unless no address was
      // written: binkd always knows the node it calls, so that one was a
      // caller that never named one, and it moved no mail.
      s.direction = r.has_address() ? 0 : 1;
      s.failed = 1;
    }
  } else {
    s.direction = r.kind == HistoryKind::kFdIncoming ? 1 : 2;
    s.domain = r.domain;
    s.station = r.station;
  }
  return s;
}

// The two records of one session: the binlog's result, the FrontDoor
// file's direction, domain and station. binkd writes the FrontDoor record
// with the first address the remote presented, the binlog with the node
// called: for a call they can differ.
HistorySession joined(const HistoryRecord& binlog, const HistoryRecord& fd) {
  HistorySession s = session_of(binlog);
  HistorySession f = session_of(fd);
  s.direction = f.direction;
  if (same_address(binlog, fd)) s.domain = f.domain;
  s.station = f.station;
  return s;
}

bool one_session(const HistoryRecord& binlog, const HistoryRecord& fd) {
  int64_t apart = binlog.end - fd.end;
  return binlog.sent == fd.sent && binlog.received == fd.received && apart >= -1 && apart <= 1 &&
         (same_address(binlog, fd) || fd.kind == HistoryKind::kFdOutgoing);
}

}  // namespace

struct HistoryStream::Source {
  HistoryFile file;
  HistoryReader reader;
  int64_t lag = 0;  // how far a start can lie before the latest one before it
  int64_t latest = std::numeric_limits<int64_t>::min();
  bool has_head = false;
  HistoryRecord head;
};

HistoryStream::HistoryStream(const std::vector<HistoryFile>& files,
                             const std::function<void(const std::string&)>& warn) {
  for (const HistoryFile& file : files) {
    auto s = std::make_unique<Source>();
    s->file = file;
    HistoryReader first;
    if (!first.open(file)) throw std::runtime_error("cannot read the history " + file.path);
    HistoryRecord r;
    int64_t latest = std::numeric_limits<int64_t>::min();
    for (HistoryReader::Result got; (got = first.next(r)) != HistoryReader::kEnd;) {
      if (got == HistoryReader::kBad) {
        ++bad_;
        continue;
      }
      if (latest != std::numeric_limits<int64_t>::min())
        s->lag = std::max(s->lag, latest - r.start);
      latest = std::max(latest, r.start);
      if (!span_.any || r.start < span_.first) span_.first = r.start;
      if (!span_.any || r.start > span_.last) span_.last = r.start;
      span_.any = true;
    }
    if (first.cut_bytes() > 0)
      warn(file.path + ": its last " + std::to_string(first.cut_bytes()) +
           " bytes are a record cut short (a full disk, or a copy cut short); read up to there");
    if (first.damaged())
      warn(file.path + ": the compressed data ends early or is damaged; read up to there");
    if (!s->reader.open(file)) throw std::runtime_error("cannot read the history " + file.path);
    advance(*s);
    sources_.push_back(std::move(s));
  }
}

HistoryStream::~HistoryStream() = default;

bool HistoryStream::later(const Entry& a, const Entry& b) {
  return a.r.start != b.r.start ? a.r.start > b.r.start : a.seq > b.seq;
}

void HistoryStream::advance(Source& s) {
  s.has_head = false;
  for (HistoryReader::Result got; (got = s.reader.next(s.head)) != HistoryReader::kEnd;)
    if (got == HistoryReader::kRecord) {
      s.has_head = true;
      s.latest = std::max(s.latest, s.head.start);
      return;
    }
}

bool HistoryStream::next(HistorySession& out) {
  while (ready_.empty()) {
    // No record still to come starts before bound; the source that holds
    // it down is read next.
    int64_t bound = std::numeric_limits<int64_t>::max();
    Source* lowest = nullptr;
    for (auto& s : sources_) {
      if (!s->has_head) continue;
      int64_t b = std::min(s->head.start, s->latest - s->lag);
      if (b < bound) {
        bound = b;
        lowest = s.get();
      }
    }
    // Strictly before: the records of one start second are taken together.
    if (!heap_.empty() && heap_.front().r.start < bound) {
      release_group();
    } else if (lowest) {
      heap_.push_back(Entry{lowest->head, seq_++});
      std::push_heap(heap_.begin(), heap_.end(), later);
      advance(*lowest);
    } else if (!heap_.empty()) {
      release_group();
    } else {
      return false;
    }
  }
  out = std::move(ready_.front());
  ready_.pop_front();
  return true;
}

void HistoryStream::release_group() {
  std::vector<Entry> group;
  int64_t start = heap_.front().r.start;
  while (!heap_.empty() && heap_.front().r.start == start) {
    std::pop_heap(heap_.begin(), heap_.end(), later);
    group.push_back(std::move(heap_.back()));
    heap_.pop_back();
  }
  std::vector<bool> used(group.size(), false);
  for (size_t i = 0; i < group.size(); ++i) {
    if (used[i]) continue;
    used[i] = true;
    const HistoryRecord& a = group[i].r;
    // Its partner in the other kind of file, one with the same address
    // first.
    size_t partner = group.size();
    for (size_t j = i + 1; j < group.size(); ++j) {
      const HistoryRecord& b = group[j].r;
      if (used[j] || (a.kind == HistoryKind::kBinlog) == (b.kind == HistoryKind::kBinlog)) continue;
      const HistoryRecord& bin = a.kind == HistoryKind::kBinlog ? a : b;
      const HistoryRecord& fd = a.kind == HistoryKind::kBinlog ? b : a;
      if (!one_session(bin, fd)) continue;
      if (partner == group.size() || same_address(a, b)) partner = j;
      if (same_address(a, b)) break;
    }
    if (partner == group.size()) {
      ready_.push_back(session_of(a));
      continue;
    }
    used[partner] = true;
    const HistoryRecord& b = group[partner].r;
    ready_.push_back(a.kind == HistoryKind::kBinlog ? joined(a, b) : joined(b, a));
  }
}

void sort_inputs(const std::vector<std::string>& files, std::vector<std::string>& logs,
                 std::vector<HistoryFile>& histories) {
  for (HistoryFile& h : histories) {
    FileContent c = file_content(h.path);
    bool binlog = h.kind == HistoryKind::kBinlog;
    const char* what = binlog ? "a binlog" : "a FrontDoor-style history";
    if ((binlog && c == FileContent::kFdHistory) || (!binlog && c == FileContent::kBinlog))
      throw std::runtime_error(h.path + " holds " +
                               (binlog ? "FrontDoor-style history records" : "binlog records") +
                               ", not " + what);
    if (c == FileContent::kLog && !starts_as(h.path, h.kind))
      throw std::runtime_error(h.path + " does not start with a record of " + what +
                               "; is it binkd's text log?");
  }
  for (const std::string& f : files) {
    FileContent c = file_content(f);
    if (c == FileContent::kLog) {
      logs.push_back(f);
    } else if (c == FileContent::kBinlog) {
      histories.push_back({f, HistoryKind::kBinlog});
    } else {
      HistoryFile h{f, HistoryKind::kFdIncoming};
      if (!fd_kind_by_name(f, h.kind))
        throw std::invalid_argument(
            f +
            " is a FrontDoor-style history, but its name does not tell whether of incoming "
            "or outgoing sessions; give it with --fd-inhist or --fd-outhist");
      histories.push_back(h);
    }
  }
}

int year_over_histories(const ftn::YearlessTime& first, const ftn::YearlessTime& last, int wraps,
                        const HistorySpan& h) {
  int from = ftn::local_time(h.first).year - 1 - wraps, to = ftn::local_time(h.last).year + 1;
  int best = from;
  int64_t best_overlap = std::numeric_limits<int64_t>::min();
  for (int y = from; y <= to; ++y) {
    int64_t a = first.in(y).seconds(), b = last.in(y + wraps).seconds();
    int64_t overlap = std::min(b, h.last) - std::max(a, h.first);
    if (overlap > best_overlap) {
      best_overlap = overlap;
      best = y;
    }
  }
  return best;
}

HistoryMatcher::HistoryMatcher(HistoryStream& histories, bool keep_domain, SessionSink& out)
    : histories_(histories), keep_domain_(keep_domain), out_(out) {}

bool HistoryMatcher::pull() {
  if (!has_next_ && !ended_) {
    has_next_ = histories_.next(next_);
    ended_ = !has_next_;
  }
  return has_next_;
}

void HistoryMatcher::advance(int64_t now) {
  now = std::clamp(now, std::numeric_limits<int64_t>::min() / 2,
                   std::numeric_limits<int64_t>::max() / 2);
  while (pull() && next_.start <= now + kMatchSeconds) {
    pending_.push_back(std::move(next_));
    has_next_ = false;
  }
  // No log session from now on can be one of these.
  while (!pending_.empty() && pending_.front().start < now - kMatchSeconds) {
    history_only(pending_.front());
    pending_.pop_front();
  }
}

int64_t HistoryMatcher::bound(int64_t log_bound) {
  // A log session matched takes its history's start, which may lie
  // before its own.
  int64_t b = log_bound;
  if (b > std::numeric_limits<int64_t>::min() + kMatchSeconds &&
      b < std::numeric_limits<int64_t>::max())
    b -= kMatchSeconds;
  if (!pending_.empty()) b = std::min(b, pending_.front().start);
  if (pull()) b = std::min(b, next_.start);
  return b;
}

void HistoryMatcher::session(const SessionRecord& s) {
  int64_t at = s.start.seconds();
  advance(at);
  // binkd writes no history for a call that never connected.
  if (s.failed_call) return out_.session(s);

  ftn::Address a;
  bool is_ftn = s.ftn_address && ftn::parse_address(s.address, a);
  int direction = (s.flags & DODOVE_SESSION_INCOMING)   ? 1
                  : (s.flags & DODOVE_SESSION_OUTGOING) ? 2
                                                        : 0;
  auto best = pending_.end();
  int64_t best_score = std::numeric_limits<int64_t>::max();
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    const HistorySession& h = *it;
    int64_t apart = h.start > at ? h.start - at : at - h.start;
    if (apart > kMatchSeconds) continue;
    if (is_ftn ? !(h.zone == a.zone && h.net == a.net && h.node == a.node && h.point == a.point)
               : h.has_address())
      continue;
    if (h.direction != 0 && direction != 0 && h.direction != direction) continue;
    // The same bytes first (two sessions of one link at once: both sides
    // calling), then the nearest start.
    bool bytes =
        static_cast<uint32_t>(s.sent) == h.sent && static_cast<uint32_t>(s.received) == h.received;
    int64_t score = (bytes ? 0 : 1000) + apart;
    if (score < best_score) {
      best_score = score;
      best = it;
    }
  }
  if (best == pending_.end()) return out_.session(s);

  const HistorySession& h = *best;
  r_ = s;
  r_.sources = kFromLog | kFromHistory;
  r_.start = ftn::local_time(h.start);
  r_.end = ftn::local_time(h.end);
  if (!s.has_done) {
    // The log lost its end line; binkd wrote the history as the session
    // ended, with its final counts.
    r_.has_done = true;
    r_.sent = h.sent;
    r_.received = h.received;
    if (h.failed == 0) r_.flags &= ~DODOVE_SESSION_ABORTED;
  }
  if (r_.station.empty()) clean_text(h.station, r_.station);
  pending_.erase(best);
  out_.session(r_);
}

void HistoryMatcher::finish() {
  for (const HistorySession& h : pending_) history_only(h);
  pending_.clear();
  for (; pull(); has_next_ = false) history_only(next_);
}

void HistoryMatcher::history_only(const HistorySession& h) {
  SessionRecord& r = r_;
  r.flags = DODOVE_SESSION_TCPIP;
  if (h.direction == 1) r.flags |= DODOVE_SESSION_INCOMING;
  if (h.direction == 2) r.flags |= DODOVE_SESSION_OUTGOING;
  if (h.failed == 1) r.flags |= DODOVE_SESSION_ABORTED;
  r.failed_call = false;
  r.has_done = true;
  r.ftn_address = h.has_address();
  r.sources = kFromHistory;
  r.program = "binkd";  // binkd writes the histories of its own sessions, over TCP/IP
  r.line.clear();
  r.line_speed = 0;
  r.pid = 0;  // the histories name no process
  if (r.ftn_address) {
    scratch_.clear();
    ftn::append_address(scratch_, {h.zone, h.net, h.node, h.point});
    if (keep_domain_ && !h.domain.empty()) scratch_.append("@").append(h.domain);
    clean_text(scratch_, r.address);
  } else {
    r.address.assign(1, '?');  // as binkd's own "done" line has it
  }
  r.akas.clear();
  r.sysop.clear();
  r.mailer.clear();
  clean_text(h.station, r.station);
  r.start = ftn::local_time(h.start);
  r.end = ftn::local_time(h.end);
  r.sent = h.sent;
  r.received = h.received;
  r.files = {};  // no file lines
  out_.session(r);
}

}  // namespace ingest
