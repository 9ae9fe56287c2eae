// Loads the built library the way a host does (dlopen / LoadLibrary) and
// resolves its exports by name; on Windows every export is also resolved by
// ordinal and must give the same address.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dodove.h"

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#  include <fcntl.h>
#  include <unistd.h>
#endif

class Library {
 public:
  explicit Library(const std::string& path) {
#if defined(_WIN32)
    handle_ = LoadLibraryA(path.c_str());
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (!handle_) std::fprintf(stderr, "cannot load %s\n", path.c_str());
  }
  bool loaded() const {
    return handle_ != nullptr;
  }

  // The export's address; nullptr (and a message) when it is missing or,
  // on Windows, when its ordinal gives another address.
  template <typename F>
  F get(const char* name, int ordinal) {
#if defined(_WIN32)
    FARPROC by_name = GetProcAddress(static_cast<HMODULE>(handle_), name);
    FARPROC by_ordinal = GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(ordinal));
    if (!by_name || by_name != by_ordinal) {
      std::fprintf(stderr, "export %s / ordinal %d: %p vs %p\n", name, ordinal,
                   reinterpret_cast<void*>(by_name), reinterpret_cast<void*>(by_ordinal));
      return nullptr;
    }
    return reinterpret_cast<F>(reinterpret_cast<void*>(by_name));
#else
    (void)ordinal;
    void* p = dlsym(handle_, name);
    if (!p) std::fprintf(stderr, "export %s missing\n", name);
    return reinterpret_cast<F>(p);
#endif
  }

 private:
  void* handle_ = nullptr;
};

// The set-up and lookup exports, as a host declares its pointers to them.
struct Exports {
  using ExtDLLNfoFn = int32_t(DODOVE_CALL*)(DllNfo*);
  using SetCharsChFn = int32_t(DODOVE_CALL*)(const FrameChars**);
  using VersionFn = const DllVersionInfo*(DODOVE_CALL*)(void);
  using LookupFn = void(DODOVE_CALL*)(ShortStr*, int32_t);
  using PluginNfoFn = int32_t(DODOVE_CALL*)(DllNfo*);
  using PluginCaptionFn = void(DODOVE_CALL*)(DodoveHandle, const ShortStr*);

  explicit Exports(Library& lib)
      : ExtDLLNfo(lib.get<ExtDLLNfoFn>("ExtDLLNfo", 17)),
        SetCharsCh(lib.get<SetCharsChFn>("SetCharsCh", 3)),
        GetDLLVersionInfo(lib.get<VersionFn>("GetDLLVersionInfo", 15)),
        GetStDayOfWeek(lib.get<LookupFn>("GetStDayOfWeek", 16)),
        stNma(lib.get<LookupFn>("_stNma", 18)),
        GetStMonth(lib.get<LookupFn>("GetStMonth", 19)),
        SetDllPluginNfo(lib.get<PluginNfoFn>("SetDllPluginNfo", 2)),
        WritePluginCaption(lib.get<PluginCaptionFn>("WritePluginCaption", 4)) {}

  bool complete() const {
    return ExtDLLNfo && SetCharsCh && GetDLLVersionInfo && GetStDayOfWeek && stNma && GetStMonth &&
           SetDllPluginNfo && WritePluginCaption;
  }

  ExtDLLNfoFn ExtDLLNfo;
  SetCharsChFn SetCharsCh;
  VersionFn GetDLLVersionInfo;
  LookupFn GetStDayOfWeek;
  LookupFn stNma;
  LookupFn GetStMonth;
  PluginNfoFn SetDllPluginNfo;
  PluginCaptionFn WritePluginCaption;
};

// Fills a string field of a record: the text, cut at 255 bytes.
inline void put_text(ShortStr& s, std::string_view v) {
  s.len = static_cast<uint8_t>(std::min<size_t>(v.size(), 255));
  std::memcpy(s.text, v.data(), s.len);
}

// The report exports. Each is called through a pointer of its own type
// (the options record as declared in the header), as a host would.
using AnyFn = void (*)();
using ReportFn = int32_t (*)(AnyFn fn, const ReportRequest* request, const void* options);

template <typename Options>
int32_t call_with(AnyFn fn, const ReportRequest* request, const void* options) {
  using F = int32_t(DODOVE_CALL*)(const ReportRequest*, const Options*);
  return reinterpret_cast<F>(fn)(request, static_cast<const Options*>(options));
}

// How a host calls one report export, and the size of the options record it
// passes (0 for an export without one, whose adapter converts implicitly).
struct ReportCall {
  constexpr ReportCall(ReportFn f, size_t size = 0) : fn(f), options_size(size) {}
  int32_t operator()(AnyFn f, const ReportRequest* request, const void* options) const {
    return fn(f, request, options);
  }
  explicit operator bool() const { return fn != nullptr; }
  ReportFn fn;
  size_t options_size;
};

template <typename Options>
inline constexpr ReportCall call_report{call_with<Options>, sizeof(Options)};
// An export whose only argument is the request; the options are ignored.
inline int32_t call_request_only(AnyFn fn, const ReportRequest* request, const void*) {
  using F = int32_t(DODOVE_CALL*)(const ReportRequest*);
  return reinterpret_cast<F>(fn)(request);
}

// For the exports that write into their options record: the golden host
// passes each call a buffer of its own, whose bytes it checks afterwards.
template <typename Options>
int32_t write_with(AnyFn fn, const ReportRequest* request, const void* options) {
  using F = int32_t(DODOVE_CALL*)(const ReportRequest*, Options*);
  return reinterpret_cast<F>(fn)(request, static_cast<Options*>(const_cast<void*>(options)));
}

template <typename Options>
inline constexpr ReportCall call_report_writing{write_with<Options>, sizeof(Options)};

struct ReportExport {
  const char* name;
  int ordinal;
  ReportCall call;
};

// A file opened for appending (created when missing), as a host passes it.
class HostFile {
 public:
  explicit HostFile(const std::string& path) {
#if defined(_WIN32)
    h_ = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
    ok_ = h_ != INVALID_HANDLE_VALUE;
#else
    h_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    ok_ = h_ >= 0;
#endif
  }
  ~HostFile() {
    if (!ok_) return;
#if defined(_WIN32)
    CloseHandle(h_);
#else
    ::close(h_);
#endif
  }
  bool ok() const {
    return ok_;
  }
  DodoveHandle handle() const {
    return h_;
  }

 private:
  DodoveHandle h_;
  bool ok_ = false;
};

// WritePluginCaption in the shape of a report call: the report file, opened
// for appending, is the host's handle, and the options record is the
// ShortStr caption. 21 when the file could be opened.
inline int32_t call_plugin_caption(AnyFn fn, const ReportRequest* request, const void* options) {
  using F = void(DODOVE_CALL*)(DodoveHandle, const ShortStr*);
  HostFile f(std::string(request->ReportPath.text, request->ReportPath.len));
  if (!f.ok()) return DODOVE_NO_REPORT;
  reinterpret_cast<F>(fn)(f.handle(), static_cast<const ShortStr*>(options));
  return DODOVE_OK;
}

inline constexpr ReportExport kReportExports[] = {
    {"MakeLinkTable", 1, call_report<LinkTableOptions>},
    {"WritePluginCaption", 4, {call_plugin_caption, sizeof(ShortStr)}},
    {"MakeLinkHistogram", 5, call_report<LinkHistogramOptions>},
    {"MakeBusyHistogram", 6, call_report<BusyOptions>},
    {"MakeTransferTable", 7, call_report<TransferTableOptions>},
    {"MakeLinesTable", 8, call_request_only},
    {"MakeSummaryTableI", 9, call_report_writing<SummaryOptions>},
    {"MakeSummaryTable", 10, call_report_writing<SummaryOptions>},
    {"MakeExtendedTable", 11, call_report<ExtendedTableOptions>},
    {"MakeDetailTableI", 12, call_report<DetailTableOptions>},
    {"MakeDetailTableM", 13, call_report<DetailTableOptions>},
    {"MakeDetailTable", 14, call_report<DetailTableOptions>},
};

// A valid call of each report export: its data file (relative to
// tests/golden) and the kind of file that is, and its options record as
// byte values (the rest zero; every byte 1 when none are given). The fault,
// long-running, fuzz and benchmark hosts call every export with it.
enum class DataKind { kSessions, kNumberedSessions, kLinks, kTransfers, kLines };
enum FixtureFlag : unsigned {
  kCreatesReport = 1,  // makes a missing report file
  kHostHandle = 2,     // writes to a file the host opened, reads no data file
  kDataByOption = 4,   // a switch of its options may leave the data file unopened
};

struct ReportFixture {
  const char* name;
  DataKind kind;
  const char* data;
  unsigned flags = 0;
  const char* options = nullptr;
};

inline constexpr ReportFixture kReportFixtures[] = {
    {"MakeLinkTable", DataKind::kLinks, "data/links_normal.dat"},
    {"WritePluginCaption", DataKind::kSessions, "", kHostHandle,
     "14 66 117 115 121 32 104 105 115 116 111 103 114 97 109"},  // "Busy histogram"
    {"MakeLinkHistogram", DataKind::kLinks, "data/links_shares.dat"},
    {"MakeBusyHistogram", DataKind::kSessions, "data/busy_tcpip.dat", kCreatesReport,
     "23 0 0 0 4 0 0 0"},
    {"MakeTransferTable", DataKind::kTransfers, "data/transfer_normal.dat", kDataByOption},
    {"MakeLinesTable", DataKind::kLines, "data/lines_normal.bin"},
    // Every switch on, hours "00" to "00", LineSpeed "33600".
    {"MakeSummaryTableI", DataKind::kSessions, "data/summary_example.dat", 0,
     "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 2 48 48 2 48 48 5 51 51 54 48 48"},
    {"MakeSummaryTable", DataKind::kSessions, "data/summary_example.dat", 0,
     "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 2 48 48 2 48 48 5 51 51 54 48 48"},
    {"MakeExtendedTable", DataKind::kLinks, "data/links_normal.dat"},
    {"MakeDetailTableI", DataKind::kNumberedSessions, "data/numbered_normal.dat"},
    {"MakeDetailTableM", DataKind::kNumberedSessions, "data/numbered_normal.dat"},
    {"MakeDetailTable", DataKind::kSessions, "data/sessions_normal.dat"},
};

// The fixture of an export, nullptr when it has none.
inline const ReportFixture* fixture_of(const char* name) {
  for (const ReportFixture& f : kReportFixtures)
    if (std::string(f.name) == name) return &f;
  return nullptr;
}

// The fixture's options record for an export whose record has size bytes.
inline std::vector<uint8_t> fixture_options(const ReportFixture& f, size_t size) {
  std::vector<uint8_t> o(size, f.options ? 0 : 1);
  if (f.options) {
    size_t i = 0;
    for (const char* p = f.options; *p && i < size;) {
      char* end = nullptr;
      long v = std::strtol(p, &end, 10);
      if (end == p) break;
      o[i++] = static_cast<uint8_t>(v);
      p = end;
    }
  }
  return o;
}
