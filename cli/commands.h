// The subcommands of dodove; each file adds its own to the app.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>

#include "host.h"

namespace cli {

// A folder of data files under their fixed names (written by the demo or
// by the log reader) and the report file every report is appended to.
struct ReportFolder {
  const SetUp& setup;
  std::string dir;
  std::string report;
  std::string at(const std::string& name) const { return dir + "/" + name; }
  std::string sessions() const { return at("sessions.dat"); }
  std::string numbered_sessions() const { return at("numbered.dat"); }
  std::string links() const { return at("links.dat"); }
  std::string transfer() const { return at("transfer.dat"); }
  std::string lines() const { return at("lines.dat"); }
};

// Appends every report the library makes, in the order a host makes them,
// with the demo's defaults (every column and section on).
void append_every_report(const ReportFolder& folder);

void add_detail_command(CLI::App& app, const SetUp& setup);
void append_detail_report(const ReportFolder& folder);
void add_info_commands(CLI::App& app, const SetUp& setup);
void add_demo_command(CLI::App& app, const SetUp& setup);
// ingest (binkd logs into a folder of data files) and stats (every report
// straight from binkd logs).
void add_ingest_commands(CLI::App& app, const SetUp& setup);

}  // namespace cli
