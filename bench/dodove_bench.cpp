// Times every report export of the built library on data files of 10^4,
// 10^5 and 10^6 records, next to `wc -l` on the same files (the cost of only
// reading their lines), and measures the peak resident memory of a process
// that makes one such report. With --dll, the same reports are timed through
// the 32-bit DODove.dll under Wine by the Windows host dll_bench, beside
// them. Prints one table; it measures and asserts nothing.
//
//   dodove_bench LIBRARY DATA-DIR [N...] [--dll=DLL --dll-host=EXE]
//                [benchmark flags]
// DATA-DIR holds <kind>-<N>.dat, made by bench_data (scripts/bench.sh does
// all of it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "report_run.h"
#include "support/library.h"

extern char** environ;

namespace {

// Runs argv to its end, in the folder dir when one is given and with its
// standard output to out (nothing: this one's); its peak resident memory in
// KiB, or -1 when it failed.
long run(const std::vector<std::string>& args, const char* out = nullptr,
         const std::string& dir = {}) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  if (out) posix_spawn_file_actions_addopen(&fa, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return ru.ru_maxrss;
}

struct Row {
  std::string report;
  long n;
  double seconds = 0, wc_seconds = 0, mb = 0, dll_seconds = 0;
  long peak_kib = 0, dll_peak_kib = 0;
};

// A Linux path as Wine names it (its drive Z: is the root).
std::string wine_path(const std::string& path) {
  return path.empty() || path[0] != '/' ? path : "Z:" + path;
}

// Keeps the mean time per iteration of every run by name.
class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (median || (r.run_type == Run::RT_Iteration && !seconds.count(r.run_name.function_name)))
        seconds[r.run_name.function_name] = r.GetAdjustedRealTime() / 1000;  // in ms
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

// The command line: the library, the data folder, the sizes and the DLL's
// pair of options.
struct Args {
  std::string library, dir, dll, dll_host;
  std::vector<long> sizes;
};

// 0 when the arguments make a run; else the exit code.
int parse_args(int argc, char** argv, Args& a) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: dodove_bench LIBRARY DATA-DIR [N...] [benchmark flags]\n");
    return 2;
  }
  a.library = argv[1];
  a.dir = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--dll=", 0) == 0)
      a.dll = wine_path(arg.substr(6));
    else if (arg.rfind("--dll-host=", 0) == 0)
      a.dll_host = arg.substr(11);
    else
      a.sizes.push_back(std::atol(argv[i]));
  }
  if (a.dll.empty() != a.dll_host.empty()) {
    std::fprintf(stderr, "dodove_bench: --dll and --dll-host go together\n");
    return 2;
  }
  if (a.sizes.empty()) a.sizes = {10000, 100000, 1000000};
  return 0;
}

// Every report export that reads a data file, with its fixture's options.
bool load_exports(Library& lib, std::vector<Export>& exports) {
  for (const ReportExport& e : kReportExports) {
    const ReportFixture* f = fixture_of(e.name);
    if (!f) {
      std::fprintf(stderr, "%s: no fixture in kReportFixtures\n", e.name);
      return false;
    }
    if (f->flags & kHostHandle) continue;  // reads no data file
    exports.push_back(
        {&e, lib.get<AnyFn>(e.name, e.ordinal), fixture_options(*f, e.call.options_size)});
  }
  return true;
}

// The export's report and `wc -l` on the data file of n records, as two
// benchmarks; the row gets the file's size and the peak memory of one
// report in a process of its own (self --once), and under Wine too.
bool add_runs(const Args& a, const char* self, const Export& x, long n, Row& row) {
  if (!x.fn) {
    std::fprintf(stderr, "%s: not exported\n", x.e->name);
    return false;
  }
  const ReportFixture* f = fixture_of(x.e->name);
  const std::string file = data_file(f->kind, std::to_string(n));
  const std::string data = a.dir + "/" + file, report = a.dir + "/report.txt";
  struct stat st;
  if (::stat(data.c_str(), &st) != 0) {
    std::fprintf(stderr, "missing %s (bench_data makes it)\n", data.c_str());
    return false;
  }
  row.mb = static_cast<double>(st.st_size) / 1e6;
  const std::string name = std::string(x.e->name) + "/" + std::to_string(n);
  benchmark::RegisterBenchmark(name.c_str(),
                               [x, data, report](benchmark::State& state) {
                                 for (auto _ : state) {
                                   state.PauseTiming();
                                   empty_file(report);
                                   state.ResumeTiming();
                                   if (make_report(x, data, report) != DODOVE_OK)
                                     state.SkipWithError("report failed");
                                 }
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("wc -l/" + name).c_str(),
                               [data](benchmark::State& state) {
                                 for (auto _ : state)
                                   if (run({"wc", "-l", data}, "/dev/null") < 0)
                                     state.SkipWithError("wc -l failed");
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  empty_file(report);
  row.peak_kib = run({self, "--once", a.library, x.e->name, data, report});
  if (!a.dll.empty())
    row.dll_peak_kib = run(
        {"wine", a.dll_host, "--once", a.dll, x.e->name, file, "report-win32.txt"}, nullptr, a.dir);
  return true;
}

// The DLL's times by "export/N", all taken in one Wine process.
std::map<std::string, double> dll_times(const Args& a) {
  std::map<std::string, double> seconds;
  std::vector<std::string> args = {"wine", a.dll_host, a.dll};
  for (long n : a.sizes) args.push_back(std::to_string(n));
  const std::string times = a.dir + "/dll-times.txt";
  if (run(args, times.c_str(), a.dir) < 0) std::fprintf(stderr, "dll_bench failed\n");
  std::ifstream in(times);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, n;
    double s = 0;
    if (fields >> name >> n >> s) seconds[name + "/" + n] = s;
  }
  return seconds;
}

void print_table(bool with_dll, std::vector<Row>& rows, Collect& collect,
                 std::map<std::string, double>& dll_seconds) {
  std::printf("\n| report | N | MB | wc -l s | .so s | .so MB/s | .so / wc -l | .so peak MiB |");
  if (with_dll) std::printf(" DLL s | DLL / .so | DLL peak MiB |");
  std::printf("\n|---|---:|---:|---:|---:|---:|---:|---:|%s\n", with_dll ? "---:|---:|---:|" : "");
  for (Row& r : rows) {
    const std::string name = r.report + "/" + std::to_string(r.n);
    r.seconds = collect.seconds[name];
    r.wc_seconds = collect.seconds["wc -l/" + name];
    std::printf("| %s | %ld | %.1f | %.3f | %.3f | %.0f | %.2f | %.1f |", r.report.c_str(), r.n,
                r.mb, r.wc_seconds, r.seconds, r.seconds > 0 ? r.mb / r.seconds : 0.0,
                r.wc_seconds > 0 ? r.seconds / r.wc_seconds : 0.0, r.peak_kib / 1024.0);
    if (with_dll) {
      r.dll_seconds = dll_seconds.count(name) ? dll_seconds[name] : 0;
      std::printf(" %.3f | %.2f | %.1f |", r.dll_seconds,
                  r.seconds > 0 ? r.dll_seconds / r.seconds : 0.0, r.dll_peak_kib / 1024.0);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // One report into a report file, as a child whose memory is measured.
  if (argc == 6 && std::string(argv[1]) == "--once")
    return report_once(argv[2], argv[3], argv[4], argv[5]);
  benchmark::Initialize(&argc, argv);
  Args a;
  if (int rc = parse_args(argc, argv, a)) return rc;

  Library lib(a.library);
  if (!set_up(lib)) return 1;
  std::vector<Export> exports;
  if (!load_exports(lib, exports)) return 1;

  std::vector<Row> rows;
  for (const Export& x : exports)
    for (long n : a.sizes) {
      rows.push_back(Row{x.e->name, n});
      if (!add_runs(a, argv[0], x, n, rows.back())) return 1;
    }
  Collect collect;
  benchmark::RunSpecifiedBenchmarks(&collect);
  benchmark::Shutdown();

  std::map<std::string, double> dll_seconds;
  if (!a.dll.empty()) dll_seconds = dll_times(a);
  print_table(!a.dll.empty(), rows, collect, dll_seconds);
  return 0;
}
