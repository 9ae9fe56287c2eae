// The histories' pairing and matching the plain way, a nested loop each,
// for the tests and the fuzz target to hold the indexed ones against: the
// same rules, quadratic time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dodove.h"
#include "history_fixture.h"
#include "history_match.h"

namespace ingest::plain {

inline bool same_address(const HistoryRecord& a, const HistoryRecord& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

inline bool one_session(const HistoryRecord& binlog, const HistoryRecord& fd) {
  int64_t apart = binlog.end - fd.end;
  return binlog.sent == fd.sent && binlog.received == fd.received && apart >= -1 && apart <= 1 &&
         (same_address(binlog, fd) || fd.kind == HistoryKind::kFdOutgoing);
}

// As pair_records.
inline std::vector<std::pair<uint32_t, uint32_t>> pair_records(
    const std::vector<HistoryRecord>& group) {
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  const auto n = static_cast<uint32_t>(group.size());
  std::vector<bool> used(n, false);
  for (uint32_t i = 0; i < n; ++i) {
    if (used[i]) continue;
    used[i] = true;
    const HistoryRecord& a = group[i];
    uint32_t partner = n;
    for (uint32_t j = i + 1; j < n; ++j) {
      const HistoryRecord& b = group[j];
      if (used[j] || (a.kind == HistoryKind::kBinlog) == (b.kind == HistoryKind::kBinlog)) continue;
      const HistoryRecord& bin = a.kind == HistoryKind::kBinlog ? a : b;
      const HistoryRecord& fd = a.kind == HistoryKind::kBinlog ? b : a;
      if (!one_session(bin, fd)) continue;
      if (partner == n || same_address(a, b)) partner = j;
      if (same_address(a, b)) break;
    }
    if (partner != n) used[partner] = true;
    pairs.emplace_back(i, partner);
  }
  return pairs;
}

// A log session as the matcher sees it.
struct LogSession {
  int64_t start = 0;
  bool ftn = false;  // the address is an FTN one, zone..point
  uint32_t zone = 0, net = 0, node = 0, point = 0;
  int direction = 0;  // 0 not told, 1 incoming, 2 outgoing
  uint32_t sent = 0, received = 0;
  bool failed_call = false;
};

// What HistoryMatcher hands on, as a sequence: for each log session in
// turn the index (in the stream's order) of the history session it took,
// or -1; and for each history session handed on alone, where it goes
// among them: {log index or -1, history index or -1}.
using Handed = std::vector<std::pair<int, int>>;

// The matcher's rules over whole lists: the history sessions within
// kMatchSeconds of each log session's start, of its address, of no other
// direction; the same bytes first, then the nearest start, then the first.
inline Handed match(const std::vector<LogSession>& logs,
                    const std::vector<HistorySession>& histories) {
  Handed out;
  std::deque<int> pending;
  size_t next = 0;
  auto advance = [&](int64_t now) {
    while (next < histories.size() && histories[next].start <= now + kMatchSeconds)
      pending.push_back(static_cast<int>(next++));
    while (!pending.empty() && histories[pending.front()].start < now - kMatchSeconds) {
      out.push_back({-1, pending.front()});
      pending.pop_front();
    }
  };
  for (size_t i = 0; i < logs.size(); ++i) {
    const LogSession& s = logs[i];
    advance(s.start);
    if (s.failed_call) {
      out.push_back({static_cast<int>(i), -1});
      continue;
    }
    auto best = pending.end();
    int64_t best_score = INT64_MAX;
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      const HistorySession& h = histories[*it];
      int64_t apart = h.start > s.start ? h.start - s.start : s.start - h.start;
      if (apart > kMatchSeconds) continue;
      if (s.ftn ? !(h.zone == s.zone && h.net == s.net && h.node == s.node && h.point == s.point)
                : h.has_address())
        continue;
      if (h.direction != 0 && s.direction != 0 && h.direction != s.direction) continue;
      bool bytes = s.sent == h.sent && s.received == h.received;
      int64_t score = (bytes ? 0 : 1000) + apart;
      if (score < best_score) {
        best_score = score;
        best = it;
      }
    }
    if (best == pending.end()) {
      out.push_back({static_cast<int>(i), -1});
      continue;
    }
    out.push_back({static_cast<int>(i), *best});
    pending.erase(best);
  }
  for (int h : pending) out.push_back({-1, h});
  for (; next < histories.size(); ++next) out.push_back({-1, static_cast<int>(next)});
  return out;
}

// A case for the matcher, from any bytes: history records for a binlog, an
// fdinhist and an fdouthist file, of four addresses (none among them), all
// starting within sixteen seconds, and log sessions around them; every
// record's end differs from every other's, so each session the stream
// gives is told by its end.
struct MatchCase {
  std::string binlog, in, out;
  std::vector<LogSession> logs;
};

inline MatchCase match_case(std::string_view bytes) {
  static const Address4 kAddresses[4] = {{}, {2, 1, 1, 0}, {2, 1, 2, 0}, {2, 1, 2, 1}};
  const uint32_t t = local_seconds(2026, 1, 1, 0, 0, 0);
  MatchCase c;
  size_t at = 0;
  auto take = [&]() -> unsigned {
    return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : 0;
  };
  // The first byte: how many history sessions, the rest log sessions.
  const unsigned sessions = take() % 64;
  for (unsigned k = 0; k < sessions && at < bytes.size(); ++k) {
    unsigned what = take(), where = take(), traffic = take();
    Address4 a = kAddresses[where & 3];
    uint32_t start = t + (where >> 2 & 15), end = t + 1000 + 10 * k;
    uint32_t sent = traffic & 3, received = traffic >> 2 & 3;
    if (what & 1) {
      int status = a.zone == 0      ? ((traffic & 16) ? kFailed : kNoAddress)
                   : (traffic & 16) ? kFailed
                   : (traffic & 32) ? kIncomingOk
                                    : kOutgoingOk;
      c.binlog += binlog_record(a, start, end - start, received, sent, status);
    }
    if (what & 2) {
      // A FrontDoor record always has an address: the one of the session,
      // or (a call whose remote presented another first) the next.
      Address4 fa = kAddresses[((where & 3) + ((what & 8) ? 1 : 0)) % 4];
      if (fa.zone == 0) fa = kAddresses[1];
      // A second from the binlog's end, so that both ends stay unique.
      uint32_t fd_end = end + ((what & 1) ? 1 : 0);
      std::string station = "S";
      station += std::to_string(k);
      (what & 4 ? c.out : c.in) +=
          fd_record(fa, "fidonet", start, fd_end, station, "L", received, sent);
    }
  }
  while (at + 2 <= bytes.size()) {
    unsigned where = take(), how = take();
    LogSession s;
    s.start = t - 6 + (where >> 2 & 31);
    Address4 a = kAddresses[where & 3];
    s.ftn = a.zone != 0 || (how & 64);  // 0:0/0 is an FTN address too
    s.zone = a.zone;
    s.net = a.net;
    s.node = a.node;
    s.point = a.point;
    s.direction = static_cast<int>(how % 3);
    s.sent = how >> 2 & 3;
    s.received = how >> 4 & 1;
    s.failed_call = (how & 128) != 0;
    c.logs.push_back(s);
  }
  std::stable_sort(c.logs.begin(), c.logs.end(),
                   [](const LogSession& a, const LogSession& b) { return a.start < b.start; });
  return c;
}

// Hands what HistoryMatcher hands on as Handed: a log session is told by
// its AKAs ("L" and its index), a history session by its end.
class Recorder : public SessionSink {
 public:
  explicit Recorder(const std::vector<HistorySession>& stream) {
    for (size_t i = 0; i < stream.size(); ++i) by_end_[stream[i].end] = static_cast<int>(i);
  }
  void session(const SessionRecord& s) override {
    int log = s.sources & kFromLog ? std::stoi(s.akas.substr(1)) : -1;
    int history = -1;
    if (s.sources & kFromHistory) {
      auto it = by_end_.find(s.end.seconds());
      history = it == by_end_.end() ? -2 : it->second;
    }
    handed.push_back({log, history});
  }
  Handed handed;

 private:
  std::map<int64_t, int> by_end_;
};

// The sessions of the case's files, as the stream gives them.
inline std::vector<HistorySession> stream_of(const std::vector<HistoryFile>& files) {
  HistoryStream stream(files, [](const std::string&) {});
  std::vector<HistorySession> out;
  for (HistorySession h; stream.next(h);) out.push_back(h);
  return out;
}

// What HistoryMatcher hands on for the case, whose files are written.
inline Handed run_matcher(const MatchCase& c, const std::vector<HistoryFile>& files,
                          const std::vector<HistorySession>& stream) {
  HistoryStream histories(files, [](const std::string&) {});
  Recorder recorder(stream);
  HistoryMatcher matcher(histories, false, recorder);
  for (size_t i = 0; i < c.logs.size(); ++i) {
    const LogSession& l = c.logs[i];
    SessionRecord r;
    r.failed_call = l.failed_call;
    r.has_done = true;
    r.ftn_address = l.ftn;
    char text[64];
    if (!l.ftn)
      std::snprintf(text, sizeof text, "192.0.2.7");
    else if (l.point != 0)
      std::snprintf(text, sizeof text, "%u:%u/%u.%u", l.zone, l.net, l.node, l.point);
    else
      std::snprintf(text, sizeof text, "%u:%u/%u", l.zone, l.net, l.node);
    r.address.assign(text);
    int n = std::snprintf(text, sizeof text, "L%zu", i);
    r.akas.assign(text, static_cast<size_t>(n));
    r.flags = DODOVE_SESSION_TCPIP | (l.direction == 1   ? DODOVE_SESSION_INCOMING
                                      : l.direction == 2 ? DODOVE_SESSION_OUTGOING
                                                         : 0);
    r.start = r.end = ftn::local_time(l.start);
    r.sent = l.sent;
    r.received = l.received;
    matcher.session(r);
  }
  matcher.finish();
  return recorder.handed;
}

}  // namespace ingest::plain
