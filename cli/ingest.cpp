// dodove ingest: mailers' logs (binkd's, ifcico's) into the five data files
// of a folder.
// dodove stats: the same into a folder of its own, then every report.
#include "ingest.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "binkd_config.h"
#include "commands.h"
#include "dates.h"
#include "history.h"
#include "html_page.h"
#include "post.h"
#include "report_output.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

struct IngestArgs {
  std::vector<std::string> logs;
  int year = 0;
  std::string since, until;
  std::string binkd_config;
  bool include_failed_calls = false;
  bool keep_domain = false;
  ftn::CodePage codepage = ftn::CodePage::cp437;
  ftn::Charset log_charset = ftn::Charset::cp437;
  std::vector<std::string> binlogs, fd_in, fd_out;
  HistoryArgs history;
};

void add_ingest_options(CLI::App* sub, IngestArgs& a) {
  sub->add_option("logs", a.logs,
                  "mailers' logs (binkd's, ifcico's; plain or .gz), each told by its lines and "
                  "read in time order; binkd's binary histories among them are told by their "
                  "records; with --binkd-config and none given, the log it "
                  "names and its rotated files")
      ->option_text("LOG... (or --binkd-config)");
  sub->add_option("--binlog", a.binlogs, "binkd's binlog (T-Mail style), as well as or for logs")
      ->type_name("FILE");
  sub->add_option("--fd-inhist", a.fd_in, "binkd's fdinhist (FrontDoor style, incoming sessions)")
      ->type_name("FILE");
  sub->add_option("--fd-outhist", a.fd_out,
                  "binkd's fdouthist (FrontDoor style, outgoing sessions)")
      ->type_name("FILE");
  sub->add_option("--year", a.year,
                  "the year of the first line (default: from the newest log's date)")
      ->check(whole_number(1000, 9999))
      ->type_name("YYYY");
  sub->add_option("--since", a.since, "only sessions that start on this day or later")
      ->type_name("YYYY-MM-DD|today|yesterday|-Nd");
  sub->add_option("--until", a.until, "only sessions that start on this day or earlier")
      ->type_name("YYYY-MM-DD|today|yesterday|-Nd");
  sub->add_option("--binkd-config", a.binkd_config,
                  "binkd's configuration: every node line's link is listed, silent ones with "
                  "no sessions, and sessions with our own addresses are no link")
      ->type_name("FILE");
  sub->add_flag("--include-failed-calls", a.include_failed_calls,
                "write calls that never connected as aborted outgoing sessions");
  sub->add_flag("--keep-domain", a.keep_domain, "keep \"@domain\" in addresses");
  add_codepage_option(sub, a.codepage,
                      "the code page of the reports: the log's texts (station, sysop, mailer) "
                      "are written in it");
  sub->add_option_function<std::string>(
         "--log-charset", [&a](const std::string& v) { a.log_charset = *ftn::charset_named(v); },
         "what a text from the log that is not UTF-8 is read as (default CP437): " +
             ftn::charset_names())
      ->check(
          [](const std::string& v) {
            return ftn::charset_named(v) ? std::string()
                                         : v + " is none of " + ftn::charset_names();
          },
          "")
      ->type_name("NAME");
}

// The links and our addresses from binkd's configuration into o, and when
// no log is given, the log it names with its rotated files into a.logs.
void read_binkd_config(IngestArgs& a, ingest::Options& o) {
  if (a.binkd_config.empty()) return;
  ingest::BinkdConfig c;
  try {
    c = ingest::read_binkd_config(a.binkd_config, [](const std::string& warning) {
      std::fprintf(stderr, "dodove: %s\n", warning.c_str());
    });
  } catch (const std::runtime_error& e) {
    throw Failure{1, e.what()};
  }
  o.configured_links = std::move(c.links);
  o.own_addresses = std::move(c.addresses);
  if (!a.logs.empty() || a.history.wanted()) return;
  if (c.log.empty())
    throw Failure{
        2, "the binkd configuration " + a.binkd_config + " names no log; give the log to read"};
  try {
    a.logs = ingest::log_with_rotations(c.log, o.since_day);
  } catch (const std::runtime_error& e) {
    throw Failure{1, e.what()};
  }
  if (a.logs.empty()) throw Failure{1, "cannot read the log " + c.log + ": it does not exist"};
}

ingest::Options to_options(IngestArgs& a) {
  ingest::Options o;
  o.year = a.year;  // 0 when not given; the option takes only four digits
  if (!a.since.empty()) o.since_day = parse_day(a.since, "--since");
  if (!a.until.empty()) o.until_day = parse_day(a.until, "--until");
  if (o.since_day > o.until_day)
    throw Failure{2, "--since " + a.since + " is later than --until " + a.until +
                         "; no session could be kept"};
  o.include_failed_calls = a.include_failed_calls;
  o.keep_domain = a.keep_domain;
  o.codepage = a.codepage;
  o.log_charset = a.log_charset;
  read_binkd_config(a, o);
  const bool files = !a.logs.empty() || !a.binlogs.empty() || !a.fd_in.empty() || !a.fd_out.empty();
  if (a.history.wanted()) {
    need_history();
    if (files)
      throw Failure{2, "--db reads the history alone: keep the logs with dodove keep first"};
    return o;
  }
  if (a.history.silent_wanted()) throw Failure{2, "--silent-days needs the history: give --db"};
  if (!files)
    throw Failure{2,
                  "nothing to read: give mailer logs, --binkd-config, --binlog, --fd-inhist or "
                  "--fd-outhist"};
  for (const auto& f : a.binlogs) o.histories.push_back({f, ingest::HistoryKind::kBinlog});
  for (const auto& f : a.fd_in) o.histories.push_back({f, ingest::HistoryKind::kFdIncoming});
  for (const auto& f : a.fd_out) o.histories.push_back({f, ingest::HistoryKind::kFdOutgoing});
  return o;
}

ingest::Summary ingest_into(const IngestArgs& a, const ingest::Options& options,
                            const ReportFolder& folder) {
  ingest::OutputPaths paths{folder.sessions(), folder.numbered_sessions(), folder.links(),
                            folder.transfer(), folder.lines()};
  ingest::Summary s;
  try {
    if (a.history.wanted()) {
      ingest::Options from_history = options;
      s = ingest_history(a.history, from_history, paths);
      std::fprintf(stderr, "dodove: %s\n", ingest::summary_line(s).c_str());
      return s;
    }
    s = ingest::ingest_logs(a.logs, options, paths, [](const std::string& warning) {
      std::fprintf(stderr, "dodove: %s\n", warning.c_str());
    });
  } catch (const std::runtime_error& e) {
    throw Failure{1, e.what()};
  } catch (const std::invalid_argument& e) {
    throw Failure{2, e.what()};
  }
  std::fprintf(stderr, "dodove: %s\n", ingest::summary_line(s).c_str());
  return s;
}

void make_folder(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Failure{1, "cannot make the folder " + dir + ": " + ec.message()};
}

}  // namespace

void add_ingest_commands(CLI::App& app, const SetUp& setup) {
  auto args = std::make_shared<IngestArgs>();
  auto out = std::make_shared<std::string>();
  auto* ingest =
      app.add_subcommand("ingest", "read mailer logs and write the five data files into DIR");
  add_ingest_options(ingest, *args);
  add_history_options(ingest, args->history, false);
  ingest->add_option("--out", *out, "the folder for the data files (made when missing)")
      ->required()
      ->type_name("DIR");
  ingest->callback([args, out, &setup] {
    ingest::Options options = to_options(*args);
    make_folder(*out);
    ingest_into(*args, options, ReportFolder{setup, *out, ""});
  });

  auto stats_args = std::make_shared<IngestArgs>();
  auto report = std::make_shared<std::string>();
  auto packet = std::make_shared<PacketArgs>();
  auto* stats = app.add_subcommand("stats", "read mailer logs and append every report to FILE");
  add_ingest_options(stats, *stats_args);
  add_history_options(stats, stats_args->history, true);
  stats
      ->add_option("--report", *report,
                   "the report file to append to (created when missing; - for standard output)")
      ->type_name("FILE");
  auto html = std::make_shared<HtmlArgs>();
  add_html_options(stats, *html, false);
  add_packet_options(stats, *packet, false);
  stats->callback([stats_args, report, html, packet, &setup] {
    if (report->empty() && !packet_wanted(*packet) && !html->wanted())
      throw Failure{2, "stats wants --report FILE, --pkt DIR or --html FILE"};
    ingest::Options options = to_options(*stats_args);
    packet->page = html->page = options.codepage;
    check_packet_args(*packet);
    // Without --report the reports go to a temporary file of their own.
    ReportOutput out(*report, true);
    const uint64_t start = out.size_now();  // a packet or page shows this run's reports alone
    TempFolder dir("dodove-stats-");
    ReportFolder folder{setup, dir.path(), out.path()};
    ingest::Summary s = ingest_into(*stats_args, options, folder);
    // The reported period: every calendar day from the first session's
    // start to the last one's.
    if (s.any) folder.period_hours = 24 * (s.last_start.days() - s.first_start.days() + 1);
    append_every_report(folder);
    report_silent_links(stats_args->history, options, folder);
    out.finish();
    write_packet(out.path(), *packet, start);
    write_stats_page(*html, out.path(), start, s, options,
                     html->wanted() ? trend_markup(stats_args->history) : std::string());
  });
}

}  // namespace cli
