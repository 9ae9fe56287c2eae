// Times every report export of the built library on data files of 10^4,
// 10^5 and 10^6 records beside the limit of reading its data and writing its
// report: `cat` of the data file plus the write of a file the size of the
// report in 64 KiB blocks (`dd bs=64K`, as the library writes), and beside
// `wc -l` of the data file. With --dll the same reports run through the
// 32-bit DODove.dll under Wine, in dll_bench, a process of its own that is
// asked for each figure in turn. Every figure is taken in the same
// interleaved rounds (each round takes each figure of each report once, in
// an order turned by one each round); the table gives their medians, and
// the peak resident memory of a process that makes one report. It measures
// and asserts nothing.
//
//   dodove_bench LIBRARY DATA-DIR [N...] [--dll=DLL --dll-host=EXE]
//                [--rounds=R] [--min-time=SECONDS] [--only=EXPORT,...]
// DATA-DIR holds <kind>-<N>.dat, made by bench_data (scripts/bench.sh does
// all of it). R is 5 by default; each figure is the mean of as many runs as
// fill SECONDS (0.2 by default), at least one.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "report_run.h"
#include "rounds.h"
#include "support/library.h"

namespace {

// The command line.
struct Args {
  std::string library, dir, dll, dll_host;
  std::vector<long> sizes;
  int rounds = 5;
  double min_time = 0.2;
  std::string only;  // ",NAME,NAME,": those exports alone
};

// A Linux path as Wine names it (its drive Z: is the root).
std::string wine_path(const std::string& path) {
  return path.empty() || path[0] != '/' ? path : "Z:" + path;
}

// 0 when the arguments make a run; else the exit code.
int parse_args(int argc, char** argv, Args& a) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: dodove_bench LIBRARY DATA-DIR [N...] [--dll=DLL --dll-host=EXE]"
                 " [--rounds=R] [--min-time=SECONDS]\n");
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
    else if (arg.rfind("--rounds=", 0) == 0)
      a.rounds = std::max(1, std::atoi(arg.c_str() + 9));
    else if (arg.rfind("--min-time=", 0) == 0)
      a.min_time = std::atof(arg.c_str() + 11);
    else if (arg.rfind("--only=", 0) == 0)
      a.only = "," + arg.substr(7) + ",";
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

long file_size(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The DLL's host under Wine, answering one request a line.
class DllHost {
 public:
  bool start(const Args& a) {
    int to[2], from[2];
    if (pipe(to) != 0 || pipe(from) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, a.dir.c_str());
    posix_spawn_file_actions_adddup2(&fa, to[0], 0);
    posix_spawn_file_actions_adddup2(&fa, from[1], 1);
    posix_spawn_file_actions_addclose(&fa, to[1]);
    posix_spawn_file_actions_addclose(&fa, from[0]);
    std::vector<std::string> args = {"wine", a.dll_host, "--serve", a.dll};
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, "wine", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(to[0]);
    close(from[1]);
    if (rc != 0) return false;
    in_ = fdopen(to[1], "w");
    out_ = fdopen(from[0], "r");
    return in_ && out_;
  }
  // The DLL's mean time for the export on the file of n records; negative
  // when it failed.
  double time(const char* name, long n, double min_time) {
    std::fprintf(in_, "%s %ld %.3f\n", name, n, min_time);
    std::fflush(in_);
    // Lines before the answer are the library's set-up banner.
    char line[256];
    while (std::fgets(line, sizeof line, out_))
      if (std::strncmp(line, "time ", 5) == 0) return std::atof(line + 5);
    return -1;
  }
  ~DllHost() {
    if (in_) std::fclose(in_);
    if (out_) std::fclose(out_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

// One report on one size, with its figures of every round.
struct Case {
  Export x{};
  long n = 0;
  std::string file, data, report;
  bool two_pass = false;
  long data_bytes = 0, report_bytes = 0;
  long peak_kib = 0, dll_peak_kib = 0;
  std::vector<double> so, wc, cat, write, dll;
};

// The reports that read their data file twice.
bool reads_twice(const char* name) {
  return std::strcmp(name, "MakeLinkTable") == 0 || std::strcmp(name, "MakeLinkHistogram") == 0;
}

// The cases of every report export that reads a data file, their sizes and
// the peak memory of one report in a process of its own (self --once), and
// under Wine too.
bool make_cases(const Args& a, Library& lib, const char* self, std::vector<Case>& cases) {
  for (const ReportExport& e : kReportExports) {
    const ReportFixture* f = fixture_of(e.name);
    if (!f) {
      std::fprintf(stderr, "%s: no fixture in kReportFixtures\n", e.name);
      return false;
    }
    if (f->flags & kHostHandle) continue;  // reads no data file
    if (!a.only.empty() && a.only.find("," + std::string(e.name) + ",") == std::string::npos)
      continue;
    const Export x{&e, lib.get<AnyFn>(e.name, e.ordinal), fixture_options(*f, e.call.options_size)};
    if (!x.fn) return false;
    for (long n : a.sizes) {
      Case c;
      c.x = x;
      c.n = n;
      c.file = data_file(f->kind, std::to_string(n));
      c.data = a.dir + "/" + c.file;
      c.report = a.dir + "/report.txt";
      c.two_pass = reads_twice(e.name);
      c.data_bytes = file_size(c.data);
      if (c.data_bytes < 0) {
        std::fprintf(stderr, "missing %s (bench_data makes it)\n", c.data.c_str());
        return false;
      }
      empty_file(c.report);
      if (make_report(x, c.data, c.report) != DODOVE_OK) {
        std::fprintf(stderr, "%s on %s failed\n", e.name, c.data.c_str());
        return false;
      }
      c.report_bytes = file_size(c.report);
      c.peak_kib = bench::run({{self, "--once", a.library, e.name, c.data, c.report}}).peak_kib;
      if (!a.dll.empty())
        c.dll_peak_kib =
            bench::run({{"wine", a.dll_host, "--once", a.dll, e.name, c.file, "report-win32.txt"},
                        "",
                        "",
                        a.dir})
                .peak_kib;
      cases.push_back(std::move(c));
    }
  }
  return true;
}

// One round: each figure of each case once, the steps in an order turned
// by the round's number. False when something failed.
bool round(const Args& a, int number, std::vector<Case>& cases, DllHost* dll) {
  const std::string written = a.dir + "/limit-write.out";
  for (Case& c : cases) {
    auto step = [&](int which) {
      auto program = [&](const bench::Command& cmd) {
        return bench::mean_time(
            a.min_time, [&] { return bench::run(cmd).ok; }, [] {});
      };
      switch (which) {
        case 0:
          c.so.push_back(bench::mean_time(
              a.min_time, [&] { return make_report(c.x, c.data, c.report) == DODOVE_OK; },
              [&] { empty_file(c.report); }));
          return c.so.back() >= 0;
        case 1:
          c.wc.push_back(program({{"wc", "-l", c.data}, "/dev/null"}));
          return c.wc.back() >= 0;
        case 2:
          c.cat.push_back(program({{"cat", c.data}, "/dev/null"}));
          return c.cat.back() >= 0;
        case 3:
          c.write.push_back(program(
              {{"dd", "if=/dev/zero", "of=" + written, "bs=64K",
                "count=" + std::to_string(c.report_bytes), "iflag=count_bytes", "status=none"}}));
          return c.write.back() >= 0;
        default:
          if (!dll) return true;
          c.dll.push_back(dll->time(c.x.e->name, c.n, a.min_time));
          return c.dll.back() >= 0;
      }
    };
    for (int k = 0; k < 5; ++k)
      if (!step((k + number) % 5)) {
        std::fprintf(stderr, "%s/%ld: step %d failed\n", c.x.e->name, c.n, (k + number) % 5);
        return false;
      }
  }
  return true;
}

// The medians of the per-round quotients a[i] / b[i], and their range.
struct Ratio {
  double median = 0, low = 0, high = 0;
};
Ratio ratio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> q;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (b[i] > 0) q.push_back(a[i] / b[i]);
  if (q.empty()) return {};
  return {bench::median(q), *std::min_element(q.begin(), q.end()),
          *std::max_element(q.begin(), q.end())};
}

void print_table(const std::vector<Case>& cases, bool with_dll) {
  std::printf(
      "\n| report | N | data MB | report MB | wc -l s | cat s | write s | limit s | .so s "
      "| .so / limit | rounds | target |");
  if (with_dll) std::printf(" DLL s | DLL / .so | rounds |");
  std::printf(" .so peak MiB |%s\n", with_dll ? " DLL peak MiB |" : "");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|%s---:|%s\n",
              with_dll ? "---:|---:|---:|" : "", with_dll ? "---:|" : "");
  for (const Case& c : cases) {
    std::vector<double> limit;
    for (size_t i = 0; i < c.cat.size() && i < c.write.size(); ++i)
      limit.push_back(c.cat[i] + c.write[i]);
    const Ratio so = ratio(c.so, limit);
    std::printf(
        "| %s | %ld | %.1f | %.1f | %.3f | %.3f | %.3f | %.3f | %.3f | %.2f | %.2f-%.2f "
        "| %.1f |",
        c.x.e->name, c.n, c.data_bytes / 1e6, c.report_bytes / 1e6, bench::median(c.wc),
        bench::median(c.cat), bench::median(c.write), bench::median(limit), bench::median(c.so),
        so.median, so.low, so.high, c.two_pass ? 3.0 : 2.0);
    if (with_dll) {
      const Ratio dll = ratio(c.dll, c.so);
      std::printf(" %.3f | %.2f | %.2f-%.2f |", bench::median(c.dll), dll.median, dll.low,
                  dll.high);
    }
    std::printf(" %.1f |", c.peak_kib / 1024.0);
    if (with_dll) std::printf(" %.1f |", c.dll_peak_kib / 1024.0);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // One report into a report file, as a child whose memory is measured.
  if (argc == 6 && std::string(argv[1]) == "--once")
    return report_once(argv[2], argv[3], argv[4], argv[5]);
  Args a;
  if (int rc = parse_args(argc, argv, a)) return rc;

  Library lib(a.library);
  if (!set_up(lib)) return 1;
  std::vector<Case> cases;
  if (!make_cases(a, lib, argv[0], cases)) return 1;
  DllHost dll;
  if (!a.dll.empty() && !dll.start(a)) {
    std::fprintf(stderr, "dodove_bench: cannot start %s\n", a.dll_host.c_str());
    return 1;
  }
  for (int r = 0; r < a.rounds; ++r) {
    std::fprintf(stderr, "round %d of %d\n", r + 1, a.rounds);
    if (!round(a, r, cases, a.dll.empty() ? nullptr : &dll)) return 1;
  }
  print_table(cases, !a.dll.empty());
  return 0;
}
