// The subcommands of dodove; each file adds its own to the app.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>

#include "host.h"

namespace cli {

// The demo folder: every report appends to report(); the data files sit
// beside it.
struct Demo {
  const SetUp& setup;
  std::string dir;
  std::string at(const std::string& name) const { return dir + "/" + name; }
  std::string report() const { return at("report.txt"); }
};

void add_detail_command(CLI::App& app, const SetUp& setup);
void demo_detail(const Demo& demo);
void add_info_commands(CLI::App& app, const SetUp& setup);
void add_demo_command(CLI::App& app, const SetUp& setup);

}  // namespace cli
