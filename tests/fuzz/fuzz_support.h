// What the fuzz targets share: a scratch folder of their own for the files
// they hand the library, and a check that ends the run with a message
// (libFuzzer keeps the input that led there).
//
// Each target defines LLVMFuzzerTestOneInput; it is linked either with
// libFuzzer (the fuzz build) or with replay_main.cpp, which feeds it the
// files of its corpus (every other build, a CTest test).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "host/frame_chars.h"
#include "report/report_call.h"
#include "support/files.h"
#include "tables/detail_table.h"
#include "text/short_str.h"

namespace fuzz {

namespace fs = std::filesystem;

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

inline void require(bool ok, const char* what) {
  if (!ok) fail(what);
}

// The default frame glyphs, which every report target draws with.
inline const dodove::FrameSet& frames() {
  static const dodove::FrameSet f = dodove::default_frames();
  return f;
}

// Every column of a detail table off: the one-character frame lines, BBS
// rows skipped.
inline dodove::DetailOptions bare_detail() {
  dodove::DetailOptions o;
  o.address = o.send = o.receive = o.all = o.cps = o.dce = false;
  o.in = o.on_line = o.out = o.status = o.bbs_rows = false;
  return o;
}

// The value of an environment variable, or fallback when it is unset.
inline std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

using support::read_file;
using support::write_file;

// A fresh folder under the system's temporary folder, removed at exit.
class Scratch : public support::TempFolder {
 public:
  Scratch() : TempFolder("dodove-fuzz") {}
  // The file's path as the library takes it.
  dodove::ShortStr file(const std::string& name, std::string_view bytes) const {
    require(write_file(path(name), bytes), "scratch file written");
    return dodove::ShortStr(path(name).string());
  }
};

// The one scratch folder of this process.
inline Scratch& scratch() {
  static Scratch s;
  return s;
}

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
inline bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      auto t = static_cast<unsigned char>(s[i + k]);
      if ((t >> 6) != 2) return false;
      c = (c << 6) | (t & 0x3F);
    }
    constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// One call of a report's core on a request. A target that takes a kind of
// data file runs a table of these: every report that reads that kind, with
// the switches that reach all of its code.
struct CoreRun {
  int32_t (*call)(const dodove::ReportRequestValues& req);
  // A data file the report may refuse as a whole (96), such as a binary
  // file that ends inside a record; any other data file gives 21.
  bool may_refuse_data = false;
};

// Hands bytes to every run as its data file, each run appending to an empty
// report file: the run must succeed (or refuse the data where it may) and
// leave a report of whole lines.
inline void run_on_data_file(std::string_view bytes, std::span<const CoreRun> runs) {
  dodove::ReportRequestValues req;
  req.data_path = scratch().file("data", bytes);
  for (const CoreRun& run : runs) {
    req.report_path = scratch().file("report", "");
    int32_t rc = run.call(req);
    if (rc == dodove::kResultNoData && run.may_refuse_data) continue;
    require(rc == dodove::kResultOk, "the report is written");
    std::string out = read_file(scratch().path("report"));
    require(out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0,
            "the report ends with a line end");
  }
}

}  // namespace fuzz
