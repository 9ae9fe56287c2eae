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

#include "abi/library.h"

namespace {

const char* kind_name(DataKind k) {
  switch (k) {
    case DataKind::kSessions:
      return "sessions";
    case DataKind::kNumberedSessions:
      return "numbered";
    case DataKind::kLinks:
      return "links";
    case DataKind::kTransfers:
      return "transfers";
    case DataKind::kLines:
      return "lines";
  }
  return "";
}

int32_t make_report(const ReportExport& e, AnyFn fn, const std::vector<uint8_t>& fixture,
                    const std::string& data, const std::string& report) {
  ReportRequest req{};
  put_text(req.DataPath, data);
  put_text(req.ReportPath, report);
  std::vector<uint8_t> options = fixture;  // a report may write into it
  return e.call(fn, &req, options.empty() ? nullptr : options.data());
}

void empty_file(const std::string& path) {
  std::fclose(std::fopen(path.c_str(), "wb"));
}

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
double time_report(const ReportExport& e, AnyFn fn, const std::vector<uint8_t>& fixture,
                   const std::string& data, const std::string& report) {
  constexpr double kMinTime = 0.2;
  std::vector<double> means;
  for (int rep = 0; rep < 5; ++rep) {
    double spent = 0;
    int runs = 0;
    do {
      empty_file(report);
      const double t0 = now();
      if (make_report(e, fn, fixture, data, report) != DODOVE_OK) return -1;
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
  if (argc == 6 && std::string(argv[1]) == "--once") {
    Library lib(argv[2]);
    for (const ReportExport& e : kReportExports)
      if (e.name == std::string(argv[3])) {
        const ReportFixture* f = fixture_of(e.name);
        AnyFn fn = lib.get<AnyFn>(e.name, e.ordinal);
        if (!f || !fn) return 1;
        empty_file(argv[5]);
        return make_report(e, fn, fixture_options(*f, e.call.options_size), argv[4], argv[5]) ==
                       DODOVE_OK
                   ? 0
                   : 1;
      }
    return 1;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: dll_bench DLL N... | dll_bench --once DLL EXPORT DATA REPORT\n");
    return 2;
  }
  Library lib(argv[1]);
  if (!lib.loaded()) return 1;
  Exports setup(lib);
  if (!setup.complete()) return 1;
  DllNfo nfo{};
  setup.ExtDLLNfo(&nfo);
  const std::string report = "report-win32.txt";
  int status = 0;
  for (const ReportExport& e : kReportExports) {
    const ReportFixture* f = fixture_of(e.name);
    if (!f || (f->flags & kHostHandle)) continue;
    AnyFn fn = lib.get<AnyFn>(e.name, e.ordinal);
    if (!fn) return 1;
    const std::vector<uint8_t> fixture = fixture_options(*f, e.call.options_size);
    for (int i = 2; i < argc; ++i) {
      const std::string data = std::string(kind_name(f->kind)) + "-" + argv[i] + ".dat";
      const double s = time_report(e, fn, fixture, data, report);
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
