// Writes a realistic data file of N records for the benchmark: the demo's
// sessions over and over, each with its own times, traffic and (for links)
// address, through the data-file writers the demo uses.
//
//   bench_data sessions|numbered|links|transfers|lines N FILE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "data_files.h"
#include "demo_data.h"
#include "dodove.h"

namespace {

// The finished file doesn't depend on this value, since session() works from the record's index
// and the total alone.
constexpr int64_t kChunk = 10000;  // records written at a time: memory stays small

// Takes 0 to 99 only, as 7 to "07"; from 100 on the first character would no longer be a digit.
std::string two(int v) {
  return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
}

// "24 Dec 2026 HH:MM:SS", the second of the day given.
std::string stamp(int64_t second) {
  // An end past midnight wraps but keeps the date: second 87000 becomes 600, written 00:10:00.
  second %= 86400;
  return "24 Dec 2026 " + two(static_cast<int>(second / 3600)) + ":" +
         two(static_cast<int>(second / 60 % 60)) + ":" + two(static_cast<int>(second % 60));
}

cli::SessionData session(int64_t i, int64_t n) {
  const auto& demo = cli::demo_sessions();
  cli::SessionData s = demo[static_cast<size_t>(i) % demo.size()];
  // Starts spread evenly over one day in rising order: of 10000 records, number 5000 starts at
  // second 43200, noon. Lengths run from 5 to 1804 seconds, so the division for cps never meets a
  // zero.
  const int64_t start = i * 86400 / n, length = 5 + (i * 7919) % 1800;
  s.start = stamp(start);
  s.end = stamp(start + length);
  s.sent = static_cast<int32_t>((i * 104729) % 4000000);
  s.received = static_cast<int32_t>((i * 130363) % 3000000);
  // Bytes both ways per second, 0 for a BBS session. Record 1 has 104729 + 130363 bytes in 724
  // seconds, so 324. The sum stays below 7000000 and fits 32 bits.
  s.cps = s.flags & DODOVE_SESSION_BBS ? 0 : static_cast<int32_t>((s.sent + s.received) / length);
  return s;
}

// Writes records from up to but not including to; n is the whole run's count, which session()
// needs to place the times. main copies all of path after each call, so a write has to replace the
// previous chunk.
void write_chunk(const std::string& kind, const std::string& path, int64_t from, int64_t to,
                 int64_t n) {
  if (kind == "sessions" || kind == "numbered") {
    std::vector<cli::SessionData> v;
    for (int64_t i = from; i < to; ++i) v.push_back(session(i, n));
    kind == "sessions" ? cli::write_session_file(path, v)
                       : cli::write_numbered_session_file(path, v);
  } else if (kind == "links") {
    std::vector<cli::LinkData> v;
    for (int64_t i = from; i < to; ++i) {
      cli::SessionData s = session(i, n);
      // A new net every 1000 records keeps addresses distinct: record 12345 gets 2:5012/345.
      v.push_back({s.flags, "2:" + std::to_string(5000 + i / 1000) + "/" + std::to_string(i % 1000),
                   s.akas, s.station, s.sysop, s.mailer, s.dce, s.sent, s.received, s.cps,
                   std::to_string(1 + i % 900) + ":" + two(static_cast<int>(i % 60)), s.end,
                   static_cast<int32_t>(1 + i % 40)});
    }
    cli::write_link_file(path, v);
  } else if (kind == "transfers") {
    std::vector<cli::TransferData> v;
    for (int64_t i = from; i < to; ++i) {
      cli::TransferData t;
      t.address = "2:" + std::to_string(5000 + i / 1000) + "/" + std::to_string(i % 1000);
      // The product is taken in 64 bits and reduced before the cast, so large indexes don't
      // overflow the field.
      t.netmail_received = static_cast<int32_t>(i * 31 % 90000);
      t.netmail_sent = static_cast<int32_t>(i * 37 % 90000);
      t.echomail_received = static_cast<int32_t>(i * 41 % 900000);
      t.echomail_sent = static_cast<int32_t>(i * 43 % 900000);
      t.files_received[0] = static_cast<int32_t>(i * 47 % 4000000);
      t.files_sent[0] = static_cast<int32_t>(i * 53 % 4000000);
      t.netmail_count[0] = static_cast<int32_t>(i % 50);
      t.echomail_count[0] = static_cast<int32_t>(i % 500);
      t.files_count[0] = static_cast<int32_t>(i % 20);
      v.push_back(t);
    }
    cli::write_transfer_file(path, v);
  } else if (kind == "lines") {
    std::vector<cli::LineData> v;
    for (int64_t i = from; i < to; ++i) {
      cli::LineData l;
      l.name = "Line " + std::to_string(i + 1) + ", 33600 V.34";
      l.hours = i % 2 == 0;
      l.from = {2026, 12, 4, 24, static_cast<uint16_t>(i % 24), 0, 0, 0};
      // Eight hours after from, wrapping within the same date: record 20 runs from 20 to 4.
      l.to = {2026, 12, 4, 24, static_cast<uint16_t>((i + 8) % 24), 0, 0, 0};
      l.number = static_cast<uint16_t>(i % 65536);
      v.push_back(l);
    }
    cli::write_lines_file(path, v);
  } else {
    throw std::runtime_error("unknown kind " + kind);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_data sessions|numbered|links|transfers|lines N FILE\n");
    return 2;
  }
  const std::string kind = argv[1], path = argv[3];
  // Text that isn't a number gives 0, which leaves an empty file.
  const int64_t n = std::atoll(argv[2]);
  try {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string chunk = path + ".chunk";
    for (int64_t from = 0; from < n; from += kChunk) {
      // The last chunk may be short: 25000 records end with 20000 to 25000.
      write_chunk(kind, chunk, from, std::min(n, from + kChunk), n);
      std::ifstream in(chunk, std::ios::binary);
      // Inserting a missing or empty chunk sets out's failbit, so the check after the loop catches
      // that too.
      out << in.rdbuf();
    }
    std::remove(chunk.c_str());
    // Stream errors stick, so this one check covers every chunk as well as the final flush.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_data: %s\n", e.what());
    return 1;
  }
  return 0;
}
