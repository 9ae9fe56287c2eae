// The subcommands of dodove; each file adds its own to the app.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <vector>

#include "data_files.h"
#include "host.h"

namespace cli {

// A folder of data files under their fixed names (written by the demo or
// by the log reader) and the report file every report is appended to.
struct ReportFolder {
  const SetUp& setup;
  std::string dir;
  std::string report;
  // The length of the reported period in hours; 0 is one day.
  int64_t period_hours = 0;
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
// The --no- flags of the detail tables' switches (the I variant has no DCE).
void add_detail_switches(CLI::App* sub, DetailTableOptions& o, bool with_dce);

// The numbered detail tables and the two link tables.
void add_tables_commands(CLI::App& app, const SetUp& setup);
void append_tables_reports(const ReportFolder& folder);
// The numbered session file and the link file, derived from the sessions.
void write_tables_data(const ReportFolder& folder, const std::vector<SessionData>& sessions);
void add_lines_command(CLI::App& app, const SetUp& setup);
void add_transfer_command(CLI::App& app, const SetUp& setup);
void append_lines_report(const ReportFolder& folder);
void append_transfer_report(const ReportFolder& folder);
// The demo's lines data file and its transfer data file, derived from its sessions.
void write_lines_demo_data(const ReportFolder& folder);
void add_histograms_commands(CLI::App& app, const SetUp& setup);
void append_histograms_report(const ReportFolder& folder);
void add_summary_command(CLI::App& app, const SetUp& setup);
void append_summary_report(const ReportFolder& folder);
void add_caption_command(CLI::App& app, const SetUp& setup);
// Writes the caption "Mailer sessions of the day" ("Mailer sessions" for a
// longer period) into the report file as a
// plug-in host does (SetDllPluginNfo, then WritePluginCaption).
void append_caption_report(const ReportFolder& folder);
// The demo's template file, one block for each caption style.
void write_demo_templates(const std::string& path);
void add_info_commands(CLI::App& app, const SetUp& setup);
// The library's version record, one labelled value a line (no set-up
// needed).
std::string version_text(bool verbose = false);
void add_demo_command(CLI::App& app, const SetUp& setup);
// ingest (binkd logs into a folder of data files) and stats (every report
// straight from binkd logs).
void add_ingest_commands(CLI::App& app, const SetUp& setup);
void add_post_command(CLI::App& app, const SetUp& setup);

}  // namespace cli
