// The web page of a report: the options that ask for one and the calls that
// write it, for dodove view and dodove stats.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

#include "ingest.h"

namespace cli {

struct HtmlArgs {
  CLI::Option* html = nullptr;
  std::string path;  // empty or "-": standard output
  std::string title, node;
  ftn::CodePage page = ftn::CodePage::cp437;  // the report's
  bool wanted() const { return html && html->count() > 0; }
};

// --html FILE (for view the FILE may be left out or "-": standard output), and
// --title and --node for the page's heading. The caller checks a FILE's
// folder with check_output before anything is read.
void add_html_options(CLI::App* sub, HtmlArgs& a, bool file_optional);

// stats: when a page is wanted, the page of what was appended to report
// from start, its heading with the period read (the --since and --until days
// where given, else the days of the first and last session), and figure
// (the trend chart's markup) above the reports.
void write_stats_page(const HtmlArgs& a, const std::string& report, uint64_t start,
                      const ingest::Summary& s, const ingest::Options& o,
                      const std::string& figure = {});

// The period a stats run reported: the --since and --until days where
// given, else the days of the first and last session ("no sessions").
std::string period_text(const ingest::Summary& s, const ingest::Options& o);

// view: the page of the whole report file, headed with its name and time.
void write_view_page(const HtmlArgs& a, const std::string& report);

}  // namespace cli
