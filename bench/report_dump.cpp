// Writes what every report export of one build of the library makes of
// many data files, so that two builds (a change and the commit before it)
// can be compared byte for byte: scripts/report-diff.sh runs it for both
// builds, on Linux and under Wine, and compares the folders.
//
//   report_dump --data DIR SEED COUNT     writes COUNT random data files
//   report_dump LIBRARY OUT-DIR DATA...   one file per call into OUT-DIR
//
// The random files (every tenth one several of the reader's buffers long)
// are records of one field per line whose fields are
// mostly well formed and often not (empty, signed, huge, hexadecimal,
// clock texts with parts out of range or missing, stray bytes, an
// end-of-file mark), and every export reads every file, whatever kind of
// record it holds. Each call gets one of several options records (the
// fixture's, every switch on, random switches) and one of the host kinds.
// Each output file holds the call's result, a newline and the report.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "report_run.h"
#include "support/library.h"

namespace {

using Rng = std::mt19937;

// Joins texts; appending, not operator+, which gcc 12 warns about in error.
std::string cat(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) s.append(p);
  return s;
}

int pick(Rng& rng, int n) {
  return static_cast<int>(rng() % static_cast<unsigned>(n));
}

// Some of the status bits of a session.
int32_t flags(Rng& rng) {
  int32_t f = 0;
  for (int32_t bit : {DODOVE_SESSION_ABORTED, DODOVE_SESSION_INCOMING, DODOVE_SESSION_BBS,
                      DODOVE_SESSION_OUTGOING, DODOVE_SESSION_RESTRICTED, DODOVE_SESSION_TCPIP})
    if (pick(rng, 3) == 0) f |= bit;
  return f;
}

std::string two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// A clock part: 0 to 59 mostly, else out of range, signed or not a number.
std::string part(Rng& rng) {
  switch (pick(rng, 12)) {
    case 0:
      return two(60 + pick(rng, 40));
    case 1:
      return std::to_string(-pick(rng, 70));
    case 2:
      return std::to_string(pick(rng, 10));
    case 3:
      return "";
    case 4:
      return cat({std::string(1, static_cast<char>('0' + pick(rng, 10))), "x"});
    case 5:
      return std::to_string(100 + pick(rng, 100000));
    default:
      return two(pick(rng, 24 + 36 * pick(rng, 2)));
  }
}

std::string stamp(Rng& rng) {
  switch (pick(rng, 16)) {
    case 0:
      return cat({part(rng), ":", part(rng)});
    case 1:
      return cat({"24 Dec 2026 ", part(rng)});
    case 2:
      return "";
    case 3:
      return cat({"24 Dec 2026 ", part(rng), part(rng)});
    default:
      return cat({"24 Dec 2026 ", part(rng), ":", part(rng), ":", two(pick(rng, 60))});
  }
}

std::string number(Rng& rng) {
  switch (pick(rng, 14)) {
    case 0:
      return std::to_string(-pick(rng, 100000));
    case 1:
      return std::to_string(2147483647 - pick(rng, 3));
    case 2:
      return "-2147483648";
    case 3:
      return "99999999999";
    case 4:
      return cat({"$", std::to_string(pick(rng, 100000))});
    case 5:
      return cat({" ", std::to_string(pick(rng, 1000))});
    case 6:
      return "12ab";
    case 7:
      return "";
    case 8: {
      // Near the unit changes and rounding ties of the byte column.
      static const int kEdges[] = {1000, 1001, 1023, 1024, 1025, 511487, 1024000, 1025024, 1048576};
      return std::to_string(kEdges[pick(rng, static_cast<int>(std::size(kEdges)))] + pick(rng, 5) -
                            2);
    }
    default:
      return std::to_string(pick(rng, 1 << (4 * (1 + pick(rng, 7)))));
  }
}

std::string text(Rng& rng) {
  std::string s;
  const int n = pick(rng, 4) == 0 ? pick(rng, 300) : pick(rng, 24);
  for (int i = 0; i < n; ++i) {
    const int c = pick(rng, 20) == 0 ? 1 + pick(rng, 255) : ' ' + pick(rng, 95);
    s.push_back(static_cast<char>(c == '\r' || c == 26 ? ' ' : c));
  }
  return s;
}

// A well-formed value for line `line` of a session or link record.
std::string clean_value(Rng& rng, int line) {
  switch (line) {
    case 0:
      return std::to_string(flags(rng));
    case 1:
      return cat({"2:", std::to_string(pick(rng, 6000)), "/", std::to_string(pick(rng, 300))});
    case 10:
    case 11:
      return cat({"24 Dec 2026 ", two(pick(rng, 24)), ":", two(pick(rng, 60)), ":00"});
    case 12:
      return std::to_string(pick(rng, 2000));
    default:
      if (line < 7) return text(rng).substr(0, 20);
      return std::to_string(pick(rng, 1 << (4 * (1 + pick(rng, 7)))));
  }
}

// COUNT records of 17 lines, each line a number, a stamp, a MM:SS total,
// a flag word or a text, in the order of the session records mostly; in a
// clean file nearly every value is well formed.
void write_random_file(const std::string& path, Rng& rng, int records, bool clean) {
  std::string out;
  for (int r = 0; r < records; ++r) {
    for (int line = 0; line < 17; ++line) {
      std::string v;
      int kind = pick(rng, 10) == 0 ? pick(rng, 5) : line;
      if (clean && pick(rng, 30) != 0) {
        kind = -1;
        v = clean_value(rng, line);
      }
      switch (kind) {
        case -1:
          break;
        case 0:
          v = std::to_string(flags(rng));
          break;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
          v = text(rng);
          break;
        case 10:
        case 11:
          v = stamp(rng);
          break;
        default:
          v = pick(rng, 3) == 0 ? cat({part(rng), ":", part(rng)}) : number(rng);
      }
      out += v;
      out += !clean && pick(rng, 50) == 0 ? "\n" : "\r\n";
    }
  }
  if (!clean && pick(rng, 8) == 0)
    out.insert(static_cast<size_t>(pick(rng, static_cast<int>(out.size()) + 1)), 1, '\x1a');
  std::ofstream(path, std::ios::binary) << out;
}

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The options record of the export's variant v.
std::vector<uint8_t> options_of(const ReportExport& e, const ReportFixture& f, int v, Rng& rng) {
  std::vector<uint8_t> o = fixture_options(f, e.call.options_size);
  if (o.empty() || v == 0) return o;
  if (std::string(e.name) == "MakeBusyHistogram") {
    const int32_t hours[2] = {pick(rng, 24), v == 1 ? 24 : 1 + pick(rng, 48)};
    std::memcpy(o.data(), hours, sizeof hours);
    return o;
  }
  // The switch bytes (the summary's come before its hour texts).
  const size_t switches = std::min<size_t>(o.size(), 16);
  for (size_t i = 0; i < switches; ++i) o[i] = v == 1 ? 1 : static_cast<uint8_t>(pick(rng, 2));
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--data") {
    Rng rng(static_cast<unsigned>(std::atoi(argv[3])));
    for (int i = 0, n = std::atoi(argv[4]); i < n; ++i)
      // Every tenth file runs over several of the reader's buffers.
      write_random_file(std::string(argv[2]) + "/random-" + std::to_string(i) + ".dat", rng,
                        i % 10 == 9 ? 2000 + pick(rng, 3000) : 1 + pick(rng, 40), i % 2 == 0);
    return 0;
  }
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: report_dump --data DIR SEED COUNT | report_dump LIBRARY OUT DATA...\n");
    return 2;
  }
  Library lib(argv[1]);
  if (!set_up(lib)) return 1;
  const std::string out_dir = argv[2];
  const std::string report = out_dir + "/report.tmp";
  static const int32_t kHostKinds[] = {0, DODOVE_HOSTKIND_JOINED_HOURS, DODOVE_HOSTKIND_TCPIP,
                                       DODOVE_HOSTKIND_PERIOD_HOURS, 1};
  constexpr int kVariants = 6;
  for (const ReportExport& e : kReportExports) {
    const ReportFixture* f = fixture_of(e.name);
    if (!f || (f->flags & kHostHandle)) continue;
    AnyFn fn = lib.get<AnyFn>(e.name, e.ordinal);
    if (!fn) return 1;
    Rng rng(1);  // the same options for both builds
    for (int v = 0; v < kVariants; ++v) {
      const std::vector<uint8_t> options = options_of(e, *f, v, rng);
      const int32_t host_kind = kHostKinds[v % std::size(kHostKinds)];
      for (int i = 3; i < argc; ++i) {
        empty_file(report);
        ReportRequest req{};
        put_text(req.DataPath, argv[i]);
        put_text(req.ReportPath, report);
        req.HostKind = host_kind;
        req.CaptionVariant = 4;  // no caption block loaded
        std::vector<uint8_t> o = options;
        const int32_t rc = e.call(fn, &req, o.empty() ? nullptr : o.data());
        std::ofstream(out_dir + "/" + e.name + "." + std::to_string(v) + "." + base_name(argv[i]),
                      std::ios::binary)
            << rc << "\n"
            << read_all(report);
      }
    }
  }
  std::remove(report.c_str());
  return 0;
}
