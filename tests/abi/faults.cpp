// Every report export on I/O faults, through the built library as a host
// calls it:
//  - broken paths and files, on the shipped library: empty, missing and
//    folder paths, an unreadable data file, a full disk, report files of
//    binary bytes with end-of-file marks;
//  - every call of the file layer made to fail (once, or from then on) or
//    to move fewer bytes, one call at a time, in the fault library
//    (src/platform/faults.h): the result is the documented one, no file
//    stays open, nothing is written outside the report file, and the report
//    file keeps the bytes it held.
#include "platform/faults.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host.h"

namespace abi_host {

namespace {

namespace fs = std::filesystem;
namespace faults = dodove::platform::faults;

constexpr int32_t kOk = DODOVE_OK, kNoReport = DODOVE_NO_REPORT, kNoData = DODOVE_NO_DATA;

std::string code(int32_t rc) {
  return std::to_string(rc);
}

// What a report file holds before a report is appended: 300 bytes of every
// value but 26, with end-of-file marks at the given distances from its end
// (1 is the last byte).
std::string report_before(const std::vector<size_t>& marks) {
  std::string s;
  for (int i = 0; i < 300; ++i) s += static_cast<char>(i % 256 == 26 ? 'x' : i % 256);
  for (size_t m : marks) s[s.size() - m] = 26;
  return s;
}

bool ends_with_line(const std::string& s) {
  return s.empty() || (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0);
}

bool starts_with(const std::string& s, const std::string& head) {
  return s.compare(0, head.size(), head) == 0;
}

// Keeps a file from being read while it lives: an exclusive handle on
// Windows, mode 000 elsewhere (which does not stop root).
class Unreadable {
 public:
  explicit Unreadable(const std::string& path) : path_(path) {
#if defined(_WIN32)
    h_ = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    works_ = h_ != INVALID_HANDLE_VALUE;
#else
    fs::permissions(path, fs::perms::none);
    std::ifstream probe(path, std::ios::binary);
    works_ = !probe.is_open();
#endif
  }
  ~Unreadable() {
#if defined(_WIN32)
    if (works_) CloseHandle(h_);
#else
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
#endif
  }
  bool works() const {
    return works_;
  }

 private:
  std::string path_;
  bool works_ = false;
#if defined(_WIN32)
  HANDLE h_ = INVALID_HANDLE_VALUE;
#endif
};

// The controls of the fault library.
struct FaultLayer {
  explicit FaultLayer(Library& lib)
      : arm(lib.get<faults::ArmFn>("DodoveFaultArm", faults::kArmOrdinal)),
        calls(lib.get<faults::CallsFn>("DodoveFaultCalls", faults::kCallsOrdinal)),
        call(lib.get<faults::CallFn>("DodoveFaultCall", faults::kCallOrdinal)),
        open_files(
            lib.get<faults::OpenFilesFn>("DodoveFaultOpenFiles", faults::kOpenFilesOrdinal)) {}
  bool complete() const { return arm && calls && call && open_files; }

  // The calls recorded since the last arm.
  std::vector<faults::CallRecord> trace() const {
    std::vector<faults::CallRecord> all(static_cast<size_t>(calls()));
    for (size_t i = 0; i < all.size(); ++i) call(static_cast<int32_t>(i), &all[i]);
    return all;
  }

  faults::ArmFn arm;
  faults::CallsFn calls;
  faults::CallFn call;
  faults::OpenFilesFn open_files;
};

// Which of its kind (from 1) the call at index i is.
int32_t nth_of_kind(const std::vector<faults::CallRecord>& calls, size_t i) {
  return static_cast<int32_t>(
      std::count_if(calls.begin(), calls.begin() + static_cast<long>(i) + 1,
                    [&](const faults::CallRecord& r) { return r.kind == calls[i].kind; }));
}

const char* kind_name(int32_t kind) {
  static const char* const kNames[] = {"open for reading",
                                       "open for appending",
                                       "create",
                                       "read",
                                       "write",
                                       "size",
                                       "seek",
                                       "truncate",
                                       "close",
                                       "write to the host's handle",
                                       "lock",
                                       "unlock"};
  return kind >= 0 && kind < faults::kCallKinds ? kNames[kind] : "?";
}

const char* mode_name(int32_t mode) {
  return mode == faults::kFailOnce ? "fails once"
         : mode == faults::kFailOn ? "fails from then on"
                                   : "comes short";
}

// ---- Broken paths and files --------------------------------------------------

enum class DataAt { kFixture, kEmptyPath, kMissing, kFolder, kUnreadable };
enum class ReportAt { kFile, kEmptyPath, kMissing, kFolder, kFullDisk };

struct PathCase {
  const char* what;
  DataAt data;
  ReportAt report;
  int32_t want;
  std::vector<size_t> marks = {};  // end-of-file marks in the report, from its end
  size_t cut = 0;                  // the bytes they cut off its end
};

const PathCase kPathCases[] = {
    // The data file cannot be read: nothing reaches the report file.
    {"data path empty", DataAt::kEmptyPath, ReportAt::kFile, kNoData},
    {"data file missing", DataAt::kMissing, ReportAt::kFile, kNoData},
    {"data path a folder", DataAt::kFolder, ReportAt::kFile, kNoData},
    {"data file unreadable", DataAt::kUnreadable, ReportAt::kFile, kNoData},
    // The report file cannot be opened or written (a missing one is made by
    // the one export that makes it).
    {"report path empty", DataAt::kFixture, ReportAt::kEmptyPath, kNoReport},
    {"report file missing", DataAt::kFixture, ReportAt::kMissing, kNoReport},
    {"report path a folder", DataAt::kFixture, ReportAt::kFolder, kNoReport},
    {"report on a full disk", DataAt::kFixture, ReportAt::kFullDisk, kNoReport},
    // What the report file held stays, but for an end-of-file mark among
    // its last 128 bytes, which goes with everything after it.
    {"binary report bytes", DataAt::kFixture, ReportAt::kFile, kOk},
    {"a mark before the last 128 bytes", DataAt::kFixture, ReportAt::kFile, kOk, {129}},
    {"a mark first of the last 128 bytes", DataAt::kFixture, ReportAt::kFile, kOk, {128}, 128},
    {"marks before and in the last 128 bytes",
     DataAt::kFixture,
     ReportAt::kFile,
     kOk,
     {200, 5, 2},
     5},
    {"a mark as the last byte", DataAt::kFixture, ReportAt::kFile, kOk, {1}, 1},
};

// A report export in the fault library, its data file's opening made to
// fail: what an unreadable data file is to the library, whoever runs it.
int32_t call_with_data_unopenable(Library& faulty, const std::string& name, const std::string& data,
                                  const std::string& report, const std::string& before) {
  FaultLayer layer(faulty);
  for (Fixture& f : fixtures(faulty, "")) {
    if (name != f.e->name) continue;
    write_file(report, before);
    layer.arm(0, 0, faults::kFailOnce);
    call(f, data, report);
    const std::vector<faults::CallRecord> calls = layer.trace();
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].kind == faults::kOpenRead && data == calls[i].path) {
        write_file(report, before);
        layer.arm(faults::kOpenRead, nth_of_kind(calls, i), faults::kFailOnce);
        const int32_t rc = call(f, data, report);
        layer.arm(0, 0, faults::kFailOnce);
        return rc;
      }
  }
  check(false, name + ": the fault library opens the data file");
  return 0;
}

// The folder of the path cases and what is in it.
struct PathFolder {
  explicit PathFolder(const std::string& work)
      : dir(work + "/faults"),
        folder(dir + "/a folder"),
        missing(dir + "/missing"),
        report(dir + "/report.txt"),
        locked(dir + "/locked.dat") {
    fs::remove_all(dir);
    fs::create_directories(folder);
  }
  std::string dir, folder, missing, report, locked;
};

// The report file's path in case c, or "" where the case cannot be made here.
std::optional<std::string> report_path(const PathFolder& p, const PathCase& c) {
  switch (c.report) {
    case ReportAt::kEmptyPath:
      return "";
    case ReportAt::kFolder:
      return p.folder;
    case ReportAt::kFullDisk:
#if defined(_WIN32)
      return std::nullopt;
#else
      if (!fs::exists("/dev/full")) return std::nullopt;
      return "/dev/full";
#endif
    default:
      return p.report;
  }
}

// One case for the export f, whose report appended to an empty file is
// table.
void run_path_case(const PathFolder& p, Fixture& f, const std::string& table, const PathCase& c,
                   Library* faulty) {
  const std::string name = f.e->name, what = name + ", " + c.what;
  const std::optional<std::string> rpt = report_path(p, c);
  if (!rpt) return;
  const std::string data = c.data == DataAt::kEmptyPath ? ""
                           : c.data == DataAt::kMissing ? p.missing
                           : c.data == DataAt::kFolder  ? p.folder
                                                        : f.data;
  const std::string before = report_before(c.marks);
  const bool makes_report = c.report == ReportAt::kMissing && (f.f->flags & kCreatesReport);
  const int32_t want = makes_report ? kOk : c.want;
  if (c.report == ReportAt::kMissing)
    std::remove(p.report.c_str());
  else
    write_file(p.report, before);

  const long handles = open_handles();
  int32_t rc;
  if (c.data == DataAt::kUnreadable) {
    write_file(p.locked, table);  // any bytes: it cannot be read
    Unreadable lock(p.locked);
    if (lock.works()) {
      rc = call(f, p.locked, *rpt);
    } else if (faulty) {
      // Root reads any file: the fault library fails the opening instead.
      rc = call_with_data_unopenable(*faulty, name, f.data, p.report, before);
    } else {
      std::printf("%s: skipped, mode 000 does not stop this user\n", what.c_str());
      return;
    }
  } else {
    rc = call(f, data, *rpt);
  }
  check(rc == want, what + ": result " + code(rc) + ", want " + code(want));
  check(open_handles() == handles, what + ": every file closed again");
  check(closed_by_library(p.report) && closed_by_library(f.data), what + ": files not held");

  std::string got;
  const bool exists = read_file(p.report, got);
  if (c.report == ReportAt::kMissing) {
    check(makes_report ? exists && got == table : !exists, what + ": report file");
  } else if (want == kOk) {
    check(exists && got == before.substr(0, before.size() - c.cut) + table,
          what + ": report bytes");
  } else if (want == kNoData) {
    // A table that writes its head before it reads keeps the head.
    check(exists && starts_with(got, before) && starts_with(table, got.substr(before.size())),
          what + ": report bytes");
  } else {
    check(exists && got == before, what + ": report file untouched");
  }
}

void run_path_cases(Library& lib, Library* faulty, Exports& x, const std::string& golden,
                    const std::string& work) {
  DllNfo nfo{};
  x.ExtDLLNfo(&nfo);
  if (faulty) Exports(*faulty).ExtDLLNfo(&nfo);
  const PathFolder p(work);
  if (open_handles() < 0)
    std::printf("open handles cannot be counted here: files are checked closed by renaming\n");

  for (Fixture& f : fixtures(lib, golden)) {
    const std::string name = f.e->name;
    if (f.f->flags & kHostHandle) {
      std::printf("%s: writes to the host's own file, no path cases\n", name.c_str());
      continue;
    }
    f.data = copy_data(f, p.dir);
    // What the report appends to an empty file.
    write_file(p.report, "");
    check(call(f, f.data, p.report) == kOk, name + ": writes its report");
    std::string table;
    read_file(p.report, table);
    check(!table.empty(), name + ": a report of some bytes");
    for (const PathCase& c : kPathCases) run_path_case(p, f, table, c, faulty);
  }
}

// ---- Every call of the file layer failing ------------------------------------

// One export on one data file and one report file, and what a call without
// a fault appends.
struct Setting {
  const Fixture* f;
  std::string name;
  std::string data, report, templates;
  std::optional<std::string> before;  // the report's bytes; none: there is no report file
  size_t kept = 0;                    // of them, what an append keeps
  std::string table;                  // what a call without a fault appends
  std::string plain;                  // the same with no caption block loaded
};

struct Outcome {
  int32_t rc;
  bool exists;
  std::string got;
  std::vector<faults::CallRecord> calls;
  int32_t open_files;
  long handles;
};

enum class FileOf { kData, kReport, kTemplates, kHost, kOther };

FileOf file_of(const Setting& s, const faults::CallRecord& r) {
  const std::string p = r.path;
  if (p.empty()) return FileOf::kHost;
  if (p == s.data) return FileOf::kData;
  if (p == s.report) return FileOf::kReport;
  if (p == s.templates) return FileOf::kTemplates;
  return FileOf::kOther;
}

bool writes(int32_t kind) {
  return kind == faults::kOpenUpdate || kind == faults::kCreate || kind == faults::kWrite ||
         kind == faults::kTruncate || kind == faults::kHandleWrite;
}

Outcome run_call(FaultLayer& layer, const Setting& s, int32_t kind, int32_t nth, int32_t mode) {
  if (s.before)
    write_file(s.report, *s.before);
  else
    std::remove(s.report.c_str());
  const long handles = open_handles();
  layer.arm(kind, nth, mode);
  Outcome o;
  o.rc = call(*s.f, s.data, s.report);
  o.calls = layer.trace();
  layer.arm(0, 0, faults::kFailOnce);
  o.open_files = layer.open_files();
  o.handles = open_handles() - handles;
  o.exists = read_file(s.report, o.got);
  return o;
}

// Whether t is table with one stretch taken out.
bool with_a_gap(const std::string& t, const std::string& table) {
  if (t.size() >= table.size()) return false;
  size_t head = 0, tail = 0;
  while (head < t.size() && t[head] == table[head]) ++head;
  while (tail < t.size() && t[t.size() - 1 - tail] == table[table.size() - 1 - tail]) ++tail;
  return head + tail >= t.size();
}

// Where the calls went: "" when only to the export's files, and nothing
// written but its report; no file left open.
std::string calls_wrong(const Setting& s, const Outcome& o) {
  for (const faults::CallRecord& r : o.calls) {
    const FileOf at = file_of(s, r);
    if (at == FileOf::kOther) return std::string("a call on another file: ") + r.path;
    if (writes(r.kind) && at != FileOf::kReport && at != FileOf::kHost)
      return std::string(kind_name(r.kind)) + " of " + r.path;
  }
  if (o.open_files != 0) return std::to_string(o.open_files) + " file(s) left open";
  if (o.handles > 0) return std::to_string(o.handles) + " handle(s) left open";
  return "";
}

// The host's own file (WritePluginCaption): the line whose write failed is
// missing, or every line from there on; the result is not examined.
std::string host_file_wrong(const Setting& s, const Outcome& o, const std::string* tail,
                            int32_t mode) {
  const bool faulted = std::any_of(o.calls.begin(), o.calls.end(),
                                   [](const faults::CallRecord& r) { return r.injected != 0; });
  if (!tail) return "the host's earlier bytes changed";
  if (!faulted) return *tail == s.table ? "" : "not the caption's bytes";
  if (mode == faults::kFailOn)
    return starts_with(s.table, *tail) && *tail != s.table
               ? ""
               : "not the lines before the failed write";
  return with_a_gap(*tail, s.table) ? "" : "not the caption less one line";
}

// The first fault that decides the result, or nullptr. A short read or
// write is no fault at all; a fault on the caption block's file (which
// *caption_fault tells), closing the data file, and opening a report file
// that is not there change nothing, nor does a failed unlock.
const faults::CallRecord* deciding_fault(const Setting& s, const Outcome& o, int32_t mode,
                                         bool* caption_fault) {
  *caption_fault = false;
  if (mode == faults::kShort) return nullptr;
  for (const faults::CallRecord& r : o.calls) {
    if (!r.injected) continue;
    const FileOf at = file_of(s, r);
    if (at == FileOf::kTemplates) {
      *caption_fault = true;
      continue;
    }
    if (at == FileOf::kData && r.kind == faults::kClose) continue;
    // The close lets the lock go all the same.
    if (r.kind == faults::kUnlock) continue;
    if (at == FileOf::kReport && r.kind == faults::kOpenUpdate && !s.before) continue;
    return &r;
  }
  return nullptr;
}

// What is wrong with the outcome of a call under a fault of mode, or "".
std::string judge(const Setting& s, const Outcome& o, int32_t mode) {
  if (std::string wrong = calls_wrong(s, o); !wrong.empty()) return wrong;
  const std::string kept = s.before ? s.before->substr(0, s.kept) : "";
  // A report file made but then not locked stays, empty.
  const bool untouched = s.before ? o.exists && o.got == *s.before : !o.exists || o.got.empty();
  const bool appended = o.exists && starts_with(o.got, kept);
  const std::string tail = appended ? o.got.substr(kept.size()) : "";
  if (s.f->f->flags & kHostHandle) return host_file_wrong(s, o, appended ? &tail : nullptr, mode);

  bool caption_fault = false;
  const faults::CallRecord* d = deciding_fault(s, o, mode, &caption_fault);
  auto want = [&](int32_t rc, bool bytes_ok, const char* bytes) -> std::string {
    if (o.rc != rc) return "result " + code(o.rc) + ", want " + code(rc);
    return bytes_ok ? "" : bytes;
  };
  if (!d) {
    const bool same = appended && (tail == s.table || (caption_fault && tail == s.plain));
    return want(kOk, same, "report bytes differ from the call without a fault");
  }
  if (file_of(s, *d) == FileOf::kData) {
    // The table so far, in whole lines; opened anew, a table that writes
    // its head first keeps its head.
    const bool part = appended && ends_with_line(tail) &&
                      (d->kind != faults::kOpenRead || starts_with(s.table, tail));
    return want(kNoData, untouched || part, "report bytes after the failed data file");
  }
  switch (d->kind) {
    case faults::kWrite:
      // Nothing after the failed write: a beginning of the table.
      return want(kNoReport, appended && starts_with(s.table, tail) && tail != s.table,
                  "not a beginning of the table before the failed write");
    case faults::kClose:
      return want(kNoReport, appended && tail == s.table, "report bytes before the failed close");
    default:
      // The report file could not be opened for appending: it is as it was.
      return want(kNoReport, untouched, "the report file was changed");
  }
}

// Every call the export makes in s, each made to fail once, to fail from
// then on and (a read or write) to come short. The number of such calls.
int run_points(FaultLayer& layer, Setting& s) {
  Outcome ref = run_call(layer, s, 0, 0, faults::kFailOnce);
  const std::string kept = s.before ? s.before->substr(0, s.kept) : "";
  check(ref.rc == kOk && ref.exists && starts_with(ref.got, kept),
        s.name + ": writes its report without a fault (" + code(ref.rc) + ")");
  s.table = ref.got.substr(std::min(kept.size(), ref.got.size()));
  const std::string judged = judge(s, ref, faults::kFailOnce);
  check(judged.empty(), s.name + ", no fault: " + judged);
  const std::vector<faults::CallRecord> calls = ref.calls;
  if (std::any_of(calls.begin(), calls.end(),
                  [&](const faults::CallRecord& r) { return s.templates == r.path; })) {
    // The caption block as a failed read of its file leaves it: none.
    std::string captions;
    read_file(s.templates, captions);
    write_file(s.templates, "");
    Outcome plain = run_call(layer, s, 0, 0, faults::kFailOnce);
    write_file(s.templates, captions);
    s.plain = plain.got.substr(std::min(kept.size(), plain.got.size()));
  }

  int points = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    const int32_t kind = calls[i].kind, nth = nth_of_kind(calls, i);
    for (int32_t mode : {faults::kFailOnce, faults::kFailOn, faults::kShort}) {
      if (mode == faults::kShort && kind != faults::kRead && kind != faults::kWrite) continue;
      ++points;
      const Outcome o = run_call(layer, s, kind, nth, mode);
      const std::string wrong = judge(s, o, mode);
      check(wrong.empty(), s.name + ", " + kind_name(kind) + " #" + std::to_string(nth) + " of " +
                               (calls[i].path[0] ? calls[i].path : "the host's handle") + " " +
                               mode_name(mode) + ": " + wrong);
    }
  }
  return points;
}

// The names in a folder, and the report file's, which may come and go.
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names = {"report.txt"};
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

void run_fault_points(Library& lib, const std::string& golden, const std::string& work) {
  FaultLayer layer(lib);
  Exports x(lib);
  check(layer.complete() && x.complete(), "the fault library's exports");
  if (!layer.complete() || !x.complete()) return;
  const std::string dir = work + "/fault-points";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string report = dir + "/report.txt", templates = dir + "/captions.tpl";
  std::string captions;
  check(read_file(golden + "/data/caption_example.tpl", captions), "caption fixture");
  write_file(templates, captions);
  // The summary tables load their caption block from this file each call.
  DllNfo nfo{};
  set(nfo.TemplatePath, templates);
  x.ExtDLLNfo(&nfo);

  int total = 0;
  for (Fixture& f : fixtures(lib, golden)) {
    const std::string name = f.e->name;
    const bool host_handle = f.f->flags & kHostHandle;
    std::string bytes;
    if (!host_handle) check(read_file(f.data, bytes), f.data + ": fixture data");
    // The fixture, and the fixture over and over, past several buffers of
    // the readers and of the report file.
    std::string large;
    while (!host_handle && large.size() < 3 * 64 * 1024 + 1000) large += bytes;
    struct Data {
      const char* what;
      const std::string* bytes;
    } datas[] = {{"", &bytes}, {" (large data file)", &large}};
    std::string before = report_before({5});
    std::vector<std::optional<std::string>> reports = {before};
    if (f.f->flags & kCreatesReport) reports.push_back(std::nullopt);

    int points = 0;
    for (const Data& d : datas) {
      if (host_handle && d.bytes == &large) continue;
      for (const std::optional<std::string>& r : reports) {
        Setting s;
        s.f = &f;
        s.name = name + d.what + (r ? "" : " (no report file)");
        s.data = dir + "/" + name + ".dat";
        s.report = report;
        s.templates = templates;
        s.before = r;
        // The host appends to its own file as it is; the library cuts the mark.
        s.kept = !r ? 0 : host_handle ? r->size() : r->size() - 5;
        if (host_handle)
          std::remove(s.data.c_str());
        else
          write_file(s.data, *d.bytes);
        const std::set<std::string> files = names_in(dir);
        points += run_points(layer, s);
        check(names_in(dir) == files, s.name + ": no file made but the report");
        std::string data_now;
        check(host_handle || (read_file(s.data, data_now) && data_now == *d.bytes),
              s.name + ": the data file is as it was");
      }
    }
    std::printf("%s: %d fault points\n", name.c_str(), points);
    total += points;
  }
  std::printf("%d fault points in all\n", total);
}

}  // namespace

void run_faults(Library& lib, Library* faulty, Exports& x, const std::string& golden,
                const std::string& work) {
  run_path_cases(lib, faulty, x, golden, work);
  if (faulty) run_fault_points(*faulty, golden, work);
}

}  // namespace abi_host
