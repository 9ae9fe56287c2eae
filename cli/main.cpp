// dodove: the command-line host of the dodove report library. It does what
// a host program does for one call: sets the library up with ExtDLLNfo,
// then makes one report through the library's exported C interface.
#include <cstdio>
#include <exception>

#include "commands.h"

int main(int argc, char** argv) {
  CLI::App app{"dodove: box-drawn FTN mailer reports (code page 437) from data files"};
  app.require_subcommand(1);
  app.fallthrough();
  app.set_version_flag("--version", cli::version_text,
                       "print the library's version record and exit");
  cli::SetUp setup;
  cli::add_set_up_options(app, setup);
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
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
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
