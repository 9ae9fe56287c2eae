// What the parts of abi_host share: the failure count, the file helpers of
// support/files.h, and every report export with its fixture, called as a host calls it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/library.h"

namespace abi_host {

inline int failures = 0;

inline void check(bool ok, const std::string& what) {
  if (!ok) {
    ++failures;
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
  }
}

inline void set(ShortStr& s, const std::string& v) {
  s.len = static_cast<uint8_t>(v.size());
  std::memcpy(s.text, v.data(), v.size());
}

inline std::string get(const ShortStr& s) {
  return std::string(s.text, s.len);
}

using support::read_file;
using support::write_file;

// Open files and handles of this process, or -1 where it cannot be told.
long open_handles();

// On Windows the library opens its files without letting others delete
// them, so a file that can be renamed away and back is closed.
inline bool closed_by_library(const std::string& path) {
#if defined(_WIN32)
  if (!std::filesystem::exists(path)) return true;
  const std::string moved = path + ".moved";
  if (!MoveFileA(path.c_str(), moved.c_str())) return false;
  return MoveFileA(moved.c_str(), path.c_str()) != 0;
#else
  (void)path;
  return true;
#endif
}

// A report export with its fixture, resolved in one library.
struct Fixture {
  const ReportExport* e;
  const ReportFixture* f;
  AnyFn fn;
  std::string data;
  std::vector<uint8_t> options;
};

// Every report export with its fixture (data paths under golden).
inline std::vector<Fixture> fixtures(Library& lib, const std::string& golden) {
  std::vector<Fixture> all;
  for (const ReportExport& e : kReportExports) {
    const ReportFixture* f = fixture_of(e.name);
    check(f != nullptr, std::string(e.name) + ": a fixture in kReportFixtures");
    AnyFn fn = lib.get<AnyFn>(e.name, e.ordinal);
    check(fn != nullptr, std::string(e.name) + ": exported");
    if (!f || !fn) continue;
    all.push_back({&e, f, fn, golden + "/" + f->data, fixture_options(*f, e.call.options_size)});
  }
  return all;
}

// The fixture's data file, copied into dir: the checks rename it.
inline std::string copy_data(const Fixture& f, const std::string& dir) {
  std::string bytes, path = dir + "/" + f.e->name + ".dat";
  if (f.f->flags & kHostHandle) return path;  // reads none
  check(read_file(f.data, bytes), f.data + ": fixture data");
  write_file(path, bytes);
  return path;
}

inline int32_t call(const Fixture& x, const std::string& data, const std::string& report) {
  ReportRequest req{};
  set(req.DataPath, data);
  set(req.ReportPath, report);
  // A fresh copy each call: a report may write into its options record
  // (the summary tables clear their speed-line switch).
  std::vector<uint8_t> options = x.options;
  return x.e->call(x.fn, &req, options.empty() ? nullptr : options.data());
}

// Every report export on broken paths and files (faults.cpp); with a
// fault library, also on every failing call of its file layer.
void run_faults(Library& lib, Library* faulty, Exports& x, const std::string& golden,
                const std::string& work);

// Two processes appending to one report at once (race.cpp), and one of
// them.
void run_race(Library& lib, Exports& x, const std::string& library, const std::string& golden,
              const std::string& work);
void run_append(Library& lib, Exports& x, const std::string& golden, const std::string& work,
                const std::string& name, int rounds);

}  // namespace abi_host
