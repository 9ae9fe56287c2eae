// dodove: the command-line host of the dodove report library. It does what
// a host program does for one call: sets the library up with ExtDLLNfo,
// then makes one report through the library's exported C interface.
#include <cstdio>
#include <cstring>
#include <exception>
#include <sstream>
#include <vector>

#include "commands.h"
#include "library_load.h"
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

int run(int argc, char** argv) {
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

  // "dodove help [SUBCOMMAND]" is "dodove [SUBCOMMAND] --help".
  std::vector<const char*> args(argv, argv + argc);
  if (argc >= 2 && std::strcmp(argv[1], "help") == 0) {
    if (argc >= 3 && argv[2][0] != '-' &&
        app.get_subcommands([&](CLI::App* sub) { return sub->get_name() == argv[2]; }).empty()) {
      cli::print_stderr("dodove: %s is not a subcommand; dodove --help lists them\n", argv[2]);
      return 2;
    }
    args.erase(args.begin() + 1);
    args.push_back("--help");
  }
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
      cli::print_stderr("dodove: %s is not %s; dodove --help lists them\n", rest[0].c_str(),
                        rest[0][0] == '-' ? "an option of dodove" : "a subcommand");
      return 2;
    }
    show_text(app, e);
    return 2;
  } catch (const cli::Failure& f) {
    std::fflush(stdout);
    cli::print_stderr("dodove: %s\n", f.message.c_str());
    return f.code;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    cli::print_stderr("dodove: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (int code = cli::load_library()) return code;
  // Help and version texts went to standard output too.
  return cli::close_stdout(run(argc, argv));
}
