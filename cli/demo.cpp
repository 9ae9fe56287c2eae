// dodove demo: writes a sample mailer day into a folder, makes every
// report the library has from it into DIR/report.txt, and shows the report.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "commands.h"
#include "demo_data.h"
#include "os_file.h"
#include "reports.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

std::string new_folder_name() {
  std::string base = "dodove-demo";
  if (!fs::exists(os::path(base))) return base;
  for (int i = 2;; ++i) {
    std::string name = base + "-" + std::to_string(i);
    if (!fs::exists(os::path(name))) return name;
  }
}

void make_demo(const SetUp& setup, std::string dir) {
  if (dir.empty()) dir = new_folder_name();
  std::error_code ec;
  fs::create_directories(os::path(dir), ec);
  if (ec) throw Failure{1, "cannot make the folder " + dir + ": " + ec.message()};
  // The demo's own caption templates, unless --templates names others.
  SetUp demo_setup = setup;
  if (demo_setup.templates.empty()) {
    demo_setup.templates = dir + "/captions.tpl";
    write_demo_templates(demo_setup.templates);
  }
  const datafiles::DataFolder folder{dir};
  const std::string report = dir + "/report.txt";
  // Every report is appended; a report left by an earlier demo in the same
  // folder is started afresh.
  if (!std::ofstream(os::path(report), std::ios::binary | std::ios::trunc))
    throw Failure{1, "cannot write the report file " + report + ": " + append_problem(report)};
  datafiles::write_demo_data(folder);

  ReportRun run(demo_setup, report);
  append_reports(run, folder, every_report(), RunSettings{});

  print_stderr("dodove: the demo report, %s (code page 437, shown as UTF-8):\n\n", report.c_str());
  show_file(report);
}

}  // namespace

void add_demo_command(CLI::App& app, const SetUp& setup) {
  auto dir = std::make_shared<std::string>();
  auto* sub = app.add_subcommand(
      "demo", "write sample data into DIR, append every report to DIR/report.txt and show it");
  sub->add_option("dir", *dir, "the folder (default: a new folder dodove-demo here)")
      ->type_name("DIR");
  sub->callback([dir, &setup] { make_demo(setup, *dir); });
}

}  // namespace cli
