// dodove keep: the sessions of binkd's logs and histories into the history,
// each once, reading only what was added since the last run.
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "binkd_config.h"
#include "commands.h"
#include "history.h"
#include "os_file.h"

#if defined(DODOVE_HISTORY)
#  include "keep.h"
#endif

namespace fs = std::filesystem;

namespace cli {

namespace {

// A year of 0 means that none was given; the option itself takes only 1000 to 9999.
struct KeepArgs {
  std::vector<std::string> logs, binlogs, fd_in, fd_out;
  std::string db, binkd_config;
  int year = 0;
  bool keep_domain = false;
};

#if defined(DODOVE_HISTORY)

void warn(const std::string& message) {
  print_stderr("dodove: %s\n", os::shown(message).c_str());
}

// Settles the inputs first, then the history's place, and opens the database last, so a run with
// nothing to keep or no folder ends before the history is touched.
void run_keep(KeepArgs& a) {
  // Logs named on the command line win: the configuration is then not read at all. Histories such
  // as --binlog do not count here, so the configuration's log is kept along with them.
  if (a.logs.empty() && !a.binkd_config.empty()) {
    ingest::BinkdConfig c;
    try {
      c = ingest::read_binkd_config(a.binkd_config, warn);
      if (c.log.empty())
        throw Failure{
            2, "the binkd configuration " + a.binkd_config + " names no log; give the log to keep"};
      // INT64_MIN stands for no first day, as in the ingest options, so no day limits which
      // rotated files are taken.
      a.logs = ingest::log_with_rotations(c.log, INT64_MIN);
    } catch (const std::runtime_error& e) {
      throw Failure{1, e.what()};
    }
    if (a.logs.empty())
      throw Failure{
          1, "cannot read the log " + c.log + ": it does not exist" + ingest::escape_hint(c.log)};
  }
  history::KeepOptions o;
  o.year = a.year;
  o.keep_domain = a.keep_domain;
  for (const auto& f : a.binlogs) o.histories.push_back({f, ingest::HistoryKind::kBinlog});
  for (const auto& f : a.fd_in) o.histories.push_back({f, ingest::HistoryKind::kFdIncoming});
  for (const auto& f : a.fd_out) o.histories.push_back({f, ingest::HistoryKind::kFdOutgoing});
  if (a.logs.empty() && o.histories.empty())
    throw Failure{2,
                  "nothing to keep: give binkd logs, --binkd-config, --binlog, --fd-inhist or "
                  "--fd-outhist"};
  // A bare file name has an empty parent path and means the current folder, so it skips the folder
  // test. With ec, a folder that cannot be examined counts as missing instead of throwing. The
  // folder is not made here.
  const std::string path = history_path(a.db);
  fs::path folder = fs::path(path).parent_path();
  std::error_code ec;
  if (!folder.empty() && !fs::is_directory(folder, ec))
    throw Failure{1, "no folder " + folder.string() + " for the history " + path +
                         " (the Debian package makes /var/lib/dodove; give --db FILE)"};
  history::KeepSummary s;
  // The database lives only inside this block, so it is closed before the summary is printed.
  // std::invalid_argument is not a std::runtime_error and needs its own clause; it ends with code
  // 2, as a usage error does, the others with 1.
  try {
    history::Database db(path, history::Database::Mode::kWrite);
    s = history::keep_logs(db, a.logs, o, warn);
  } catch (const history::Error& e) {
    throw Failure{1, e.what()};
  } catch (const std::invalid_argument& e) {
    throw Failure{2, e.what()};
  } catch (const std::runtime_error& e) {
    throw Failure{1, e.what()};
  }
  warn(history::summary_line(s));
}

#else

// Without DODOVE_HISTORY the command and its options still parse, but no input is read:
// need_history is all that runs.
void run_keep(KeepArgs&) {
  need_history();
}

#endif

}  // namespace

void add_keep_command(CLI::App& app) {
  auto args = std::make_shared<KeepArgs>();
  auto* sub = app.add_subcommand(
      "keep", "add the sessions of binkd logs to the history, each once (run it hourly)");
  sub->add_option("logs", args->logs,
                  "binkd logs (plain or .gz; rotated ones too: each is read once) and binkd's "
                  "binary histories, told by their records")
      ->option_text("LOG... (or --binkd-config)");
  sub->add_option("--db", args->db,
                  "the history (made when missing, mode 0640); default $DODOVE_DB, else "
                  "/var/lib/dodove/history.sqlite")
      ->type_name("FILE");
  sub->add_option("--binkd-config", args->binkd_config,
                  "binkd's configuration: with no log given, keep the log it names and its "
                  "rotated files")
      ->type_name("FILE");
  sub->add_option("--binlog", args->binlogs, "binkd's binlog (T-Mail style)")->type_name("FILE");
  sub->add_option("--fd-inhist", args->fd_in, "binkd's fdinhist (FrontDoor style, incoming)")
      ->type_name("FILE");
  sub->add_option("--fd-outhist", args->fd_out, "binkd's fdouthist (FrontDoor style, outgoing)")
      ->type_name("FILE");
  sub->add_option("--year", args->year,
                  "the year of the first line of a log read from its start (default: from the "
                  "newest log's date)")
      ->check(whole_number(1000, 9999))
      ->type_name("YYYY");
  sub->add_flag("--keep-domain", args->keep_domain, "keep \"@domain\" in addresses");
  // The copied pointer keeps the arguments alive until the command runs, after this function has
  // returned.
  sub->callback([args] { run_keep(*args); });
}

}  // namespace cli
