// dodove: the command-line host of the dodove report library. It does what
// a host program does for one call: sets the library up with ExtDLLNfo,
// then makes one report through the library's exported C interface.
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "library_load.h"
#include "os_file.h"
#include "reports.h"

namespace {

// A help or version text, through the checked writes of standard output,
// or the parser's message for a bad command line.
int show_text(CLI::App& app, const CLI::Error& e) {
  std::ostringstream text, error;
  const int rc = app.exit(e, text, error);
  cli::write_stderr(error.str());
  try {
    cli::write_stdout(text.str());
  } catch (const cli::Failure& f) {
    cli::print_stderr("dodove: %s\n", f.message.c_str());
    return f.code;
  }
  return rc;
}

// "dodove help [SUBCOMMAND]" is "dodove [SUBCOMMAND] --help"; false, with
// the message said, for a word after it that is no subcommand.
bool rewrite_help(CLI::App& app, std::vector<std::string>& words) {
  if (words.size() < 2 || words[1] != "help") return true;
  if (words.size() >= 3 && words[2][0] != '-' &&
      app.get_subcommands([&](CLI::App* sub) { return sub->get_name() == words[2]; }).empty()) {
    cli::print_stderr("dodove: %s is not a subcommand; dodove --help lists them\n",
                      os::shown(words[2]).c_str());
    return false;
  }
  words.erase(words.begin() + 1);
  words.push_back("--help");
  return true;
}

int run(std::vector<std::string> words) {
  CLI::App app{"dodove: box-drawn FTN mailer reports (code page 437) from data files", "dodove"};
  app.get_formatter()->label("REQUIRED", "(required)");
  app.require_subcommand(1);
  app.fallthrough();
  app.set_version_flag(
      "--version", [] { return cli::version_text(); },
      "print the command's version and the library's version record, and exit");
  cli::SetUp setup;
  cli::add_report_commands(app, setup);
  cli::add_caption_command(app, setup);
  cli::add_info_commands(app, setup);
  cli::add_demo_command(app, setup);
  cli::add_ingest_commands(app, setup);
  cli::add_post_command(app, setup);
  cli::add_keep_command(app);
  cli::add_set_up_options(app, setup);

  if (!rewrite_help(app, words)) return 2;
  std::vector<const char*> args;
  for (const std::string& w : words) args.push_back(w.c_str());
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::CallForHelp& e) {
    return show_text(app, e);
  } catch (const CLI::CallForAllHelp& e) {
    return show_text(app, e);
  } catch (const CLI::CallForVersion& e) {
    return show_text(app, e);
  } catch (const CLI::ParseError& e) {
    // A first word that is no subcommand or option is left over unparsed.
    std::vector<std::string> rest = app.remaining();
    if (app.get_subcommands().empty() && !rest.empty() && !rest[0].empty()) {
      cli::print_stderr("dodove: %s is not %s; dodove --help lists them\n",
                        os::shown(rest[0]).c_str(),
                        rest[0][0] == '-' ? "an option of dodove" : "a subcommand");
      return 2;
    }
    show_text(app, e);
    return 2;
  } catch (const cli::Failure& f) {
    std::fflush(stdout);
    cli::print_stderr("dodove: %s\n", os::shown(f.message).c_str());
    return f.code;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    cli::print_stderr("dodove: %s\n", os::shown(e.what()).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (int code = cli::load_library()) return code;
  // Help and version texts went to standard output too.
  return cli::close_stdout(run(os::arguments(argc, argv)));
}
