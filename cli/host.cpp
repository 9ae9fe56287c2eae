#include "host.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "codepage.h"
#include "library_console.h"
#include "report_output.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

namespace fs = std::filesystem;

namespace cli {

namespace {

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
                "show the library's console lines (set-up banner, notices) on standard error")
      ->group(group);
}

}  // namespace

void add_set_up_options(CLI::App& app, SetUp& s) {
  add_set_up_options_to(&app, s);
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
    add_set_up_options_to(sub, s);
}

namespace {

std::string open_problem(const std::string& path, const char* mode) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return "it is a folder";
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) return std::strerror(errno);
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

CLI::Validator whole_number(int64_t lo, int64_t hi) {
  return CLI::Validator(
      [lo, hi](std::string& text) -> std::string {
        int64_t v = 0;
        const char* begin = text.data();
        const char* end = begin + text.size();
        if (begin != end && *begin == '+') ++begin;  // from_chars takes no plus sign
        auto [at, ec] = std::from_chars(begin, end, v);
        if (text.empty() || ec == std::errc::invalid_argument || at != end)
          return text + " is not a whole number";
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
  out.len = static_cast<uint8_t>(text.size());
  std::memcpy(out.text, text.data(), text.size());
}

namespace {

// The library takes a file it cannot read for none and uses its built-in
// set; the user hears of it once.
void warn_unreadable(const SetUp& s) {
  static bool warned = false;
  if (warned) return;
  warned = true;
  struct File {
    const std::string& path;
    const char* what;
    const char* instead;
  };
  for (const File& f :
       {File{s.frames, "frame file", "frames"}, File{s.templates, "template file", "captions"}}) {
    std::string why = f.path.empty() ? "" : read_problem(f.path);
    if (!why.empty())
      std::fprintf(stderr, "dodove: cannot read the %s %s (%s); using the built-in %s\n", f.what,
                   f.path.c_str(), why.c_str(), f.instead);
  }
}

void set_up_with(int32_t(DODOVE_CALL* call)(DllNfo*), const SetUp& s) {
  DllNfo nfo{};
  fill(nfo.FramePath, s.frames, "the frame file path");
  fill(nfo.TemplatePath, s.templates, "the template file path");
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
  byte = 1;
  sub->add_flag_callback(
      "--no-" + name, [&byte] { byte = 0; }, "leave out " + what);
}

namespace {

void ensure_exists(const std::string& path) {
  if (path.empty()) return;
  // Opening for appending creates the file and leaves an existing one as it is.
  std::ofstream f(path, std::ios::binary | std::ios::app);
}

// The library's 96: the data file cannot be opened, or a lines file ends
// inside one of its 291-byte records.
Failure data_failure(const ReportArgs& r) {
  std::string why = read_problem(r.data);
  if (!why.empty()) return Failure{1, "cannot read the data file " + r.data + ": " + why};
  if (r.lines_file) {
    std::error_code ec;
    auto size = fs::file_size(r.data, ec);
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
  ReportOutput out(r.report);
  ReportRequest req{};
  fill(req.DataPath, r.data, "the data file path");
  fill(req.ReportPath, out.path(), "the report file path");
  req.HostKind = r.host_kind;
  req.CaptionVariant = r.caption_variant;
  set_up_library(s);
  ensure_exists(out.path());
  int32_t result = call_library(s.verbose, [&] { return call(&req); });
  // What the library wrote before a failure goes out too, as it stays in a file.
  out.finish();
  switch (result) {
    case DODOVE_OK:
      return;
    case DODOVE_NO_REPORT: {
      std::string why = append_problem(r.report);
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

void show_file(const std::string& path, ftn::CodePage page) {
  std::string why = read_problem(path);
  if (!why.empty()) throw Failure{1, "cannot read " + path + ": " + why};
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) throw Failure{1, "cannot read " + path + ": " + std::strerror(errno)};
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // Through a fixed buffer, so a report of any size shows in little memory.
  // A CR at the end of a chunk waits for the next one, which may start with
  // the LF of the same line end.
  std::string chunk(1 << 16, '\0');
  std::string text;
  bool held_cr = false;
  for (;;) {
    size_t start = held_cr ? 1 : 0;
    if (held_cr) chunk[0] = '\r';
    size_t n = start + std::fread(chunk.data() + start, 1, chunk.size() - start, f.get());
    if (std::ferror(f.get())) throw Failure{1, "cannot read " + path + ": " + std::strerror(errno)};
    bool more = !std::feof(f.get());
    held_cr = more && n > 0 && chunk[n - 1] == '\r';
    if (held_cr) --n;
    text = ftn::to_utf8(std::string_view(chunk.data(), n), page);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (!more) break;
  }
  std::fflush(stdout);
}

}  // namespace cli
