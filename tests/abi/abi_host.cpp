// A host of the library, built for Linux (dlopen) and for Windows
// (LoadLibrary, run under Wine): it checks the exported interface byte by
// byte and replays the golden cases, comparing each report file with its
// checked-in expected bytes. Both builds read the same expected files, so
// passing on both means both targets write the same bytes.
//
//   abi_host LIBRARY abi
//   abi_host LIBRARY golden CASES-DIR DIR WORK [--update]
//   abi_host LIBRARY faults DIR WORK [FAULT-LIBRARY]
//                                          every report export on broken files,
//                                          and on each failing file call
//   abi_host LIBRARY soak DIR WORK [ROUNDS] every export, ROUNDS (10000) times
//   abi_host LIBRARY race DIR WORK         two processes appending at once
//   abi_host LIBRARY version-resource      (Windows: the DLL's version resource)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host.h"

#if defined(_WIN32)
#  include <psapi.h>  // after windows.h, which library.h brings
#endif
#if !defined(_WIN32)
#  include <fcntl.h>
#  include <sys/socket.h>
#  include <unistd.h>
#endif

using namespace abi_host;

namespace {

// ---- Handles for WritePluginCaption -----------------------------------------

// A handle that keeps every write apart, to count them: a packet socket
// pair on Linux, a message-mode named pipe on Windows.
class WriteCounter {
 public:
  WriteCounter() {
#if defined(_WIN32)
    std::string name = "\\\\.\\pipe\\dodove-abi-" + std::to_string(GetCurrentProcessId());
    server_ = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND,
                               PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 0, 1 << 16,
                               0, nullptr);
    client_ = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ConnectNamedPipe(server_, nullptr);  // already connected by the client
#else
    int fd[2] = {-1, -1};
    ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fd);
    client_ = fd[0];
    server_ = fd[1];
#endif
  }
  ~WriteCounter() {
#if defined(_WIN32)
    CloseHandle(client_);
    CloseHandle(server_);
#else
    ::close(client_);
    ::close(server_);
#endif
  }
  DodoveHandle handle() const {
    return client_;
  }

  // Every write made so far, one string each.
  std::vector<std::string> writes() {
    std::vector<std::string> got;
    char buf[1024];
    for (;;) {
#if defined(_WIN32)
      DWORD avail = 0, n = 0;
      if (!PeekNamedPipe(server_, nullptr, 0, nullptr, &avail, nullptr) || avail == 0) break;
      if (!ReadFile(server_, buf, sizeof buf, &n, nullptr)) break;
#else
      ssize_t n = ::recv(server_, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
#endif
      got.emplace_back(buf, static_cast<size_t>(n));
    }
    return got;
  }

 private:
  DodoveHandle client_, server_;
};

// ---- The interface checks ------------------------------------------------

// A set-up call returns 0 and writes Reply and nothing else of the record.
void check_set_up(Exports::ExtDLLNfoFn fn, const std::string& name, const std::string& frames) {
  DllNfo nfo;
  std::memset(&nfo, 0xA5, sizeof nfo);
  set(nfo.FramePath, frames);
  set(nfo.TemplatePath, "no such template file");
  DllNfo before = nfo;
  check(fn(&nfo) == 0, name + " returns 0");
  check(std::memcmp(&nfo, &before, 512) == 0, name + " leaves bytes 0..511 alone");
  check(nfo.ReplyLen == 6 && std::memcmp(nfo.Reply, "ExtDLL", 6) == 0, name + ": Reply is ExtDLL");
}

void run_abi(Exports& x) {
  check_set_up(x.ExtDLLNfo, "ExtDLLNfo", "no such frame file");

  // SetCharsCh: the defaults (the frame file is missing), at a stable address.
  const FrameChars* t1 = nullptr;
  const FrameChars* t2 = nullptr;
  check(x.SetCharsCh(&t1) == 0 && t1, "SetCharsCh returns 0 and a table");
  check(x.SetCharsCh(&t2) == 0 && t1 == t2, "SetCharsCh table at a stable address");
  const uint8_t defaults[25] = {201, 186, 199, 186, 200, 205, 194, 196, 195, 205, 209, 179, 197,
                                0,   207, 205, 0,   0,   249, 0,   187, 186, 182, 186, 188};
  const uint8_t unset[] = {13, 16, 17, 19};
  bool same = true;
  for (int i = 0; i < 25; ++i) {
    bool free_slot = std::memchr(unset, i, sizeof unset) != nullptr;
    if (!free_slot && t1->slot[i] != defaults[i]) same = false;
  }
  check(same, "SetCharsCh gives the default frame set");

  // The version record.
  const DllVersionInfo* v1 = x.GetDLLVersionInfo();
  const DllVersionInfo* v2 = x.GetDLLVersionInfo();
  check(v1 && v1 == v2, "version record at a stable address");
  check(v1 && get(v1->VersionText) == "2700" && get(v1->Description) == "Main Quenda DLL" &&
            v1->VersionCode == 22,
        "version record values");

  // Lookups: the whole ShortStr, and the empty string outside the tables.
  struct Case {
    Exports::LookupFn fn;
    const char* name;
    int32_t n;
    const char* want;
  } cases[] = {
      {x.GetStMonth, "GetStMonth", 1, "January"},
      {x.GetStMonth, "GetStMonth", 5, "May"},
      {x.GetStMonth, "GetStMonth", 12, "December"},
      {x.GetStMonth, "GetStMonth", 0, ""},
      {x.GetStMonth, "GetStMonth", 13, ""},
      {x.GetStMonth, "GetStMonth", -1, ""},
      {x.GetStDayOfWeek, "GetStDayOfWeek", 0, "Sunday"},
      {x.GetStDayOfWeek, "GetStDayOfWeek", 6, "Saturday"},
      {x.GetStDayOfWeek, "GetStDayOfWeek", 7, ""},
      {x.GetStDayOfWeek, "GetStDayOfWeek", -1, ""},
      {x.stNma, "_stNma", 1, "Detail link table"},
      {x.stNma, "_stNma", 6, ""},
      {x.stNma, "_stNma", 8, "To  :"},
      {x.stNma, "_stNma", 12, "Uses plug`in"},
      {x.stNma, "_stNma", 21, "Traffic and time histogram"},
      {x.stNma, "_stNma", 22, ""},
      {x.stNma, "_stNma", INT32_MIN, ""},
  };
  for (const Case& c : cases) {
    ShortStr out;
    std::memset(&out, 'x', sizeof out);
    c.fn(&out, c.n);
    check(get(out) == c.want, std::string(c.name) + "(" + std::to_string(c.n) + ")");
  }
}

// SetDllPluginNfo and WritePluginCaption; run after run_abi, with no
// caption block loaded so far.
void run_plugin_abi(Exports& x) {
  const support::TempFolder folder("dodove-abi");
  const std::string frames = folder.write("frames.txt", "TOPLINE x\r\n");
  const std::string templates = folder.write(
      "captions.tpl", "BEGIN TBLHSTCAPTION\r\n@@ALIGNCENTER\r\n@{@@TABLENAME}@\r\nEND\r\n");

  // The paths take effect for the next frame reading, while no template
  // could be loaded.
  check_set_up(x.SetDllPluginNfo, "SetDllPluginNfo", frames);
  const FrameChars* t = nullptr;
  x.SetCharsCh(&t);
  check(t && t->slot[5] == 'x', "SetCharsCh reads the frame file SetDllPluginNfo named");

  // No block: the box, one write per line, its four lines padded to 79.
  ShortStr caption;
  set(caption, "Busy histogram");
  {
    WriteCounter w;
    x.WritePluginCaption(w.handle(), &caption);
    std::vector<std::string> got = w.writes();
    bool shape = got.size() == 6 && got[0] == "\r\n" && got[5] == "\r\n";
    for (size_t i = 1; shape && i < 5; ++i)
      shape = got[i].size() == 81 && got[i].find("\r\n") == 79;
    check(shape, "WritePluginCaption box: six writes, one line each, box lines 79 wide");
  }

  // The block TBLHSTCAPTION: its centred line and the extra line.
  DllNfo plugin{};
  set(plugin.TemplatePath, templates);
  x.SetDllPluginNfo(&plugin);
  {
    WriteCounter w;
    x.WritePluginCaption(w.handle(), &caption);
    std::vector<std::string> got = w.writes();
    const std::string line = std::string(33, ' ') + "Busy histogram" + std::string(32, ' ');
    check(got.size() == 2 && got[0] == line + "\r\n" && got[1] == std::string(79, ' ') + "\r\n",
          "WritePluginCaption template: two writes of 79 columns");
  }
}

// ---- The golden cases ------------------------------------------------------

struct GoldenCase {
  std::string name, call, data, frames, templates, set_up = "ExtDLLNfo", report_before = "empty";
  std::vector<uint8_t> options = std::vector<uint8_t>(1024, 0);
  std::vector<std::pair<size_t, int>> options_after;  // offset, byte value
  int32_t host_kind = 0, caption_variant = 0, result = 21;
};

// Blocks of "key value" lines, one block per case, separated by empty lines;
// "#" starts a comment line.
std::vector<GoldenCase> read_cases(const std::string& path) {
  std::vector<GoldenCase> cases;
  std::ifstream f(path);
  std::string line;
  GoldenCase c;
  bool open = false;
  auto flush = [&] {
    if (open) cases.push_back(c);
    c = GoldenCase{};
    open = false;
  };
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      flush();
      continue;
    }
    if (line[0] == '#') continue;
    std::istringstream in(line);
    std::string key;
    in >> key;
    std::string rest;
    std::getline(in >> std::ws, rest);
    open = true;
    if (key == "case")
      c.name = rest;
    else if (key == "call")
      c.call = rest;
    else if (key == "data")
      c.data = rest;
    else if (key == "frames")
      c.frames = rest;
    else if (key == "templates")
      c.templates = rest;
    else if (key == "set-up")
      c.set_up = rest;
    else if (key == "report-before")
      c.report_before = rest;
    else if (key == "host-kind")
      c.host_kind = std::stoi(rest);
    else if (key == "caption-variant")
      c.caption_variant = std::stoi(rest);
    else if (key == "result")
      c.result = std::stoi(rest);
    else if (key == "options") {
      // Byte values from offset 0.
      std::istringstream b(rest);
      int v, i = 0;
      while (b >> v) c.options[static_cast<size_t>(i++)] = static_cast<uint8_t>(v);
    } else if (key == "option-after") {
      // OFFSET VALUE: the byte the caller's record must hold after the call.
      std::istringstream b(rest);
      size_t off;
      int v;
      b >> off >> v;
      c.options_after.emplace_back(off, v);
    } else if (key == "option-int") {
      // OFFSET VALUE: a little-endian signed 32-bit number.
      std::istringstream b(rest);
      size_t off;
      int64_t v;
      b >> off >> v;
      auto u = static_cast<uint32_t>(v);
      for (int k = 0; k < 4; ++k) c.options[off + k] = static_cast<uint8_t>(u >> (8 * k));
    } else if (key == "option-str") {
      // OFFSET TEXT: a ShortStr (length byte and text).
      std::istringstream b(rest);
      size_t off;
      b >> off;
      std::string text;
      std::getline(b >> std::ws, text);
      c.options[off] = static_cast<uint8_t>(text.size());
      std::memcpy(&c.options[off + 1], text.data(), text.size());
    } else {
      std::fprintf(stderr, "%s: unknown key %s\n", path.c_str(), key.c_str());
      ++failures;
    }
  }
  flush();
  return cases;
}

// Every *.txt file of the cases folder, in name order.
std::vector<GoldenCase> read_all_cases(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".txt") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  std::vector<GoldenCase> all;
  for (const auto& f : files) {
    auto some = read_cases(f);
    all.insert(all.end(), some.begin(), some.end());
  }
  check(!all.empty(), "golden cases in " + folder);
  return all;
}

void run_golden(Library& lib, Exports& x, const std::string& cases_dir, const std::string& dir,
                const std::string& work, bool update) {
  for (const GoldenCase& c : read_all_cases(cases_dir)) {
    AnyFn fn = nullptr;
    ReportCall call = nullptr;
    for (const ReportExport& e : kReportExports)
      if (c.call == e.name) {
        fn = lib.get<AnyFn>(e.name, e.ordinal);
        call = e.call;
      }
    if (!fn) {
      check(false, c.name + ": no export " + c.call);
      continue;
    }
    DllNfo nfo{};
    set(nfo.FramePath, c.frames.empty() ? "" : dir + "/" + c.frames);
    set(nfo.TemplatePath, c.templates.empty() ? "" : dir + "/" + c.templates);
    if (c.set_up == "SetDllPluginNfo") {
      x.SetDllPluginNfo(&nfo);
    } else {
      x.ExtDLLNfo(&nfo);
      // "both": the plug-in set-up after it, naming no frame file.
      if (c.set_up == "both") {
        set(nfo.FramePath, "");
        x.SetDllPluginNfo(&nfo);
      }
    }

    // "absent": no report file, and none may be made; "missing": none, and
    // the call makes one; "no-folder": its folder does not exist.
    const bool made_by_call = c.report_before == "missing";
    const bool none_made = c.report_before == "absent" || c.report_before == "no-folder";
    const std::string report = c.report_before == "no-folder"
                                   ? work + "/no such folder/" + c.name + ".txt"
                                   : work + "/" + c.name + ".txt";
    std::remove(report.c_str());
    if (c.report_before == "empty") {
      write_file(report, "");
    } else if (!none_made && !made_by_call) {
      std::string before;
      check(read_file(dir + "/" + c.report_before, before), c.name + ": report-before file");
      write_file(report, before);
    }
    ReportRequest req{};
    set(req.DataPath, c.data == "absent" ? work + "/no such data file" : dir + "/" + c.data);
    set(req.ReportPath, report);
    req.HostKind = c.host_kind;
    req.CaptionVariant = c.caption_variant;
    std::vector<uint8_t> options = c.options;
    int32_t rc = call(fn, &req, options.data());
    check(rc == c.result,
          c.name + ": result " + std::to_string(rc) + ", want " + std::to_string(c.result));
    for (const auto& [off, v] : c.options_after)
      check(options[off] == v, c.name + ": option byte " + std::to_string(off) + " is " +
                                   std::to_string(options[off]) + ", want " + std::to_string(v));

    std::string got, want;
    bool exists = read_file(report, got);
    const std::string expected = dir + "/expected/" + c.name + ".txt";
    if (none_made) {
      check(!exists, c.name + ": no report file made");
      continue;
    }
    if (made_by_call) check(exists, c.name + ": the report file was made");
    if (update) {
      write_file(expected, got);
      continue;
    }
    check(read_file(expected, want), c.name + ": expected file " + expected);
    check(got == want, c.name + ": report bytes differ from " + expected);
  }
}

// ---- The long-running host ------------------------------------------------

// Resident memory in bytes, or -1.
long long resident_bytes() {
#if defined(_WIN32)
  PROCESS_MEMORY_COUNTERS pmc;
  return GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)
             ? static_cast<long long>(pmc.WorkingSetSize)
             : -1;
#else
  std::ifstream f("/proc/self/statm");
  long long pages = 0, resident = -1;
  if (!(f >> pages >> resident)) return -1;
  return resident * 4096;
#endif
}

// Under AddressSanitizer freed memory stays in quarantine, so resident
// memory grows without a leak; LeakSanitizer watches for leaks there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasurable = false;
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
constexpr bool kMemoryIsMeasurable = false;
#  else
constexpr bool kMemoryIsMeasurable = true;
#  endif
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

// Every export called again and again in one process, failing calls among
// them: the report bytes stay the same call after call, and neither memory
// nor open files grow.
void run_soak(Library& lib, Exports& x, const std::string& golden, const std::string& work,
              int rounds) {
  const std::string dir = work + "/soak";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string report = dir + "/report.txt", missing = dir + "/missing";
  DllNfo nfo{};
  set(nfo.FramePath, golden + "/data/frames_ascii.txt");
  x.ExtDLLNfo(&nfo);

  std::vector<Fixture> all = fixtures(lib, golden);
  std::vector<std::string> tables;
  for (Fixture& f : all) {
    f.data = copy_data(f, dir);
    write_file(report, "");
    call(f, f.data, report);
    tables.emplace_back();
    read_file(report, tables.back());
  }
  long handles = 0;
  long long memory = 0;
  int wrong = 0;
  std::string got;
  for (int i = 0; i < rounds; ++i) {
    if (i == rounds / 10) {  // after the warm-up
      handles = open_handles();
      memory = resident_bytes();
    }
    for (size_t k = 0; k < all.size(); ++k) {
      write_file(report, "");
      if (call(all[k], all[k].data, report) != 21 || !read_file(report, got) || got != tables[k])
        ++wrong;
      if (i % 3 == 0 && !(all[k].f->flags & kHostHandle) && call(all[k], missing, report) != 96)
        ++wrong;
      if (i % 5 == 0 && !(all[k].f->flags & (kCreatesReport | kHostHandle)) &&
          call(all[k], all[k].data, missing) != 48)
        ++wrong;
    }
    ShortStr s;
    x.GetStMonth(&s, i % 14);
    x.GetStDayOfWeek(&s, i % 8);
    x.stNma(&s, i % 23);
    if (!x.GetDLLVersionInfo()) ++wrong;
    if (i % 1000 == 0) {  // each writes a line or two to the console
      const FrameChars* t = nullptr;
      x.SetCharsCh(&t);
      x.ExtDLLNfo(&nfo);
      if (!t) ++wrong;
    }
  }
  check(wrong == 0, "long run: " + std::to_string(wrong) + " call(s) of " + std::to_string(rounds) +
                        " rounds gave another result or other bytes");
  check(closed_by_library(report) && closed_by_library(all.empty() ? report : all[0].data),
        "long run: files not held");
  const long handles_after = open_handles();
  check(handles_after == handles, "long run: open handles " + std::to_string(handles) + " -> " +
                                      std::to_string(handles_after));
  const long long memory_after = resident_bytes();
  std::printf("long run: %d rounds of %zu report export(s); resident %lld -> %lld KiB\n", rounds,
              all.size(), memory / 1024, memory_after / 1024);
  if (kMemoryIsMeasurable && memory > 0)
    check(memory_after - memory < 256 * 1024, "long run: resident memory grew by " +
                                                  std::to_string((memory_after - memory) / 1024) +
                                                  " KiB");
}

// ---- The version resource (Windows) ----------------------------------------

#if defined(_WIN32)
// What the version API shows for the DLL must agree with the library's own
// version record: file and product version major.minor.0.VersionCode, where
// VersionText "MMmm" is major and minor; the product version string is
// VersionText and the description is Description.
void run_version_resource(const std::string& path, Exports& x) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  check(size != 0, "version resource present");
  if (size == 0) return;
  std::vector<char> block(size);
  check(GetFileVersionInfoA(path.c_str(), 0, size, block.data()) != 0, "version resource read");

  const DllVersionInfo* v = x.GetDLLVersionInfo();
  const std::string text = get(v->VersionText);
  check(text.size() == 4, "VersionText is MMmm");
  const int major = std::stoi(text.substr(0, 2));
  const int minor = std::stoi(text.substr(2, 2));
  const auto code = static_cast<DWORD>(v->VersionCode);

  void* p = nullptr;
  UINT len = 0;
  check(VerQueryValueA(block.data(), "\\", &p, &len) && len >= sizeof(VS_FIXEDFILEINFO),
        "fixed file info");
  if (p) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(p);
    const DWORD ms = static_cast<DWORD>(MAKELONG(minor, major));
    check(fixed->dwSignature == 0xFEEF04BD, "fixed file info signature");
    check(fixed->dwFileVersionMS == ms && fixed->dwFileVersionLS == code,
          "file version " + std::to_string(fixed->dwFileVersionMS >> 16) + "." +
              std::to_string(fixed->dwFileVersionMS & 0xFFFF) + "." +
              std::to_string(fixed->dwFileVersionLS >> 16) + "." +
              std::to_string(fixed->dwFileVersionLS & 0xFFFF));
    check(fixed->dwProductVersionMS == ms && fixed->dwProductVersionLS == code, "product version");
    check(fixed->dwFileType == VFT_DLL, "file type DLL");
  }

  // The strings, in the language and code page the resource names.
  struct Translation {
    WORD language, code_page;
  };
  check(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &p, &len) &&
            len >= sizeof(Translation),
        "translation table");
  if (!p || len < sizeof(Translation)) return;
  const auto* t = static_cast<const Translation*>(p);
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\", t->language, t->code_page);
  auto value = [&](const char* name) {
    void* s = nullptr;
    UINT n = 0;
    if (!VerQueryValueA(block.data(), (std::string(prefix) + name).c_str(), &s, &n) || !s)
      return std::string("(none)");
    return std::string(static_cast<const char*>(s));
  };
  const std::string file_version =
      std::to_string(major) + "." + std::to_string(minor) + ".0." + std::to_string(v->VersionCode);
  const struct {
    const char* name;
    std::string want;
  } strings[] = {
      {"FileDescription", get(v->Description)},
      {"FileVersion", file_version},
      {"ProductVersion", text},
      {"OriginalFilename", "DODove.dll"},
  };
  for (const auto& s : strings) {
    const std::string got = value(s.name);
    check(got == s.want, std::string(s.name) + " is \"" + got + "\", want \"" + s.want + "\"");
  }
}
#endif

}  // namespace

long abi_host::open_handles() {
#if defined(_WIN32)
  DWORD n = 0;
  return GetProcessHandleCount(GetCurrentProcess(), &n) && n ? static_cast<long>(n) : -1;
#else
  long n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return ec ? -1 : n;
#endif
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: abi_host LIBRARY abi | golden CASES-DIR DIR WORK [--update]"
                 " | faults DIR WORK [FAULT-LIBRARY] | soak DIR WORK [ROUNDS] | race DIR WORK"
                 " | version-resource\n");
    return 2;
  }
  Library lib(argv[1]);
  if (!lib.loaded()) return 1;
  Exports x(lib);
  if (!x.complete()) return 1;
  const std::string mode = argv[2];
  if (mode == "abi") {
    run_abi(x);
    run_plugin_abi(x);
#if defined(_WIN32)
  } else if (mode == "version-resource") {
    run_version_resource(argv[1], x);
#endif
  } else if (mode == "golden" && argc >= 6) {
    run_golden(lib, x, argv[3], argv[4], argv[5], argc > 6 && std::string(argv[6]) == "--update");
  } else if (mode == "faults" && argc >= 5) {
    std::unique_ptr<Library> faulty;
    if (argc > 5) {
      faulty = std::make_unique<Library>(argv[5]);
      if (!faulty->loaded()) return 1;
    }
    run_faults(lib, faulty.get(), x, argv[3], argv[4]);
  } else if (mode == "soak" && argc >= 5) {
    run_soak(lib, x, argv[3], argv[4], argc > 5 ? std::atoi(argv[5]) : 10000);
  } else if (mode == "race" && argc >= 5) {
    run_race(lib, x, argv[1], argv[3], argv[4]);
  } else if (mode == "append" && argc >= 7) {
    run_append(lib, x, argv[3], argv[4], argv[5], std::atoi(argv[6]));
  } else {
    std::fprintf(stderr, "unknown mode\n");
    return 2;
  }
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %d failure(s)\n", mode.c_str(), failures);
  return failures == 0 ? 0 : 1;
}
