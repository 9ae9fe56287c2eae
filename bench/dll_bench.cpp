// The 32-bit DLL's side of the report benchmark, built with mingw-w64 and
// run under Wine (Google Benchmark has no mingw build). Loads DODove.dll as
// a host does and times every report export on the same data files as the
// Linux benchmark, in the same way: five repetitions, each as many runs as
// fill 0.2 s (at least one), the median of their mean times. Prints one
// line "EXPORT N SECONDS" per file; dodove_bench reads them into its table.
//
//   dll_bench DLL N...                  (run in the data folder)
//   dll_bench --once DLL EXPORT DATA REPORT
// The data files are <kind>-<N>.dat in the current folder; paths are kept
// relative so that the same names serve both systems.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/library.h"
#include "report_run.h"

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

// The median over five repetitions of the mean time of one report; a
// negative value when a report failed.
double time_report(const Export& x, const std::string& data, const std::string& report) {
  constexpr double kMinTime = 0.2;
  std::vector<double> means;
  for (int rep = 0; rep < 5; ++rep) {
    double spent = 0;
    int runs = 0;
    do {
      empty_file(report);
      const double t0 = now();
      if (make_report(x, data, report) != DODOVE_OK) return -1;
      spent += now() - t0;
      ++runs;
    } while (spent < kMinTime);
    means.push_back(spent / runs);
  }
  std::sort(means.begin(), means.end());
  return means[means.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--once")
    return report_once(argv[2], argv[3], argv[4], argv[5]);
  if (argc < 3) {
    std::fprintf(stderr, "usage: dll_bench DLL N... | dll_bench --once DLL EXPORT DATA REPORT\n");
    return 2;
  }
  Library lib(argv[1]);
  if (!set_up(lib)) return 1;
  const std::string report = "report-win32.txt";
  int status = 0;
  for (const ReportExport& e : kReportExports) {
    const ReportFixture* f = fixture_of(e.name);
    if (!f || (f->flags & kHostHandle)) continue;
    Export x{&e, lib.get<AnyFn>(e.name, e.ordinal), fixture_options(*f, e.call.options_size)};
    if (!x.fn) return 1;
    for (int i = 2; i < argc; ++i) {
      const std::string data = data_file(f->kind, argv[i]);
      const double s = time_report(x, data, report);
      if (s < 0) {
        std::fprintf(stderr, "%s on %s failed\n", e.name, data.c_str());
        status = 1;
        continue;
      }
      std::printf("%s %s %.6f\n", e.name, argv[i], s);
      std::fflush(stdout);
    }
  }
  return status;
}
