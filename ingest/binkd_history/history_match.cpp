#include "history_match.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>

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

// The two records of one session (the same bytes each way, ends at most a
// second apart, the same address unless the FrontDoor record is of a
// call): the binlog's result, the FrontDoor file's direction, domain and
// station. binkd writes the FrontDoor record with the first address the
// remote presented, the binlog with the node called: for a call they can
// differ.
HistorySession joined(const HistoryRecord& binlog, const HistoryRecord& fd) {
  HistorySession s = session_of(binlog);
  HistorySession f = session_of(fd);
  s.direction = f.direction;
  if (same_address(binlog, fd)) s.domain = f.domain;
  s.station = f.station;
  return s;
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
    errno = 0;
    if (!first.open(file))
      throw std::runtime_error("cannot read the history " + file.path + ": " +
                               std::strerror(errno != 0 ? errno : ENOENT));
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
    if (first.damaged()) {
      damaged_ = true;
      warn(file.path + ": the compressed data ends early or is damaged; read up to there");
    }
    errno = 0;
    if (!s->reader.open(file))
      throw std::runtime_error("cannot read the history " + file.path + ": " +
                               std::strerror(errno != 0 ? errno : ENOENT));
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
    if (!heap_.empty() && (heap_.front().r.start < bound || heap_.size() >= kMaxHeldHistories)) {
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
  group_.clear();
  int64_t start = heap_.front().r.start;
  while (!heap_.empty() && heap_.front().r.start == start) {
    std::pop_heap(heap_.begin(), heap_.end(), later);
    group_.push_back(std::move(heap_.back().r));
    heap_.pop_back();
  }
  pair_records(group_, pairs_);
  const auto none = static_cast<uint32_t>(group_.size());
  for (auto [i, partner] : pairs_) {
    const HistoryRecord& a = group_[i];
    if (partner == none)
      ready_.push_back(session_of(a));
    else if (a.kind == HistoryKind::kBinlog)
      ready_.push_back(joined(a, group_[partner]));
    else
      ready_.push_back(joined(group_[partner], a));
  }
}

namespace {

uint64_t address_key(const HistoryRecord& r) {
  return uint64_t{r.zone} << 48 | uint64_t{r.net} << 32 | uint64_t{r.node} << 16 | r.point;
}

// The records of a group by a key, each key's in the order given, with the
// first one not yet used of a key found in amortised constant time: a
// cursor per key passes over used ones once.
template <typename Key>
class FirstUnused {
 public:
  void add(const Key& key, uint32_t index) { items_.push_back({key, index}); }
  void sort() {
    std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
      return a.key != b.key ? a.key < b.key : a.index < b.index;
    });
    cursor_.resize(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) cursor_[i] = static_cast<uint32_t>(i);
  }
  // The first unused index of key; size of used when there is none.
  uint32_t first(const Key& key, const std::vector<bool>& used) {
    auto it = std::lower_bound(items_.begin(), items_.end(), key,
                               [](const Item& a, const Key& k) { return a.key < k; });
    const auto none = static_cast<uint32_t>(used.size());
    if (it == items_.end() || it->key != key) return none;
    uint32_t& c = cursor_[static_cast<size_t>(it - items_.begin())];
    while (c < items_.size() && items_[c].key == key && used[items_[c].index]) ++c;
    return c < items_.size() && items_[c].key == key ? items_[c].index : none;
  }

 private:
  struct Item {
    Key key;
    uint32_t index;
  };
  std::vector<Item> items_;
  std::vector<uint32_t> cursor_;
};

// What one_session compares: the bytes each way and the end, and the
// address where it must be the same.
struct SessionKey {
  uint32_t sent = 0, received = 0;
  int64_t end = 0;
  uint64_t address = 0;
  auto operator<=>(const SessionKey&) const = default;
};

}  // namespace

void pair_records(const std::vector<HistoryRecord>& group,
                  std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
  pairs.clear();
  const auto n = static_cast<uint32_t>(group.size());
  // The binlog's records and the FrontDoor files', by address and by
  // their bytes alone; of the FrontDoor ones only the outgoing pair
  // across addresses (a call whose remote presented another first).
  FirstUnused<SessionKey> binlog_by_address, binlog_any, fd_by_address, fd_outgoing_any;
  for (uint32_t i = 0; i < n; ++i) {
    const HistoryRecord& r = group[i];
    SessionKey k{r.sent, r.received, r.end, address_key(r)};
    if (r.kind == HistoryKind::kBinlog) {
      binlog_by_address.add(k, i);
      binlog_any.add({r.sent, r.received, r.end, 0}, i);
    } else {
      fd_by_address.add(k, i);
      if (r.kind == HistoryKind::kFdOutgoing)
        fd_outgoing_any.add({r.sent, r.received, r.end, 0}, i);
    }
  }
  for (auto* t : {&binlog_by_address, &binlog_any, &fd_by_address, &fd_outgoing_any}) t->sort();
  std::vector<bool> used(n, false);
  // The earliest unused record of a table whose end is within a second of
  // the key's.
  auto earliest = [&](FirstUnused<SessionKey>& table, SessionKey k) {
    uint32_t best = n;
    for (int64_t d : {-1, 0, 1}) {
      SessionKey at = k;
      at.end = k.end + d;
      best = std::min(best, table.first(at, used));
    }
    return best;
  };
  for (uint32_t i = 0; i < n; ++i) {
    if (used[i]) continue;
    used[i] = true;
    const HistoryRecord& a = group[i];
    // Every record before i is used: an unused one comes after it, as the
    // pairs are taken in the order given.
    SessionKey k{a.sent, a.received, a.end, address_key(a)};
    SessionKey any{a.sent, a.received, a.end, 0};
    uint32_t partner;
    if (a.kind == HistoryKind::kBinlog) {
      partner = earliest(fd_by_address, k);
      if (partner == n) partner = earliest(fd_outgoing_any, any);
    } else {
      partner = earliest(binlog_by_address, k);
      if (partner == n && a.kind == HistoryKind::kFdOutgoing) partner = earliest(binlog_any, any);
    }
    if (partner != n) used[partner] = true;
    pairs.emplace_back(i, partner);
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
    if (c != FileContent::kLog) continue;
    Start start = starts_as(h.path, h.kind);
    if (start == Start::kZeros)
      throw std::runtime_error(h.path + " starts with zero bytes, not with a record of " + what);
    if (start == Start::kOther)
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
    int64_t a =
        LocalTime{y, first.month, first.day, first.hour, first.minute, first.second}.seconds();
    int64_t b =
        LocalTime{y + wraps, last.month, last.day, last.hour, last.minute, last.second}.seconds();
    int64_t overlap = std::min(b, h.last) - std::max(a, h.first);
    if (overlap > best_overlap) {
      best_overlap = overlap;
      best = y;
    }
  }
  return best;
}

// The history sessions of one start second, in the order of the stream,
// and which of them a log session took. A log session looks for the first
// one not taken of its address and direction, with its bytes or any: a
// second of a few sessions is searched through, a larger one by an index.
struct HistoryMatcher::Second {
  struct Key {
    uint64_t address = 0;
    int direction = 0;
    bool bytes = false;  // sent and received count
    uint32_t sent = 0, received = 0;
    bool operator==(const Key&) const = default;
  };
  struct Hash {
    size_t operator()(const Key& k) const {
      uint64_t h = k.address * 0x9E3779B97F4A7C15u;
      h ^= (uint64_t{k.sent} << 32 | k.received) + static_cast<uint64_t>(k.direction * 2 + k.bytes);
      h *= 0xff51afd7ed558ccdu;
      return static_cast<size_t>(h ^ (h >> 32));
    }
  };
  struct Queue {
    std::vector<uint32_t> items;  // in the order of the stream
    size_t next = 0;              // the items before it are taken
  };
  static constexpr size_t kSearched = 16;

  std::vector<HistorySession> sessions;
  std::vector<bool> taken;
  std::unordered_map<Key, Queue, Hash> index;  // built past kSearched sessions

  static uint64_t address_of(const HistorySession& h) {
    return uint64_t{h.zone} << 48 | uint64_t{h.net} << 32 | uint64_t{h.node} << 16 | h.point;
  }
  void index_one(uint32_t i) {
    const HistorySession& h = sessions[i];
    index[Key{address_of(h), h.direction, false, 0, 0}].items.push_back(i);
    index[Key{address_of(h), h.direction, true, h.sent, h.received}].items.push_back(i);
  }
  void add(HistorySession&& h) {
    sessions.push_back(std::move(h));
    taken.push_back(false);
    const auto n = static_cast<uint32_t>(sessions.size());
    if (n == kSearched + 1)
      for (uint32_t i = 0; i < n; ++i) index_one(i);
    else if (n > kSearched + 1)
      index_one(n - 1);
  }
  // The first session not taken with the key; the number of sessions when
  // there is none.
  uint32_t first(const Key& k) {
    const auto none = static_cast<uint32_t>(sessions.size());
    if (sessions.size() <= kSearched) {
      for (uint32_t i = 0; i < none; ++i) {
        const HistorySession& h = sessions[i];
        if (!taken[i] && address_of(h) == k.address && h.direction == k.direction &&
            (!k.bytes || (h.sent == k.sent && h.received == k.received)))
          return i;
      }
      return none;
    }
    auto it = index.find(k);
    if (it == index.end()) return none;
    Queue& q = it->second;
    while (q.next < q.items.size() && taken[q.items[q.next]]) ++q.next;
    return q.next < q.items.size() ? q.items[q.next] : none;
  }
};

HistoryMatcher::HistoryMatcher(HistoryStream& histories, bool keep_domain, SessionSink& out)
    : histories_(histories), keep_domain_(keep_domain), out_(out) {}

HistoryMatcher::~HistoryMatcher() = default;

bool HistoryMatcher::pull() {
  if (!has_next_ && !ended_) {
    has_next_ = histories_.next(next_);
    ended_ = !has_next_;
  }
  return has_next_;
}

void HistoryMatcher::release_oldest() {
  Second& oldest = seconds_.begin()->second;
  for (size_t i = 0; i < oldest.sessions.size(); ++i)
    if (!oldest.taken[i]) history_only(oldest.sessions[i]);
  held_ -= oldest.sessions.size();
  seconds_.erase(seconds_.begin());
}

void HistoryMatcher::advance(int64_t now) {
  now = std::clamp(now, std::numeric_limits<int64_t>::min() / 2,
                   std::numeric_limits<int64_t>::max() / 2);
  while (pull() && next_.start <= now + kMatchSeconds) {
    if (held_ >= kMaxHeldHistories) release_oldest();
    int64_t start = next_.start;
    seconds_[start].add(std::move(next_));
    ++held_;
    has_next_ = false;
  }
  // No log session from now on can be one of these.
  while (!seconds_.empty() && seconds_.begin()->first < now - kMatchSeconds) release_oldest();
}

int64_t HistoryMatcher::bound(int64_t log_bound) {
  // A log session matched takes its history's start, which may lie
  // before its own.
  int64_t b = log_bound;
  if (b > std::numeric_limits<int64_t>::min() + kMatchSeconds &&
      b < std::numeric_limits<int64_t>::max())
    b -= kMatchSeconds;
  if (!seconds_.empty()) b = std::min(b, seconds_.begin()->first);
  if (pull()) b = std::min(b, next_.start);
  return b;
}

const HistorySession* HistoryMatcher::take_match(const SessionRecord& s) {
  const int64_t at = s.start.seconds();
  ftn::Address a;
  bool is_ftn = s.ftn_address && ftn::parse_address(s.address, a);
  // A history address has 16 bits a number: a larger one matches none.
  if (is_ftn && std::max({a.zone, a.net, a.node, a.point}) > 0xffff) return nullptr;
  // A log session without an FTN address matches a history one without.
  Second::Key key;
  if (is_ftn)
    key.address = uint64_t{a.zone} << 48 | uint64_t{a.net} << 32 | uint64_t{a.node} << 16 | a.point;
  int direction = (s.flags & DODOVE_SESSION_INCOMING)   ? 1
                  : (s.flags & DODOVE_SESSION_OUTGOING) ? 2
                                                        : 0;
  // The same bytes first (two sessions of one link at once: both sides
  // calling), then the nearest start, the earlier of two as near, then
  // the first in the stream; a direction told on both sides must agree.
  for (int bytes = 1; bytes >= 0; --bytes) {
    key.bytes = bytes == 1;
    key.sent = key.bytes ? static_cast<uint32_t>(s.sent) : 0;
    key.received = key.bytes ? static_cast<uint32_t>(s.received) : 0;
    for (int64_t apart = 0; apart <= kMatchSeconds; ++apart)
      for (int64_t start : {at - apart, at + apart}) {
        auto it = seconds_.find(start);
        if (it == seconds_.end()) continue;
        Second& second = it->second;
        uint32_t found = static_cast<uint32_t>(second.sessions.size());
        for (int d = 0; d <= 2; ++d) {
          if (d != 0 && direction != 0 && d != direction) continue;
          key.direction = d;
          found = std::min(found, second.first(key));
        }
        if (found < second.sessions.size()) {
          second.taken[found] = true;
          return &second.sessions[found];
        }
        if (apart == 0) break;
      }
  }
  return nullptr;
}

void HistoryMatcher::session(const SessionRecord& s) {
  advance(s.start.seconds());
  // binkd writes no history for a call that never connected.
  const HistorySession* match = s.failed_call ? nullptr : take_match(s);
  if (!match) return out_.session(s);

  const HistorySession& h = *match;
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
  out_.session(r_);
}

void HistoryMatcher::finish() {
  while (!seconds_.empty()) release_oldest();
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
  r.refused = false;  // the histories do not tell a refusal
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
