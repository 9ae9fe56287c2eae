// Reading a generated binkd log into the data files: bytes of log per
// second on one core, and the peak resident memory, which must stay flat
// as the log grows (it depends on the sessions open at once and the number
// of links only). The same sessions in binkd's binary histories, alone and
// laid over the log.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "binary_history.h"
#include "ingest.h"

namespace fs = std::filesystem;

namespace {

// The first of January of the log's year, in local seconds.
const int64_t kNewYear = ftn::days_from_civil(2026, 1, 1) * 86400;

// Appends log lines to buf, stamped with the time t (seconds since the
// first of January).
struct Lines {
  std::string& buf;
  long& t;
  char line[512] = {};
  int n = 0;

  __attribute__((format(printf, 4, 5))) void add(char mark, unsigned pid, const char* fmt, ...) {
    ftn::LocalTime at = ftn::local_time(kNewYear + t);
    n = std::snprintf(line, sizeof line, "%c %02d %s %02d:%02d:%02d [%u] ", mark, at.day,
                      ftn::month_abbr(at.month), at.hour, at.minute, at.second, pid);
    va_list args;
    va_start(args, fmt);
    n += std::vsnprintf(line + n, sizeof line - static_cast<size_t>(n), fmt, args);
    va_end(args);
    line[n++] = '\n';
    buf.append(line, static_cast<size_t>(n));
  }
};

void put(std::string& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> 8 * i);
}

// binkd's history records of one session, appended as it ends.
struct Histories {
  std::string binlog, in, out;

  void add(bool outgoing, unsigned node, long start, long end, unsigned received, unsigned sent) {
    std::string r(28, '\0'), f(116, '\0');
    for (std::string* b : {&r, &f}) {
      put(*b, 0, 2, 2);
      put(*b, 2, 5000 + node / 100, 2);
      put(*b, 4, node, 2);
    }
    put(r, 8, static_cast<uint32_t>(kNewYear + start), 4);
    put(r, 12, static_cast<uint32_t>(end - start), 4);
    put(r, 16, received, 4);
    put(r, 20, sent, 4);
    r[24] = r[25] = 3;
    put(r, 26, outgoing ? 1 : 2, 2);
    binlog += r;
    f.replace(8, 7, "fidonet");
    put(f, 24, static_cast<uint32_t>(kNewYear + start), 4);
    put(f, 28, static_cast<uint32_t>(kNewYear + end), 4);
    std::snprintf(&f[32], 32, "Station number %u", node);
    put(f, 104, received, 4);
    put(f, 108, sent, 4);
    (outgoing ? out : in) += f;
  }
};

// A log of about mb megabytes: sessions with 2,000 links, four at a time
// interleaved line by line, each with its handshake, a few files each way
// and its end lines, at loglevel 4 with the echoed texts: ASCII, or with
// eight_bit stations in UTF-8 and sysops in CP866, for the converter;
// beside it the same sessions in the binlog and the FrontDoor-style
// histories.
// Each log's histories under names of their own, since the two logs hold
// different sessions.
std::string history_prefix(bool eight_bit) {
  return eight_bit ? "binkd-8bit-" : "";
}

// Four sessions, two outgoing and two incoming, interleaved line by line,
// each with its handshake, three files each way and its end lines, from the
// time t (seconds since the first of January) on; their history records
// into h.
void four_sessions(Lines& lines, Histories& h, long& t, unsigned& pid, unsigned& session,
                   bool eight_bit) {
  unsigned p[4];
  unsigned node[4];
  for (int k = 0; k < 4; ++k) {
    p[k] = pid++;
    node[k] = (session++ * 7919u) % 2000u + 1;
  }
  for (int k = 0; k < 4; ++k) {
    if (k % 2 == 0) {
      lines.add('+', p[k], "call to 2:%u/%u@fidonet", 5000 + node[k] / 100, node[k]);
      lines.add(' ', p[k], "trying f%u.n%u.z2.binkp.net [192.0.2.%u]...", node[k],
                5000 + node[k] / 100, node[k] % 250);
      lines.add('+', p[k], "outgoing session with f%u.n%u.z2.binkp.net:24554 [192.0.2.%u]", node[k],
                5000 + node[k] / 100, node[k] % 250);
    } else {
      lines.add('+', p[k], "incoming session with 198.51.100.%u", node[k] % 250);
    }
  }
  const long start = t;
  for (int k = 0; k < 4; ++k) {
    if (eight_bit) {
      lines.add('-', p[k], "SYS Узел номер %u", node[k]);
      lines.add('-', p[k], "ZYZ \x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2 %u", node[k]);
    } else {
      lines.add('-', p[k], "SYS Station number %u", node[k]);
      lines.add('-', p[k], "ZYZ Sysop %u", node[k]);
    }
    lines.add('-', p[k], "VER binkd/1.1a-115/Linux binkp/1.1");
    lines.add('+', p[k], "addr: 2:%u/%u@fidonet", 5000 + node[k] / 100, node[k]);
    lines.add('+', p[k], "addr: 2:%u/%u.1@fidonet", 5000 + node[k] / 100, node[k]);
  }
  ++t;
  for (int f = 0; f < 3; ++f)
    for (int k = 0; k < 4; ++k) {
      lines.add('+', p[k], "sending /var/spool/ftn/outb/%08x.su%d as %08x.su%d (%u)", node[k], f,
                node[k], f, 1000u + node[k]);
      lines.add('-', p[k], "receiving %08x.pkt (%u byte(s), off 0)", p[k] + f, 500u + node[k]);
      lines.add('+', p[k], "%08x.pkt -> /var/spool/ftn/inb/%08x.pkt", p[k] + f, p[k] + f);
      lines.add('+', p[k], "rcvd: %08x.pkt (%u, %u.00 CPS, 2:%u/%u@fidonet)", p[k] + f,
                500u + node[k], 500u + node[k], 5000 + node[k] / 100, node[k]);
      lines.add('+', p[k], "sent: /var/spool/ftn/outb/%08x.su%d (%u, %u.00 CPS, 2:%u/%u@fidonet)",
                node[k], f, 1000u + node[k], 1000u + node[k], 5000 + node[k] / 100, node[k]);
    }
  t += 2;
  for (int k = 0; k < 4; ++k) {
    lines.add('+', p[k], "done (%s2:%u/%u@fidonet, OK, S/R: 3/3 (%u/%u bytes))",
              k % 2 == 0 ? "to " : "from ", 5000 + node[k] / 100, node[k], 3 * (1000u + node[k]),
              3 * (500u + node[k]));
    lines.add(' ', p[k], "session closed, quitting...");
    lines.add(' ', 999, "rc(%u)=0", p[k]);
    h.add(k % 2 == 0, node[k], start, t, 3 * (500u + node[k]), 3 * (1000u + node[k]));
  }
}

std::string make_log(const fs::path& dir, long mb, bool eight_bit = false) {
  std::string path = (dir / (eight_bit ? "binkd-8bit.log" : "binkd.log")).string();
  if (fs::exists(path) && static_cast<long>(fs::file_size(path) >> 20) == mb &&
      fs::exists(dir / (history_prefix(eight_bit) + "out.his")))
    return path;
  std::ofstream out(path, std::ios::binary);
  const std::string prefix = history_prefix(eight_bit);
  std::ofstream binlog(dir / (prefix + "binkd.sts"), std::ios::binary),
      in_his(dir / (prefix + "in.his"), std::ios::binary),
      out_his(dir / (prefix + "out.his"), std::ios::binary);
  Histories h;
  std::string buf;
  const uint64_t want = static_cast<uint64_t>(mb) << 20;
  uint64_t written = 0;
  long t = 0;  // seconds since the first of January
  unsigned pid = 1000, session = 0;
  Lines lines{buf, t};
  while (written < want) {
    four_sessions(lines, h, t, pid, session, eight_bit);
    t += 40;
    if (buf.size() > (1 << 20)) {
      out << buf;
      written += buf.size();
      buf.clear();
      binlog << h.binlog;
      in_his << h.in;
      out_his << h.out;
      h = {};
    }
  }
  out << buf;
  binlog << h.binlog;
  in_his << h.in;
  out_his << h.out;
  return path;
}

long peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

enum class Input { kLog, kHistories, kBoth };

void run(benchmark::State& state, bool with_year, Input input = Input::kLog,
         bool eight_bit = false) {
  const char* env = std::getenv("DODOVE_BENCH_MB");
  long mb = env ? std::atol(env) : 1024;
  fs::path dir = fs::temp_directory_path() / "dodove-ingest-bench";
  fs::create_directories(dir);
  std::string log = make_log(dir, mb, eight_bit);
  ingest::OutputPaths out{(dir / "sessions.dat").string(), (dir / "numbered.dat").string(),
                          (dir / "links.dat").string(), (dir / "transfer.dat").string(),
                          (dir / "lines.dat").string()};
  ingest::Options o;
  o.year = with_year ? 2026 : 0;
  if (eight_bit) {
    o.codepage = ftn::CodePage::cp866;
    o.log_charset = ftn::Charset::cp866;
  }
  std::vector<std::string> logs;
  int64_t bytes = 0;
  if (input != Input::kHistories) {
    logs.push_back(log);
    bytes += static_cast<int64_t>(fs::file_size(log));
  }
  if (input != Input::kLog) {
    const std::string h = history_prefix(eight_bit);
    o.histories = {{(dir / (h + "binkd.sts")).string(), ingest::HistoryKind::kBinlog},
                   {(dir / (h + "in.his")).string(), ingest::HistoryKind::kFdIncoming},
                   {(dir / (h + "out.his")).string(), ingest::HistoryKind::kFdOutgoing}};
    for (const auto& h : o.histories) bytes += static_cast<int64_t>(fs::file_size(h.path));
  }
  ingest::Summary s;
  for (auto _ : state) s = ingest::ingest_logs(logs, o, out, [](const std::string&) {});
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.counters["sessions"] = static_cast<double>(s.sessions);
  if (input == Input::kBoth) state.counters["matched"] = static_cast<double>(s.in_both);
  state.counters["links"] = static_cast<double>(s.links);
  state.counters["peak_rss_MB"] = static_cast<double>(peak_rss_mb());
}

void BM_IngestWithYear(benchmark::State& state) {
  run(state, true);
}
void BM_IngestYearFromFileDate(benchmark::State& state) {
  run(state, false);
}
// Every station and sysop converted into code page 866.
void BM_IngestEightBitTextsInto866(benchmark::State& state) {
  run(state, true, Input::kLog, true);
}

void BM_IngestHistoriesAlone(benchmark::State& state) {
  run(state, false, Input::kHistories);
}
void BM_IngestLogWithHistories(benchmark::State& state) {
  run(state, false, Input::kBoth);
}

BENCHMARK(BM_IngestWithYear)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IngestYearFromFileDate)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IngestEightBitTextsInto866)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IngestHistoriesAlone)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IngestLogWithHistories)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// With --log DIR MB: writes the generated log of MB megabytes (and its
// histories) into DIR, prints its path and ends, for scripts/bench.sh to
// time the command on. Otherwise the benchmarks.
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--log") {
    fs::create_directories(argv[2]);
    std::printf("%s\n", make_log(argv[2], std::atol(argv[3])).c_str());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
