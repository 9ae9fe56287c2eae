// What both benchmark hosts (dodove_bench on Linux, dll_bench under Wine)
// share: the data file of each report export and one call of it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/library.h"

// The data files are <kind>-<N>.dat (bench_data writes them).
inline const char* kind_name(DataKind k) {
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

inline std::string data_file(DataKind k, const std::string& n) {
  return std::string(kind_name(k)) + "-" + n + ".dat";
}

// One export with its fixture's options record.
struct Export {
  const ReportExport* e;
  AnyFn fn;
  std::vector<uint8_t> options;
};

inline int32_t make_report(const Export& x, const std::string& data, const std::string& report) {
  ReportRequest req{};
  put_text(req.DataPath, data);
  put_text(req.ReportPath, report);
  std::vector<uint8_t> options = x.options;  // a report may write into it
  return x.e->call(x.fn, &req, options.empty() ? nullptr : options.data());
}

// The library set up as a host does before its first report (the set-up
// call, with no frame or template file); false when that failed.
inline bool set_up(Library& lib) {
  if (!lib.loaded()) return false;
  Exports setup(lib);
  if (!setup.complete()) return false;
  DllNfo nfo{};
  setup.ExtDLLNfo(&nfo);
  return true;
}

inline void empty_file(const std::string& path) {
  std::fclose(std::fopen(path.c_str(), "wb"));
}

// One report of the export named, into an emptied report file, by a
// process of its own (whose peak memory the benchmark takes): 0 when done.
inline int report_once(const char* library, const char* name, const char* data,
                       const char* report) {
  Library lib(library);
  for (const ReportExport& e : kReportExports)
    if (e.name == std::string(name)) {
      const ReportFixture* f = fixture_of(e.name);
      if (!f) return 1;
      Export x{&e, lib.get<AnyFn>(e.name, e.ordinal), fixture_options(*f, e.call.options_size)};
      empty_file(report);
      return x.fn && make_report(x, data, report) == DODOVE_OK ? 0 : 1;
    }
  return 1;
}
