/*
 * Carries a subcommand from its options to a finished library call: it checks values and output
 * paths, converts paths and typed texts, sets the library up, makes the call and turns the result
 * code into a Failure with a reason. The library has to be set up before a report is called;
 * run_report does both steps, while call_report does the second alone. Paths pass through
 * library_path and then fill before they enter a record. Problems with files are found by opening
 * them, since the library returns no more than a number.
 */
#include "host.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "codepage.h"
#include "library_console.h"
#include "os_file.h"
#include "packet_file.h"
#include "report_output.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <windows.h>
#else
#  include <langinfo.h>

#  include <clocale>
#endif

namespace fs = std::filesystem;

namespace cli {

namespace {

// The app and its subcommands all bind to the same SetUp, so it makes no difference to the reader
// of s on which side of the subcommand's name an option stood.
void add_set_up_options_to(CLI::App* app, SetUp& s) {
  const std::string group = "Library options";
  app->add_option("--frames", s.frames, "frame character file (default: the built-in frames)")
      ->type_name("FILE")
      ->group(group);
  app->add_option("--templates", s.templates,
                  "caption template file (default: the built-in captions)")
      ->type_name("FILE")
      ->group(group);
  app->add_flag("--verbose", s.verbose,
                "show the library's console lines (set-up banner, notices) on standard error, "
                "and on Windows whether the output is a console")
      ->each([](const std::string&) { describe_consoles(); })
      ->group(group);
}

}  // namespace

void add_set_up_options(CLI::App& app, SetUp& s) {
  add_set_up_options_to(&app, s);
  // With a filter, CLI11 returns the subcommands that have been defined; without one it returns
  // those found on the command line, of which there are none yet.
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
    add_set_up_options_to(sub, s);
}

namespace {

std::string open_problem(const std::string& path, const char* mode) {
  std::error_code ec;
  // Asked first because on Linux opening a folder for reading succeeds and only the later read
  // fails, which would make a folder look readable.
  if (fs::is_directory(os::path(path), ec)) return std::strerror(EISDIR);
  // Opening with "ab" makes a missing file and leaves it there, empty. Callers that must not
  // create the file have to check that it exists first, as check_output does.
  std::FILE* f = os::fopen(path, mode);
  if (!f) return os::open_error_text(errno);
  std::fclose(f);
  return "";
}

}  // namespace

std::string read_problem(const std::string& path) {
  return open_problem(path, "rb");
}

std::string append_problem(const std::string& path) {
  return open_problem(path, "ab");
}

void check_output(const std::string& option, const std::string& path, bool is_folder,
                  bool replaced) {
  fs::path folder = is_folder ? os::path(path) : os::path(path).parent_path();
  // A bare file name such as "report.txt" has no parent path; its folder is the current one.
  if (folder.empty()) folder = ".";
  const std::string what = is_folder ? option : option + " " + path;
  try {
    publish::check_writable_folder(os::utf8(folder));
  } catch (const std::runtime_error& e) {
    throw Failure{1, what + ": " + e.what()};
  }
  std::error_code ec;
  // A missing file ends the check here: its folder was found writable above, and append_problem
  // would create it.
  if (is_folder || !fs::exists(os::path(path), ec)) return;
  std::string why = append_problem(path);
#if defined(_WIN32)
  // _doserrno still holds the error of the open in append_problem, so no other file call may come
  // between the two.
  if (replaced && _doserrno == ERROR_SHARING_VIOLATION) return;
#else
  (void)replaced;
#endif
  if (!why.empty()) throw Failure{1, what + ": cannot write " + path + ": " + why};
}

CLI::Validator whole_number(int64_t lo, int64_t hi) {
  return CLI::Validator(
      [lo, hi](std::string& text) -> std::string {
        int64_t v = 0;
        const char* begin = text.data();
        const char* end = begin + text.size();
        // Only when something is there to skip, so "+5" is read as 5 while an empty text reaches
        // the first message.
        if (begin != end && *begin == '+') ++begin;  // from_chars takes no plus sign
        auto [at, ec] = std::from_chars(begin, end, v);
        // at != end catches trailing characters: "12x" stops at the x and is no whole number. A
        // number too long for 64 bits still has its digits consumed, so it gets the range message
        // below instead.
        if (text.empty() || ec == std::errc::invalid_argument || at != end)
          return text + " is not a whole number";
        // Both ends are allowed. With 1 to 100000, "0" and "100001" are refused and "100000"
        // passes.
        if (ec == std::errc::result_out_of_range || v < lo || v > hi)
          return text + " is out of range: " + std::to_string(lo) + " to " + std::to_string(hi);
        return "";
      },
      "");
}

void fill(ShortStr& out, std::string_view text, std::string_view what) {
  if (text.size() > sizeof out.text)
    throw Failure{2, std::string(what) + " is " + std::to_string(text.size()) +
                         " bytes long; the library takes at most 255: " + std::string(text)};
  // The check above keeps the length within 255, so the cast to one byte loses nothing. No
  // terminator is written and the bytes after the text are left alone; len alone says where the
  // text ends.
  out.len = static_cast<uint8_t>(text.size());
  std::memcpy(out.text, text.data(), text.size());
}

namespace {

#if defined(_WIN32)
// The path in the ANSI code page, as the library's file calls read it;
// false when a character of it is not in that code page.
bool ansi_text(const std::wstring& wide, std::string& out) {
  if (wide.empty()) return true;
  BOOL lost = FALSE;
  // This first call only measures. Without WC_NO_BEST_FIT_CHARS Windows would swap a missing
  // character for a similar one without setting lost, and the path would name another file.
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                    static_cast<int>(wide.size()), nullptr, 0, nullptr, &lost);
  if (n <= 0 || lost) return false;
  out.assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                      out.data(), n, nullptr, &lost);
  return !lost;
}

// The short (8.3) name of a path, of its folder when the file is not there
// yet; "" when the file system gives none.
std::wstring short_name(const std::wstring& wide) {
  // GetShortPathNameW returns the length without the terminator when the name fits, the needed
  // size with it when the buffer is too small, and 0 on failure. Hence the second try with n
  // characters, and the final resize that drops the unused rest or, on failure, everything.
  auto get = [](const std::wstring& p) {
    std::wstring out(MAX_PATH, L'\0');
    DWORD n = GetShortPathNameW(p.c_str(), out.data(), static_cast<DWORD>(out.size()));
    if (n > out.size()) {
      out.resize(n);
      n = GetShortPathNameW(p.c_str(), out.data(), n);
    }
    out.resize(n < out.size() ? n : 0);
    return out;
  };
  std::wstring whole = get(wide);
  if (!whole.empty()) return whole;
  // The tail keeps its separator: for "C:\dir\new.txt" the folder is "C:\dir" and "\new.txt" is
  // put back after its short name. The tail stays in its original characters, so the caller still
  // has to convert the result.
  const size_t cut = wide.find_last_of(L"\\/");
  if (cut == std::wstring::npos || cut == 0) return L"";
  std::wstring folder = get(wide.substr(0, cut));
  return folder.empty() ? L"" : folder + wide.substr(cut);
}
#endif

}  // namespace

std::string library_path(const std::string& path, std::string_view what) {
#if defined(_WIN32)
  // DODove.dll opens its files with the ANSI calls, as its other hosts
  // expect: a path the ANSI code page cannot hold goes by its short name.
  const std::wstring wide = os::wide(path);
  std::string ansi;
  if (ansi_text(wide, ansi) || ansi_text(short_name(wide), ansi)) return ansi;
  throw Failure{1, std::string(what) + " " + path + " has characters that the ANSI code page " +
                       std::to_string(GetACP()) +
                       " lacks, and no short name: the library cannot open it; use a folder "
                       "whose name that code page can write"};
#else
  (void)what;
  return path;
#endif
}

namespace {

// The library takes a file it cannot read for none and uses its built-in
// set; the user hears of it once.
void warn_unreadable(const SetUp& s) {
  static bool warned = false;
  if (warned) return;
  // Set before the files are looked at, so a later set-up in the same process stays silent even if
  // it names other files.
  warned = true;
  struct File {
    const std::string& path;
    const char* what;
    const char* instead;
  };
  for (const File& f :
       {File{s.frames, "frame file", "frames"}, File{s.templates, "template file", "captions"}}) {
    // An empty path means the option was not given; the built-in set is then the expected one and
    // no warning is due.
    std::string why = f.path.empty() ? "" : read_problem(f.path);
    if (!why.empty())
      print_stderr("dodove: cannot read the %s %s (%s); using the built-in %s\n", f.what,
                   os::shown(f.path).c_str(), why.c_str(), f.instead);
  }
}

void set_up_with(int32_t(DODOVE_CALL* call)(DllNfo*), const SetUp& s) {
  DllNfo nfo{};
  // Converted first and measured after, since the 255-byte limit applies to the bytes the library
  // gets, not to those typed. Either step may throw, which ends the set-up before the library is
  // called. The record starts zeroed, so an empty path has length 0.
  fill(nfo.FramePath, library_path(s.frames, "the frame file"), "the frame file path");
  fill(nfo.TemplatePath, library_path(s.templates, "the template file"), "the template file path");
  warn_unreadable(s);
  call_library(s.verbose, [&] { return call(&nfo); });
}

}  // namespace

void set_up_library(const SetUp& s) {
  set_up_with(ExtDLLNfo, s);
}

void set_up_plugin(const SetUp& s) {
  set_up_with(SetDllPluginNfo, s);
}

void add_report_options(CLI::App* sub, ReportArgs& r) {
  sub->add_option("--data", r.data, "the data file to read")->required()->type_name("FILE");
  sub->add_option("--report", r.report,
                  "the report file to append to (created when missing; - for standard output)")
      ->required()
      ->type_name("FILE");
  sub->add_option("--host-kind", r.host_kind, "HostKind of the request")
      ->check(whole_number(INT32_MIN, INT32_MAX))
      ->type_name("N");
}

void add_switch(CLI::App* sub, uint8_t& byte, const std::string& name, const std::string& what) {
  // Turns the switch on at the time the option is added, so the record must not be cleared
  // afterwards. The callback keeps a reference to the byte, which has to outlive the parsing.
  byte = 1;
  sub->add_flag_callback(
      "--no-" + name, [&byte] { byte = 0; }, "leave out " + what);
}

namespace {

// The library says only that a write failed. One that failed for want of
// room leaves less than its 64 KiB buffer free on the file's disk.
bool disk_full(const std::string& path) {
  std::error_code ec;
  // Made absolute first, because a bare file name has no parent path and fs::space needs a folder
  // that exists.
  fs::path folder = fs::absolute(os::path(path), ec).parent_path();
  const fs::space_info space = fs::space(folder, ec);
  // When the space cannot be read the answer is false, so the caller gives no reason rather than a
  // guessed one.
  return !ec && space.available < 64 * 1024;
}

// The library's 96: the data file cannot be opened, or a lines file ends
// inside one of its 291-byte records.
Failure data_failure(const ReportArgs& r) {
  std::string why = read_problem(r.data);
  if (!why.empty()) return Failure{1, "cannot read the data file " + r.data + ": " + why};
  // The file opens, so for a lines file the cut record is the likely cause. A size of 600 bytes,
  // for example, holds two records of 291 and 18 bytes left over.
  if (r.lines_file) {
    std::error_code ec;
    auto size = fs::file_size(os::path(r.data), ec);
    return Failure{1, "the data file " + r.data + " ends inside a record (" +
                          (ec ? std::string("its size") : std::to_string(size) + " bytes") +
                          " is not a whole number of 291-byte records): it is probably not a "
                          "lines data file; the rows before the cut were appended to " +
                          r.report};
  }
  return Failure{1, "cannot read the data file " + r.data};
}

}  // namespace

void run_report(const SetUp& s, const ReportArgs& r,
                const std::function<int32_t(const ReportRequest*)>& call) {
  // Each run_report call repeats the set-up; a caller with several reports can set up once and use
  // call_report for each.
  set_up_library(s);
  call_report(s.verbose, r, call);
}

void call_report(bool verbose, const ReportArgs& r,
                 const std::function<int32_t(const ReportRequest*)>& call) {
  // Built first because the path the library writes to comes from out, not straight from r.report.
  // Both paths are converted and measured before the lock below, so a refused path leaves no new
  // report file behind.
  ReportOutput out(r.report);
  ReportRequest req{};
  fill(req.DataPath, library_path(r.data, "the data file"), "the data file path");
  fill(req.ReportPath, library_path(out.path(), "the report file"), "the report file path");
  req.HostKind = r.host_kind;
  req.CaptionVariant = r.caption_variant;
  ReportLock lock(out.path());  // and the file made when missing
  int32_t result = call_library(verbose, [&] { return call(&req); });
  // What the library wrote before a failure goes out too, as it stays in a file.
  out.finish();
  switch (result) {
    case DODOVE_OK:
      return;
    case DODOVE_NO_REPORT: {
      std::string why = append_problem(r.report);
      // Asked only when the file does open for appending, since an open error is the more exact
      // reason. If neither check finds a cause, the message goes out without one.
      if (why.empty() && disk_full(r.report)) why = std::strerror(ENOSPC);
      throw Failure{1, "cannot write the report file " + r.report +
                           (why.empty() ? std::string() : ": " + why)};
    }
    case DODOVE_NO_DATA:
      throw data_failure(r);
    default:
      throw Failure{1, "the library returned " + std::to_string(result)};
  }
}

std::string cp437_to_utf8(std::string_view bytes) {
  return ftn::to_utf8(bytes, ftn::CodePage::cp437);
}

void add_codepage_option(CLI::App* sub, ftn::CodePage& page, const std::string& what) {
  // CLI11 runs the check before this function, so the lookup has a value when it is dereferenced.
  // Without the option page is not touched: the caller has to start it at 437 for the help text to
  // hold.
  sub->add_option_function<std::string>(
         "--codepage", [&page](const std::string& v) { page = *ftn::code_page_named(v); },
         what + " (default 437)")
      ->check(
          [](const std::string& v) {
            return ftn::code_page_named(v) ? std::string() : v + " is not 437, 850 or 866";
          },
          "")
      ->type_name("437|850|866");
}

namespace {

std::optional<ftn::Charset> locale_charset() {
  std::string name;
#if defined(_WIN32)
  // Windows passes a program's arguments in its ANSI code page.
  const UINT acp = GetACP();
  if (acp == CP_UTF8) return std::nullopt;
  // Gives names such as "CP1252"; the three numbers below are replaced by the names of the
  // charsets they stand for.
  name = "CP" + std::to_string(acp);
  if (acp == 28591) name = "ISO-8859-1";
  if (acp == 20866) name = "KOI8-R";
  if (acp == 21866) name = "KOI8-U";
#else
  // The locale's charset, read without leaving the process in that locale.
  const char* now = std::setlocale(LC_CTYPE, nullptr);
  // Copied because the next setlocale call may overwrite the text that now points to.
  const std::string saved = now ? now : "C";
  // Takes the locale from the environment. The name is copied too, before the old locale comes
  // back. The locale belongs to the whole process, so no other thread should depend on it
  // meanwhile.
  if (std::setlocale(LC_CTYPE, "")) name = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, saved.c_str());
  // ANSI_X3.4-1968 is glibc's name for the charset of the C locale. An empty name means that the
  // environment's locale could not be set.
  if (name.empty() || name == "UTF-8" || name == "ANSI_X3.4-1968") return std::nullopt;
#endif
  if (auto set = ftn::charset_named(name)) return set;
  print_stderr(
      "dodove: the locale's charset %s is none dodove reads (%s); texts typed for "
      "names, subjects and titles are read as UTF-8\n",
      name.c_str(), ftn::charset_names().c_str());
  return std::nullopt;
}

}  // namespace

std::optional<ftn::Charset> typed_charset() {
  // Worked out at the first call and kept, so the warning about an unknown charset appears at most
  // once and the locale is switched only once.
  static const std::optional<ftn::Charset> set = locale_charset();
  return set;
}

std::string typed_text(const std::string& text, ftn::CodePage page) {
  // ASCII text needs no conversion, and returning here means that a run with plain texts never
  // asks for the locale's charset nor prints its warning.
  if (ftn::is_ascii(text)) return text;
  return ftn::typed_in_page(text, typed_charset(), page);
}

std::string typed_utf8(const std::string& text) {
  if (ftn::is_ascii(text)) return text;
  return ftn::typed_in_utf8(text, typed_charset());
}

void show_file(const std::string& path, ftn::CodePage page) {
  std::string why = read_problem(path);
  if (!why.empty()) throw Failure{1, "cannot read " + path + ": " + why};
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(os::fopen(path, "rb"), std::fclose);
  // Checked again because the file may have gone since read_problem closed it.
  if (!f) throw Failure{1, "cannot read " + path + ": " + std::strerror(errno)};
#if defined(_WIN32)
  // In text mode Windows would write each "\n" as CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // Through a fixed buffer, so a report of any size shows in little memory.
  std::string chunk(1 << 16, '\0');
  ftn::Utf8Stream text(page);
  for (;;) {
    size_t n = std::fread(chunk.data(), 1, chunk.size(), f.get());
    // A short read can mean an error as well as the end, so the error is asked for before the
    // chunk is written. Chunks from earlier rounds are already on standard output by then.
    if (std::ferror(f.get())) throw Failure{1, "cannot read " + path + ": " + std::strerror(errno)};
    write_stdout(text.feed(std::string_view(chunk.data(), n)));
    // A file of exactly 65536 bytes fills the first chunk and takes a second round with n = 0.
    if (n < chunk.size()) break;
  }
}

}  // namespace cli
