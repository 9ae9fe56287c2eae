// The subcommands of dodove; each file adds its own to the app.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data_files.h"
#include "host.h"

namespace cli {

// A folder of data files (written by the demo or by the log reader) and
// the report file every report is appended to.
struct ReportFolder : datafiles::DataFolder {
  ReportFolder(const SetUp& s, std::string data_dir, std::string report_file)
      : DataFolder{std::move(data_dir)}, setup(s), report(std::move(report_file)) {}
  const SetUp& setup;
  std::string report;
  // The length of the reported period in hours; 0 is one day.
  int64_t period_hours = 0;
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
// The extended link table, every column on, of a link data file.
void append_extended_links(const ReportFolder& folder, const std::string& links);
void add_lines_command(CLI::App& app, const SetUp& setup);
void add_transfer_command(CLI::App& app, const SetUp& setup);
void append_lines_report(const ReportFolder& folder);
void append_transfer_report(const ReportFolder& folder);
void add_histograms_commands(CLI::App& app, const SetUp& setup);
void append_histograms_report(const ReportFolder& folder);
void add_summary_command(CLI::App& app, const SetUp& setup);
void append_summary_report(const ReportFolder& folder);
void add_caption_command(CLI::App& app, const SetUp& setup);
// Writes the caption "Mailer sessions of the day" ("Mailer sessions" for a
// longer period) into the report file as a
// plug-in host does (SetDllPluginNfo, then WritePluginCaption).
void append_caption_report(const ReportFolder& folder);
// Any caption, written the same way.
void append_caption(const ReportFolder& folder, const std::string& text);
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
// keep: binkd logs into the history.
void add_keep_command(CLI::App& app);

}  // namespace cli
