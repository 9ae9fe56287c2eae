// dodove ingest: mailers' logs (binkd's, ifcico's) into the five data files
// of a folder.
// dodove stats: the same into a folder of its own, then every report.
#include "ingest.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "binkd_config.h"
#include "commands.h"
#include "dates.h"
#include "folder_update.h"
#include "history.h"
#include "html_page.h"
#include "os_file.h"
#include "post.h"
#include "report_output.h"
#include "reports.h"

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
  // Not given: the report's code page.
  std::optional<ftn::Charset> log_charset;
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
         "what a text from the log that is not UTF-8 is read as (default: the code page of "
         "--codepage): " +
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
      print_stderr("dodove: %s\n", os::shown(warning).c_str());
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
  if (a.logs.empty())
    throw Failure{
        1, "cannot read the log " + c.log + ": it does not exist" + ingest::escape_hint(c.log)};
}

// The options the command line gives; its usage errors (exit 2) come
// before anything is read.
ingest::Options to_options(const IngestArgs& a) {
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
  // A sysop in a net of one code page gives that one, and the texts that
  // are not UTF-8 are mostly in it.
  o.log_charset = a.log_charset.value_or(ftn::charset_of(a.codepage));
  const bool files = !a.logs.empty() || !a.binlogs.empty() || !a.fd_in.empty() || !a.fd_out.empty();
  if (a.history.wanted()) {
    need_history();
    if (files)
      throw Failure{2, "--db reads the history alone: keep the logs with dodove keep first"};
  } else if (a.history.silent_wanted()) {
    throw Failure{2, "--silent-days needs the history: give --db"};
  }
  for (const auto& f : a.binlogs) o.histories.push_back({f, ingest::HistoryKind::kBinlog});
  for (const auto& f : a.fd_in) o.histories.push_back({f, ingest::HistoryKind::kFdIncoming});
  for (const auto& f : a.fd_out) o.histories.push_back({f, ingest::HistoryKind::kFdOutgoing});
  return o;
}

// binkd's configuration, when given, then what there is to read (the
// history alone, with --db).
void add_inputs(IngestArgs& a, ingest::Options& o) {
  read_binkd_config(a, o);
  if (a.logs.empty() && o.histories.empty() && !a.history.wanted())
    throw Failure{2,
                  "nothing to read: give mailer logs, --binkd-config, --binlog, --fd-inhist or "
                  "--fd-outhist"};
}

ingest::Summary ingest_into(const IngestArgs& a, const ingest::Options& options,
                            const datafiles::DataFolder& folder) {
  ingest::OutputPaths paths{folder.sessions(), folder.numbered_sessions(), folder.links(),
                            folder.transfer(), folder.lines()};
  ingest::Summary s;
  try {
    if (a.history.wanted()) {
      ingest::Options from_history = options;
      s = ingest_history(a.history, from_history, paths);
      print_stderr("dodove: %s\n", ingest::summary_line(s).c_str());
      return s;
    }
    s = ingest::ingest_logs(a.logs, options, paths, [](const std::string& warning) {
      print_stderr("dodove: %s\n", os::shown(warning).c_str());
    });
  } catch (const std::runtime_error& e) {
    throw Failure{1, e.what()};
  } catch (const std::invalid_argument& e) {
    throw Failure{2, e.what()};
  }
  print_stderr("dodove: %s\n", ingest::summary_line(s).c_str());
  return s;
}

// The log rotated before this one, by logrotate's names: binkd.1 before
// binkd, binkd.2 before binkd.1, and so on, each plain or compressed (.gz),
// as it is there; compressed from binkd.2 on when neither is.
std::string older_log(const std::string& path) {
  std::string stem = path;
  if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, ".gz") == 0) stem.resize(stem.size() - 3);
  const size_t dot = stem.find_last_of('.');
  unsigned long n = 0;
  if (dot != std::string::npos && dot + 1 < stem.size() && stem.size() - dot <= 6 &&
      stem.find_first_not_of("0123456789", dot + 1) == std::string::npos) {
    n = std::stoul(stem.substr(dot + 1));
    stem.resize(dot);
  }
  const std::string plain = stem + "." + std::to_string(n + 1);
  std::error_code ec;
  if (fs::exists(os::path(plain), ec)) return plain;
  if (fs::exists(os::path(plain + ".gz"), ec) || n > 0) return plain + ".gz";
  return plain;
}

// When the first day asked for begins before the first line of the logs,
// says which older log holds its start.
void say_older_log(const ingest::Summary& s, const ingest::Options& o, const IngestArgs& a) {
  if (o.since_day == INT64_MIN || !s.any_line || o.since_day * 86400 >= s.first_line.seconds())
    return;
  const std::string older = older_log(s.first_log);
  std::error_code ec;
  const bool there = fs::exists(os::path(older), ec);
  print_stderr(
      "dodove: --since %s (%s) begins before the first line of the logs read (%s in "
      "%s): its sessions before then are in the log rotated before it, %s%s\n",
      a.since.c_str(), ftn::date_text(o.since_day).c_str(), ftn::stamp_text(s.first_line).c_str(),
      os::shown(s.first_log).c_str(), os::shown(older).c_str(),
      there ? "; give that one too" : ", which is not there");
}

// Each day of a run over several days, with the folder of its files.
std::vector<ReportDay> report_days(const ingest::Summary& s, const std::string& dir) {
  std::vector<ReportDay> days;
  if (s.days.size() < 2) return days;
  for (int64_t day : s.days) days.push_back({day, {dir + "/" + ftn::date_text(day)}});
  return days;
}

void make_folder(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(os::path(dir), ec);
  if (ec) throw Failure{1, "cannot make the folder " + dir + ": " + ec.message()};
}

struct StatsArgs {
  IngestArgs ingest;
  std::string report;
  std::string reports;  // empty: every report
  std::string line_speed = "33600";
  bool speed_line = false;
  bool post_empty = false;
  HtmlArgs html;
  PacketArgs packet;
};

void add_stats_options(CLI::App* stats, StatsArgs& a) {
  add_ingest_options(stats, a.ingest);
  add_history_options(stats, a.ingest.history, true);
  stats
      ->add_option("--report", a.report,
                   "the report file to append to (created when missing; - for standard output)")
      ->type_name("FILE");
  stats
      ->add_option(
          "--reports", a.reports,
          "only these reports, in their usual order: " + report_names() + " (default: all)")
      ->type_name("LIST");
  stats
      ->add_option("--line-speed", a.line_speed,
                   "the nominal line speed the average DCE speed is set against (default 33600)")
      ->check(whole_number(1, INT32_MAX))
      ->type_name("BPS");
  stats->add_flag("--speed-line", a.speed_line,
                  "draw the average DCE speed line even when no session read has a line speed "
                  "(binkd's TCP/IP sessions have none)");
  stats->add_flag("--post-empty", a.post_empty,
                  "post the packet and write the page also when no session was found");
  add_html_options(stats, a.html, false);
  add_packet_options(stats, a.packet, false);
}

// Refuses every output that cannot be written, before any input is read.
std::optional<publish::Posting> check_outputs(StatsArgs& a) {
  std::optional<publish::Posting> posting = check_packet_args(a.packet);
  if (!a.report.empty() && a.report != "-") check_output("--report", a.report, false);
  if (a.html.wanted()) check_output("--html", a.html.path, false, true);
  return posting;
}

void run_stats(StatsArgs& a, const SetUp& setup) {
  if (a.report.empty() && !packet_wanted(a.packet) && !a.html.wanted())
    throw Failure{2, "stats wants --report FILE, --pkt DIR or --html FILE"};
  const std::vector<const ReportKind*> kinds =
      a.reports.empty() ? every_report() : reports_named(a.reports);
  ingest::Options options = to_options(a.ingest);
  a.packet.page = a.html.page = options.codepage;
  const std::optional<publish::Posting> posting = check_outputs(a);
  add_inputs(a.ingest, options);

  // Without --report the reports go to a temporary file of their own.
  ReportOutput out(a.report, true);
  TempFolder dir("dodove-stats-");
  const datafiles::DataFolder folder{dir.path()};
  options.day_files = dir.path() + "/days";
  const ingest::Summary s = ingest_into(a.ingest, options, folder);
  say_older_log(s, options, a.ingest);

  RunSettings settings;
  // The reported period: every calendar day from the first session's
  // start to the last one's.
  if (s.any) settings.period_hours = 24 * (s.last_start.days() - s.first_start.days() + 1);
  settings.speed_line = a.speed_line || s.line_speed_sessions > 0;
  settings.line_speed = a.line_speed;
  // One run's reports stay together: no other run appends until the packet
  // and the page have read them back. A packet or page shows this run's
  // reports alone. A failed run takes them out of the report again, so that
  // it holds the earlier runs' reports whole.
  ReportLock lock(out.path());
  const uint64_t start = lock.begin_run(out.to_user_file());
  try {
    ReportRun run(setup, out.path());
    append_reports(run, folder, kinds, settings, report_days(s, options.day_files));
    report_silent_links(a.ingest.history, options, run, folder);
    out.finish();

    if (s.sessions == 0 && !a.post_empty && (posting || a.html.wanted())) {
      print_stderr(
          "dodove: no session in the period (%s): no packet posted and no page written "
          "(--post-empty makes them all the same)\n",
          period_text(s, options).c_str());
    } else {
      if (posting) write_packet(out.path(), *posting, start);
      write_stats_page(a.html, out.path(), start, s, options,
                       a.html.wanted() ? trend_markup(a.ingest.history) : std::string());
    }
  } catch (Failure& f) {
    f.message += lock.undo_run();
    throw;
  } catch (...) {
    const std::string said = lock.undo_run();
    if (!said.empty()) print_stderr("dodove: %s\n", said.c_str() + 2);
    throw;
  }
  lock.end_run();
  if (s.damaged_input)
    throw Failure{1,
                  "the reports hold what could be read: a compressed input ends early or is "
                  "damaged (said above)"};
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
  ingest->callback([args, out] {
    ingest::Options options = to_options(*args);
    add_inputs(*args, options);
    make_folder(*out);
    // The five files are replaced as a set, one run at a time.
    auto say = [](const std::string& text) {
      print_stderr("dodove: %s\n", os::shown(text).c_str());
    };
    std::optional<datafiles::FolderUpdate> update;
    try {
      update.emplace(
          *out, [&] { say("waiting for another dodove ingest into " + *out + " to end"); }, say);
    } catch (const std::runtime_error& e) {
      throw Failure{1, e.what()};
    }
    ingest::Summary s = ingest_into(*args, options, update->staging());
    try {
      update->commit();
    } catch (const std::runtime_error& e) {
      throw Failure{1, e.what()};
    }
    say_older_log(s, options, *args);
    if (s.damaged_input)
      throw Failure{1,
                    "the data files hold what could be read: a compressed input ends early or "
                    "is damaged (said above)"};
  });

  auto stats_args = std::make_shared<StatsArgs>();
  auto* stats = app.add_subcommand("stats", "read mailer logs and append every report to FILE");
  add_stats_options(stats, *stats_args);
  stats->callback([stats_args, &setup] { run_stats(*stats_args, setup); });
}

}  // namespace cli
