/*
 * Gathers the title and the heading facts of a web page and hands them, with the report, to
 * publish::write_page. The stats page and the view page differ in their facts: the first names the
 * period covered, the second the report file and when it was modified. Both name the node if one
 * was given and end with the time of making. Texts typed on the command line go through typed_utf8
 * first, and a page that cannot be written becomes a Failure with exit 1.
 */
#include "html_page.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "calendar.h"
#include "host.h"
#include "html.h"
#include "log_line.h"
#include "os_file.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

// "YYYY-MM-DD HH:MM +hhmm", local time with its offset from UTC.
std::string local_time_text(std::time_t t) {
  // Copied by value, because localtime and gmtime may return the same static buffer and the second
  // call would overwrite the first result.
  std::tm local = *std::localtime(&t);
  std::tm utc = *std::gmtime(&t);
  int days = local.tm_yday - utc.tm_yday;
  // Across a year's end the day numbers are far apart although the dates are neighbours. At 00:30
  // on 1 January local time and 23:30 on 31 December UTC, days is 1 and the offset 1440 - 23 * 60
  // = 60 minutes, shown as +0100.
  if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
  int offset = days * 1440 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
  char text[96];
  // The sign is printed by itself and the parts from the absolute value, so -210 minutes gives
  // -0330.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d %c%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
  return text;
}

std::string now_text() {
  return local_time_text(std::time(nullptr));
}

void add_node(publish::PageHeading& h, const HtmlArgs& a) {
  if (!a.node.empty()) h.facts.emplace_back("Node", typed_utf8(a.node));
}

void write(const HtmlArgs& a, const std::string& report, uint64_t start,
           const publish::PageHeading& h, const std::string& figure = {}) {
  try {
    publish::write_page(report, start, a.path, h, a.page, figure);
  } catch (const std::runtime_error& e) {
    throw Failure{1, e.what()};
  }
}

}  // namespace

void add_html_options(CLI::App* sub, HtmlArgs& a, bool file_optional) {
  a.html = sub->add_option("--html", a.path,
                           file_optional
                               ? "write the report as a web page to standard output, or into "
                                 "FILE (written whole, then renamed into place)"
                               : "also write the reports made as a web page into FILE (written "
                                 "whole, then renamed into place)");
  a.html->type_name(file_optional ? "[FILE]" : "FILE");
  // A bare --html leaves the path empty, so the option's presence has to be told by its count.
  if (file_optional) a.html->expected(0, 1);
  // The library's set-up messages go to standard output while stats runs,
  // so its page needs a file.
  if (!file_optional)
    a.html->check(
        [](const std::string& path) -> std::string {
          return path.empty() || path == "-" ? "the page needs a file: " + path : std::string();
        },
        "");
  sub->add_option("--title", a.title, "the page's title")->type_name("TEXT");
  sub->add_option("--node", a.node, "the node named in the page's heading")->type_name("ADDRESS");
}

std::string period_text(const ingest::Summary& s, const ingest::Options& o) {
  // The extreme values of int64_t stand for a bound that was not given.
  bool has_since = o.since_day != INT64_MIN, has_until = o.until_day != INT64_MAX;
  // A given bound wins over the sessions' own dates, so the text can name days on which nothing
  // happened. first_start and last_start are read only when there were sessions.
  std::string first = has_since ? ftn::date_text(o.since_day)
                      : s.any   ? ftn::date_text(s.first_start.days())
                                : std::string();
  std::string last = has_until ? ftn::date_text(o.until_day)
                     : s.any   ? ftn::date_text(s.last_start.days())
                               : std::string();
  // "from" and "until" alone appear when there were no sessions and just one bound was given. A
  // period of a single day is shown as one date, not as a range.
  return first.empty() && last.empty() ? "no sessions"
         : first.empty()               ? "until " + last
         : last.empty()                ? "from " + first
         : first == last               ? first
                                       : first + " to " + last;
}

void write_stats_page(const HtmlArgs& a, const std::string& report, uint64_t start,
                      const ingest::Summary& s, const ingest::Options& o,
                      const std::string& figure) {
  // Callers may call this without checking for --html; write_view_page has no such test and writes
  // a page each time.
  if (!a.wanted()) return;
  publish::PageHeading h;
  // A given title is used as it is; the node is worked into the title only when there is none.
  h.title = !a.title.empty() ? typed_utf8(a.title)
            : a.node.empty() ? std::string("Mailer statistics")
                             : "Mailer statistics of " + typed_utf8(a.node);
  add_node(h, a);
  h.facts.emplace_back("Period", period_text(s, o));
  h.facts.emplace_back("Made", now_text());
  write(a, report, start, h, figure);
}

void write_view_page(const HtmlArgs& a, const std::string& report) {
  std::error_code ec;
  // Also serves as the check that the report is there, before any of the page is put together.
  auto modified = fs::last_write_time(os::path(report), ec);
  if (ec) throw Failure{1, "cannot read " + report};
  publish::PageHeading h;
  h.title = a.title.empty() ? os::utf8(os::path(report).filename()) : typed_utf8(a.title);
  add_node(h, a);
  h.facts.emplace_back("Report", report);
  // The file clock may count from another epoch than the system clock, so the time is converted by
  // to_sys before it becomes a time_t.
  h.facts.emplace_back("Modified", local_time_text(std::chrono::system_clock::to_time_t(
                                       std::chrono::file_clock::to_sys(modified))));
  h.facts.emplace_back("Made", now_text());
  write(a, report, 0, h);
}

}  // namespace cli
