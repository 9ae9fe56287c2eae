// The 32-bit DLL's side of the report benchmark, built with mingw-w64 and
// run under Wine (Google Benchmark has no mingw build). Loads DODove.dll as
// a host does and times its report exports on the same data files as the
// Linux benchmark, in the same way, when dodove_bench asks: one line
// "EXPORT N MIN-SECONDS" on standard input is answered by one line "time
// SECONDS", the mean time of as many reports as fill MIN-SECONDS (at least
// one), or -1 when a report failed (the library's set-up banner comes
// before the first). So the DLL is timed in the same interleaved rounds
// as the .so and the limits.
//
//   dll_bench --serve DLL               (run in the data folder)
//   dll_bench --once DLL EXPORT DATA REPORT
// The data files are <kind>-<N>.dat in the current folder; paths are kept
// relative so that the same names serve both systems.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "report_run.h"
#include "support/library.h"

namespace {

double now() {
  static const double unit = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1.0 / static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * unit;
}

// The mean time of one report over as many as fill min_time; negative when
// a report failed.
double time_report(const Export& x, const std::string& data, const std::string& report,
                   double min_time) {
  double spent = 0;
  int runs = 0;
  do {
    empty_file(report);
    const double t0 = now();
    if (make_report(x, data, report) != DODOVE_OK) return -1;
    spent += now() - t0;
    ++runs;
  } while (spent < min_time);
  return spent / runs;
}

// Answers the requests on standard input until it ends.
int serve(Library& lib) {
  std::vector<Export> exports;
  for (const ReportExport& e : kReportExports) {
    const ReportFixture* f = fixture_of(e.name);
    if (!f || (f->flags & kHostHandle)) continue;
    exports.push_back(
        {&e, lib.get<AnyFn>(e.name, e.ordinal), fixture_options(*f, e.call.options_size)});
    if (!exports.back().fn) return 1;
  }
  char line[256], name[128], n[32];
  double min_time = 0;
  while (std::fgets(line, sizeof line, stdin)) {
    double s = -1;
    if (std::sscanf(line, "%127s %31s %lf", name, n, &min_time) == 3)
      for (const Export& x : exports)
        if (std::string(x.e->name) == name)
          s = time_report(x, data_file(fixture_of(name)->kind, n), "report-win32.txt", min_time);
    std::printf("time %.6f\n", s);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--once")
    return report_once(argv[2], argv[3], argv[4], argv[5]);
  if (argc != 3 || std::string(argv[1]) != "--serve") {
    std::fprintf(stderr,
                 "usage: dll_bench --serve DLL | dll_bench --once DLL EXPORT DATA REPORT\n");
    return 2;
  }
  Library lib(argv[2]);
  if (!set_up(lib)) return 1;
  return serve(lib);
}
