// The subcommands of dodove; each file adds its own to the app.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "host.h"

namespace cli {

void add_caption_command(CLI::App& app, const SetUp& setup);
// Appends a caption to the report file as a plug-in host writes one:
// WritePluginCaption into the file, opened for appending, with the block
// the plug-in set-up loaded.
void write_plugin_caption(bool verbose, const std::string& report, const std::string& text);
// The demo's template file, one block for each caption style.
void write_demo_templates(const std::string& path);
void add_info_commands(CLI::App& app, const SetUp& setup);
// "dodove 27.0.0", then the library's version record, one labelled value a
// line (no set-up needed).
std::string version_text(bool verbose = false);
void add_demo_command(CLI::App& app, const SetUp& setup);
// ingest (mailers' logs into a folder of data files) and stats (every
// report straight from mailers' logs).
void add_ingest_commands(CLI::App& app, const SetUp& setup);
void add_post_command(CLI::App& app, const SetUp& setup);
// keep: binkd logs into the history.
void add_keep_command(CLI::App& app);

}  // namespace cli
