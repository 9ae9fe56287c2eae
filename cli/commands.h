// The subcommands of dodove; each file adds its own to the app.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>

#include "host.h"

namespace cli {

void add_detail_command(CLI::App& app, const SetUp& setup);
void add_info_commands(CLI::App& app, const SetUp& setup);
void add_demo_command(CLI::App& app, const SetUp& setup);

}  // namespace cli
