// The history's side of ingest and stats: --db, the data files of a period
// made from the history, the links not heard from for N days, and the
// page's trend chart. dodove keep (keep.cpp) fills the history.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "commands.h"
#include "ingest.h"
#include "reports.h"

namespace cli {

struct HistoryArgs {
  CLI::Option* db = nullptr;
  std::string path;  // empty: DODOVE_DB, else the package's
  CLI::Option* silent = nullptr;
  int silent_days = 0;
  bool wanted() const { return db && db->count() > 0; }
  bool silent_wanted() const { return silent && silent->count() > 0; }
};

// --db [FILE] on ingest and stats, and on stats --silent-days N.
void add_history_options(CLI::App* sub, HistoryArgs& a, bool stats);

// The history's file: FILE, else DODOVE_DB, else the package's folder's.
std::string history_path(const std::string& given);

// Whether this build of the command has the history (the Windows command
// has not); a Failure that says so otherwise.
void need_history();

// Adds from the history what the link table shows of links heard before
// (their last session), then writes the data files of the period, as
// ingest_logs does from the logs.
ingest::Summary ingest_history(const HistoryArgs& a, ingest::Options& options,
                               const ingest::OutputPaths& paths);

// stats --silent-days N: the links whose last session ended N days or more
// before today (or never did, for a configured link), on standard error and
// as a captioned extended link table the run appends to the report (its
// data file written into folder).
void report_silent_links(const HistoryArgs& a, const ingest::Options& options, ReportRun& run,
                         const datafiles::DataFolder& folder);

// The page's chart of sessions and traffic per day over the last 30 days,
// and per month over the last year when the history reaches back past
// those days; empty without the history.
std::string trend_markup(const HistoryArgs& a);

}  // namespace cli
