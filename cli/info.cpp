// dodove version, lookup and view: the library's constant answers, and a
// report shown on a UTF-8 terminal.
#include <map>
#include <string>

#include "commands.h"
#include "html_page.h"
#include "library_console.h"

namespace cli {

namespace {

// The length comes from len, not from a terminating zero, so bytes of text beyond len never get
// in. The bytes are copied unconverted.
std::string text_of(const ShortStr& s) {
  return std::string(s.text, s.len);
}

}  // namespace

// Only GetDLLVersionInfo runs under the console redirection; the record is read through its
// pointer after standard output is back.
std::string version_text(bool verbose) {
  const DllVersionInfo* v = call_library(verbose, [] { return GetDLLVersionInfo(); });
  return std::string("dodove ") + DODOVE_VERSION +
         "\nlibrary version text: " + text_of(v->VersionText) +
         "\nlibrary description: " + text_of(v->Description) +
         "\nlibrary version code: " + std::to_string(v->VersionCode);
}

// The callbacks keep a reference to setup and read it only when they run, so setup must outlive
// the parsing of app.
void add_info_commands(CLI::App& app, const SetUp& setup) {
  auto* version = app.add_subcommand(
      "version", "print the command's version, then the library's version record");
  version->callback([&setup] {
    set_up_library(setup);
    write_stdout(version_text(setup.verbose) + "\n");
  });

  struct Lookup {
    std::string kind;
    int32_t number = 0;
  };
  // Each lookup with the numbers the library has a name for.
  struct Kind {
    void(DODOVE_CALL* call)(ShortStr*, int32_t);
    const char* numbers;
  };
  // Static, so the callback can use it without a capture after this function has returned. Its
  // keys must match the IsMember list below, or at() throws for a kind the parser let through.
  static const std::map<std::string, Kind> kinds = {
      {"month", {GetStMonth, "months are 1 to 12"}},
      {"weekday", {GetStDayOfWeek, "weekdays are 0 (Sunday) to 6"}},
      {"title", {_stNma, "titles are 1 to 21, with gaps"}}};
  // The parser fills this after the function has returned; the callback's copy of the pointer
  // keeps it alive.
  auto lookup = std::make_shared<Lookup>();
  auto* sub = app.add_subcommand("lookup", "print a month name, weekday name or report title");
  sub->add_option("kind", lookup->kind, "month (1-12), weekday (0 = Sunday) or title (1-21)")
      ->required()
      ->check(CLI::IsMember({"month", "weekday", "title"}));
  sub->add_option("number", lookup->number, "the number to look up")
      ->required()
      ->check(whole_number(INT32_MIN, INT32_MAX));
  sub->callback([lookup, &setup] {
    set_up_library(setup);
    const Kind& kind = kinds.at(lookup->kind);
    ShortStr out{};
    call_library(setup.verbose, [&] { kind.call(&out, lookup->number); });
    // An empty name means the library has none for the number: if 13 leaves out empty, month 13
    // ends with code 2 and "there is no month 13 (months are 1 to 12)".
    if (out.len == 0)
      throw Failure{2, "there is no " + lookup->kind + " " + std::to_string(lookup->number) + " (" +
                           kind.numbers + ")"};
    write_stdout(cp437_to_utf8(text_of(out)) + "\n");
  });

  auto file = std::make_shared<std::string>();
  auto* view =
      app.add_subcommand("view", "show a report file (code page 437, 850 or 866) as UTF-8");
  view->add_option("file", *file, "the report file")->required()->type_name("FILE");
  auto html = std::make_shared<HtmlArgs>();
  add_html_options(view, *html, true);
  add_codepage_option(view, html->page, "the code page the report is in");
  view->callback([file, html] {
    // Standard output, asked for by an empty path or "-", has no folder to check.
    if (html->wanted() && !html->path.empty() && html->path != "-")
      check_output("--html", html->path, false, true);
    if (html->wanted())
      write_view_page(*html, *file);
    else
      show_file(*file, html->page);
  });
}

}  // namespace cli
