// dodove: the command-line host of the dodove report library. It does what
// a host program does for one call: sets the library up with ExtDLLNfo,
// then makes one report through the library's exported C interface.
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "commands.h"
#include "library_load.h"

int main(int argc, char** argv) {
  if (int code = cli::load_library()) return code;
  CLI::App app{"dodove: box-drawn FTN mailer reports (code page 437) from data files", "dodove"};
  app.get_formatter()->label("REQUIRED", "(required)");
  app.require_subcommand(1);
  app.fallthrough();
  app.set_version_flag(
      "--version", [] { return cli::version_text(); },
      "print the library's version record and exit");
  cli::SetUp setup;
  cli::add_detail_command(app, setup);
  cli::add_tables_commands(app, setup);
  cli::add_lines_command(app, setup);
  cli::add_transfer_command(app, setup);
  cli::add_histograms_commands(app, setup);
  cli::add_summary_command(app, setup);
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
    args.erase(args.begin() + 1);
    args.push_back("--help");
  }
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // A first word that is no subcommand or option is left over unparsed.
    std::vector<std::string> rest = app.remaining();
    if (app.get_subcommands().empty() && !rest.empty() && !rest[0].empty()) {
      std::fprintf(stderr, "dodove: %s is not %s; dodove --help lists them\n", rest[0].c_str(),
                   rest[0][0] == '-' ? "an option of dodove" : "a subcommand");
      return 2;
    }
    app.exit(e);
    return 2;
  } catch (const cli::Failure& f) {
    std::fflush(stdout);
    std::fprintf(stderr, "dodove: %s\n", f.message.c_str());
    return f.code;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "dodove: %s\n", e.what());
    return 1;
  }
  return 0;
}
