// What every dodove subcommand shares: setting the library up, turning
// command-line paths into records, calling a report export and reporting
// its result, and showing code-page-437 text on a UTF-8 terminal.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "codepage.h"
#include "console.h"
#include "dodove.h"

namespace cli {

// A failure the command reports on standard error before exiting with code.
struct Failure {
  int code;
  std::string message;
};

// --frames and --templates, given to ExtDLLNfo before any other call, and
// --verbose: the library's console lines on standard error (otherwise they
// are dropped; see library_console.h).
struct SetUp {
  std::string frames;
  std::string templates;
  bool verbose = false;
};

// The three options, on app and on each of its subcommands, so that every
// subcommand's help lists them and they may follow the subcommand's name.
// Call once every subcommand has been added.
void add_set_up_options(CLI::App& app, SetUp& s);

// Why the file at path cannot be read (the system's reason: "No such file
// or directory", "Permission denied", "Is a directory"), or "" when it can.
std::string read_problem(const std::string& path);
// The same for appending to it; a missing file that can be made is fine.
std::string append_problem(const std::string& path);

// Refuses, before anything is read, an output that cannot be written
// (exit 1): a folder (is_folder) or the folder a file is made in that is
// missing, "OPTION PATH: no folder F", or in which no file can be made,
// "OPTION PATH: cannot write in F: <reason>"; and a file that is a folder or
// cannot be appended to (one that is replaced whole only needs not be held
// open by another program, which may let go before it is replaced).
void check_output(const std::string& option, const std::string& path, bool is_folder,
                  bool replaced = false);

// A check that an option's value is a whole number from lo to hi, whose
// message says which of the two it is not.
CLI::Validator whole_number(int64_t lo, int64_t hi);

// Copies text into a record string; a text longer than 255 bytes is refused
// (exit 2) rather than cut, since a cut path would name another file.
void fill(ShortStr& out, std::string_view text, std::string_view what);

// A path (UTF-8) as the library can open it: the same bytes on Linux; on
// Windows in the ANSI code page, or the short name where that code page
// lacks one of its characters. Throws a Failure when there is neither.
std::string library_path(const std::string& path, std::string_view what);

// Calls ExtDLLNfo with the two paths (empty paths keep the default frames).
void set_up_library(const SetUp& s);
// The plug-in set-up: SetDllPluginNfo with the two paths.
void set_up_plugin(const SetUp& s);

// The fields of a ReportRequest, as options of one subcommand.
struct ReportArgs {
  std::string data;
  std::string report;
  int32_t host_kind = 0;
  int32_t caption_variant = 0;
  // The data file is a binary lines file, which the library also refuses
  // when it ends inside a record.
  bool lines_file = false;
};

void add_report_options(CLI::App* sub, ReportArgs& r);

// On a library already set up: creates the report file when it is missing,
// builds the request and makes the call; a result of 48 or 96 becomes a
// Failure naming the file.
void call_report(bool verbose, const ReportArgs& r,
                 const std::function<int32_t(const ReportRequest*)>& call);
// Sets the library up, then call_report.
void run_report(const SetUp& s, const ReportArgs& r,
                const std::function<int32_t(const ReportRequest*)>& call);

// A switch that is on unless its --no-NAME flag is given.
void add_switch(CLI::App* sub, uint8_t& byte, const std::string& name, const std::string& what);

// Code page 437 to UTF-8; CR LF and lone CR become "\n", and the control
// bytes show as the glyphs the code page gives them.
std::string cp437_to_utf8(std::string_view bytes);

// --codepage 437|850|866 (default 437) on sub, into page; `what` says what
// it chooses.
void add_codepage_option(CLI::App* sub, ftn::CodePage& page, const std::string& what);

// The charset of the texts typed on the command line (names, subjects,
// titles): the locale's, none for UTF-8. A C or POSIX locale reads them as
// UTF-8 too (cron's environment has no other); a charset that is neither
// UTF-8 nor one publish/ knows is read as UTF-8 as well, said once on
// standard error.
std::optional<ftn::Charset> typed_charset();
// A typed text in the report's code page, and in UTF-8 for a web page.
std::string typed_text(const std::string& text, ftn::CodePage page);
std::string typed_utf8(const std::string& text);

// Writes a file in a code page to standard output as UTF-8; a file that
// cannot be read is a Failure naming it.
void show_file(const std::string& path, ftn::CodePage page = ftn::CodePage::cp437);

}  // namespace cli
