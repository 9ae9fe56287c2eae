// Any bytes as binkd's binary histories (ingest/, the command's readers and
// matcher), three ways:
//   - as a binlog, an fdinhist and an fdouthist at once, through the
//     history stream: its sessions come in the order of their starts, none
//     ends before it starts, and there are no more of them than records;
//   - as a case for the matcher (plain::match_case: histories and log
//     sessions crowded into a few seconds of few addresses): it hands on
//     what the plain scan hands on;
//   - as records of one second: pair_records pairs them as the nested
//     loop does.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "ingest/plain_history.h"

namespace {

void stream_of_any_bytes(std::string_view bytes) {
  const fuzz::Scratch& s = fuzz::scratch();
  std::vector<ingest::HistoryFile> files = {
      {s.path("raw.sts").string(), ingest::HistoryKind::kBinlog},
      {s.path("raw-in.his").string(), ingest::HistoryKind::kFdIncoming},
      {s.path("raw-out.his").string(), ingest::HistoryKind::kFdOutgoing}};
  for (const auto& f : files) s.file(fuzz::fs::path(f.path).filename().string(), bytes);
  ingest::HistoryStream stream(files, [](const std::string&) {});
  const size_t records =
      bytes.size() / ingest::kBinlogRecordSize + 2 * (bytes.size() / ingest::kFdRecordSize);
  size_t n = 0;
  int64_t last = INT64_MIN;
  for (ingest::HistorySession h; stream.next(h); ++n) {
    fuzz::require(h.end >= h.start, "a session ends when or after it starts");
    fuzz::require(h.start >= last, "the sessions come in the order of their starts");
    last = h.start;
  }
  fuzz::require(n + static_cast<size_t>(stream.records_not_understood()) <= records,
                "no more sessions than records");
}

void matcher_against_the_plain_scan(std::string_view bytes) {
  const fuzz::Scratch& s = fuzz::scratch();
  ingest::plain::MatchCase c = ingest::plain::match_case(bytes);
  s.file("case.sts", c.binlog);
  s.file("case-in.his", c.in);
  s.file("case-out.his", c.out);
  std::vector<ingest::HistoryFile> files = {
      {s.path("case.sts").string(), ingest::HistoryKind::kBinlog},
      {s.path("case-in.his").string(), ingest::HistoryKind::kFdIncoming},
      {s.path("case-out.his").string(), ingest::HistoryKind::kFdOutgoing}};
  std::vector<ingest::HistorySession> stream = ingest::plain::stream_of(files);
  fuzz::require(
      ingest::plain::run_matcher(c, files, stream) == ingest::plain::match(c.logs, stream),
      "the matcher hands on what the plain scan does");
}

void pairs_against_the_nested_loop(std::string_view bytes) {
  static const ingest::HistoryKind kKinds[] = {ingest::HistoryKind::kBinlog,
                                               ingest::HistoryKind::kFdIncoming,
                                               ingest::HistoryKind::kFdOutgoing};
  // The nested loop is quadratic: a few thousand records are plenty.
  std::vector<ingest::HistoryRecord> group;
  for (size_t at = 0; at + 3 <= bytes.size() && group.size() < 1000; at += 3) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    ingest::HistoryRecord r;
    r.kind = kKinds[b(0) % 3];
    r.node = static_cast<uint16_t>(b(0) >> 2 & 3);
    r.point = static_cast<uint16_t>(b(0) >> 4 & 1);
    r.sent = b(1) & 3;
    r.received = b(1) >> 2 & 1;
    r.end = 100 + b(2) % 5;
    group.push_back(r);
  }
  std::vector<std::pair<uint32_t, uint32_t>> got;
  ingest::pair_records(group, got);
  fuzz::require(got == ingest::plain::pair_records(group), "the pairs are the nested loop's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes = fuzz::as_text(data, size);
  stream_of_any_bytes(bytes);
  matcher_against_the_plain_scan(bytes);
  pairs_against_the_nested_loop(bytes);
  return 0;
}
