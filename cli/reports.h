// The report exports as the command offers them, in one table: each report
// subcommand is made from its row, and a run that makes every report (stats,
// demo) walks the same rows, or the ones --reports names.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data_files.h"
#include "host.h"

namespace cli {

// One call of a report export, once the request is built.
using ReportCall = std::function<int32_t(const ReportRequest*)>;

// What a run of reports gives each of them besides its data file.
struct RunSettings {
  int64_t period_hours = 0;  // the reported period; 0 is one day
  bool speed_line = true;    // the summary's average line speed line
  std::string line_speed = "33600";
};

struct ReportKind {
  const char* name;  // the subcommand, and the name --reports takes
  const char* help;
  std::string (datafiles::DataFolder::*data)() const;  // its data file in a folder
  bool detail = false;               // a detail table: day by day in a run over days
  bool lines_file = false;           // its data file is the binary lines file
  bool loads_caption_block = false;  // its caption variant loads a template block
  // Adds the subcommand's flags, into options of its own, and returns the
  // call that reads them once the command line is parsed.
  ReportCall (*add_flags)(CLI::App* sub, ReportArgs& args);
  // The call of a run: every column and section on, the request's host
  // kind and caption variant set in args.
  ReportCall (*every)(const RunSettings& run, ReportArgs& args);
};

// Every report, in the order a host makes them.
const std::vector<ReportKind>& report_kinds();

// The kind of that name; it must be one.
const ReportKind& report_kind(std::string_view name);
// Every kind, in the table's order.
std::vector<const ReportKind*> every_report();
// The kinds a comma list names, in the table's order; a name that is no
// report is a usage error.
std::vector<const ReportKind*> reports_named(const std::string& list);
// "detail, summary, ...": for help and messages.
std::string report_names();

// One subcommand for each report.
void add_report_commands(CLI::App& app, const SetUp& setup);

// The summary subcommands' flags and their calls in a run (summary.cpp).
ReportCall add_summary_flags(CLI::App* sub, ReportArgs& args, bool i_variant);
ReportCall every_summary(const RunSettings& run, ReportArgs& args, bool i_variant);

// Reports appended to one report file in one run. The library is set up
// once (ExtDLLNfo); captions are written as a plug-in writes them, after
// SetDllPluginNfo has loaded their block, again only when a report has
// loaded another block since.
class ReportRun {
 public:
  ReportRun(const SetUp& setup, std::string report);
  const std::string& report() const { return report_; }
  bool verbose() const { return setup_.verbose; }
  // The caption (WritePluginCaption) appended to the report file.
  void caption(const std::string& text);
  // One report of the kind from the data file; a failure is a Failure.
  void append(const ReportKind& kind, const std::string& data, const RunSettings& settings);

 private:
  const SetUp& setup_;
  std::string report_;
  bool caption_block_ = false;  // the template store holds the captions' block
};

// A day of a run over several days, and the folder of its session files.
struct ReportDay {
  int64_t day = 0;  // days since 1970-01-01
  datafiles::DataFolder folder;
};

// The run's heading caption, then each report of kinds from the folder's
// data files. With days, each detail table is written day by day, under a
// caption naming the day.
void append_reports(ReportRun& run, const datafiles::DataFolder& folder,
                    const std::vector<const ReportKind*>& kinds, const RunSettings& settings,
                    const std::vector<ReportDay>& days = {});

}  // namespace cli
