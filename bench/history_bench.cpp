// A history of many sessions for the benchmark of dodove stats --db: N
// sessions spread evenly over the DAYS days up to 31 December 2026, with
// 2,000 links, kept through the same inserts as dodove keep, in one
// transaction. Prints the rate and the file's bytes per session.
//   history_bench FILE N [DAYS]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "binary_history.h"
#include "database.h"
#include "keep.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: history_bench FILE N [DAYS]\n");
    return 2;
  }
  const std::string path = argv[1];
  const int64_t n = std::atoll(argv[2]), days = argc > 3 ? std::atoll(argv[3]) : 365;
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
  const int64_t first = ftn::days_from_civil(2026, 12, 31) - days + 1;
  const auto t0 = std::chrono::steady_clock::now();
  try {
    history::Database db(path, history::Database::Mode::kWrite);
    db.begin();
    history::SessionKeeper keeper(db);
    ingest::SessionRecord r;
    r.has_done = r.ftn_address = true;
    for (int64_t i = 0; i < n; ++i) {
      const int64_t start = first * 86400 + i * days * 86400 / n;
      const int node = static_cast<int>(1 + i % 2000);
      r.pid = static_cast<uint64_t>(1000 + i % 30000);
      r.flags = DODOVE_SESSION_TCPIP | (i % 2 ? DODOVE_SESSION_INCOMING : DODOVE_SESSION_OUTGOING);
      r.address = "2:5020/" + std::to_string(node);
      r.akas = r.address + " 2:5020/" + std::to_string(node) + ".1";
      r.station = "Station number " + std::to_string(node);
      r.sysop = "Sysop " + std::to_string(node);
      r.mailer = "binkd/1.1a-115/Linux";
      r.start = ftn::local_time(start);
      r.end = ftn::local_time(start + 20 + i % 40);
      r.sent = 1000 + i % 5000;
      r.received = 2000 + i % 7000;
      r.files = {};
      r.files.add(ingest::kEchomail, ingest::kSent, r.sent);
      r.files.add(ingest::kNetmail, ingest::kReceived, r.received);
      keeper.session(r);
    }
    db.commit();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "history_bench: %s\n", e.what());
    return 1;
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const auto bytes = fs::file_size(path);
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf(
      "%lld sessions over %lld days in %.1f s (%.0f sessions/s), %llu bytes (%.0f a "
      "session), peak memory %.1f MB\n",
      static_cast<long long>(n), static_cast<long long>(days), s, n / s,
      static_cast<unsigned long long>(bytes), static_cast<double>(bytes) / n, u.ru_maxrss / 1024.0);
  return 0;
}
