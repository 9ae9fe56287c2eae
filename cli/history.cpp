/*
 * Finds the history file and turns what it holds into the data files of a period, a table of
 * silent links and the markup of the trend charts. The functions that read it go through
 * with_history, which opens the database for the length of one callback and turns its errors into
 * exit 1. DODOVE_HISTORY picks between two sets of functions with the same signatures: the working
 * set, and one that calls need_history when the history is asked for, so callers compile the same
 * either way.
 */
#include "history.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "address.h"
#include "calendar.h"
#include "dates.h"
#include "trend_chart.h"

#if defined(DODOVE_HISTORY)
#  include "binary_history.h"
#  include "database.h"
#  include "period.h"
#endif

namespace fs = std::filesystem;

namespace cli {

namespace {

// Where the Debian package keeps the history (made by its maintainer
// scripts, owned by ftn, mode 0750).
constexpr const char* kPackageHistory = "/var/lib/dodove/history.sqlite";

}  // namespace

// A DODOVE_DB that is set but empty counts as unset and falls through to the package's file.
std::string history_path(const std::string& given) {
  if (!given.empty()) return given;
  const char* env = std::getenv("DODOVE_DB");
  if (env && *env) return env;
  return kPackageHistory;
}

void need_history() {
#if !defined(DODOVE_HISTORY)
  throw Failure{2,
                "this dodove is built without the history (SQLite is not part of the Windows "
                "command); keep the history with the Linux command"};
#endif
}

void add_history_options(CLI::App* sub, HistoryArgs& a, bool stats) {
  a.db = sub->add_option("--db", a.path,
                         "read the sessions from the history (dodove keep) instead of logs; "
                         "FILE defaults to $DODOVE_DB, else " +
                             std::string(kPackageHistory));
  // Zero or one value lets a bare --db stand. The path is empty both then and when the option is
  // absent, which is why wanted() asks for the option's count and not for the path.
  a.db->type_name("[FILE]")->expected(0, 1);
  if (!stats) return;
  a.silent = sub->add_option("--silent-days", a.silent_days,
                             "with --db: list the links not heard from for N days, on standard "
                             "error and as a table in the report");
  a.silent->check(whole_number(1, 100000))->type_name("N");
}

#if defined(DODOVE_HISTORY)

namespace {

// Runs f on the history opened for reading; its errors are exit 1.
template <typename F>
auto with_history(const HistoryArgs& a, F f) {
  // The database lives only until f returns, so f must hand back finished values, nothing that
  // still points into db or a statement. A Failure thrown inside f passes through unchanged.
  const std::string path = history_path(a.path);
  try {
    history::Database db(path, history::Database::Mode::kRead);
    return f(db);
  } catch (const history::Error& e) {
    throw Failure{1, e.what()};
  }
}

}  // namespace

ingest::Summary ingest_history(const HistoryArgs& a, ingest::Options& options,
                               const ingest::OutputPaths& paths) {
  return with_history(a, [&](history::Database& db) {
    // Filled in before the writer is built from the options, so that the writer has the links
    // heard earlier from the start.
    options.heard_links = history::heard_links(db, options.until_day);
    ingest::FolderWriter writer(options, paths);
    history::read_period(db, options.since_day, options.until_day, writer);
    try {
      return writer.finish(0);
    } catch (const std::runtime_error& e) {
      throw Failure{1, e.what()};
    }
  });
}

void report_silent_links(const HistoryArgs& a, const ingest::Options& options, ReportRun& run,
                         const datafiles::DataFolder& folder) {
  if (!a.silent_wanted()) return;
  // A day number, while last_end counts seconds, hence the factor 86400 below. With today at day
  // 20000 and 7 silent days the limit is 19993, and the query compares with 1727395200.
  const int64_t limit = today() - a.silent_days;
  std::vector<datafiles::LinkData> silent;
  ftn::TextConverter texts(options.codepage, options.log_charset);
  with_history(a, [&](history::Database& db) {
    history::Statement q(db.handle(),
                         "SELECT address, last_end, akas, station, sysop FROM links "
                         "WHERE last_end < ?1 ORDER BY last_end, address");
    q.bind(1, limit * 86400);
    while (q.step()) {
      datafiles::LinkData l;
      // The column numbers follow the SELECT list, where 1 is last_end, read as an integer further
      // down. Changing the list means renumbering these calls.
      texts.convert(q.blob(0), l.address, 255);
      texts.convert(q.blob(2), l.akas, 255);
      texts.convert(q.blob(3), l.station, 255);
      texts.convert(q.blob(4), l.sysop, 255);
      l.last_end = ftn::stamp_text(ftn::local_time(q.integer(1)));
      silent.push_back(l);
    }
    // A configured link the history never heard.
    history::Statement known(db.handle(), "SELECT 1 FROM links WHERE address = ?1");
    for (const auto& c : options.configured_links) {
      std::string address(ftn::address_text(c, options.keep_domain));
      // Bound as a blob because SQLite never finds a blob equal to a text, even with the same
      // bytes; the bind has to match how the addresses are stored.
      known.bind_blob(1, address);
      bool heard = known.step();
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
      // answer is saved first and the statement made ready for the next link.
      known.reset();
      if (!heard) {
        datafiles::LinkData l;
        // last_end stays empty, which the loop further down prints as "never heard".
        l.address = address;
        silent.push_back(l);
      }
    }
    return 0;
  });
  const std::string days = std::to_string(a.silent_days);
  print_stderr("dodove: %zu links not heard from for %s days or more\n", silent.size(),
               days.c_str());
  for (auto& l : silent) {
    print_stderr("dodove: %s %s\n", l.address.c_str(),
                 l.last_end.empty() ? "never heard" : ("last heard " + l.last_end).c_str());
    l.flags = DODOVE_SESSION_TCPIP;
    l.online = datafiles::online_text(0);
  }
  // The file has to be written before run.append, which is given its path. With no silent links
  // the count line says 0, and the table is still written and appended.
  const std::string data = folder.at("silent.dat");
  try {
    datafiles::write_link_file(data, silent);
  } catch (const std::runtime_error& e) {
    throw Failure{1, e.what()};
  }
  run.caption("Links not heard from for " + days + " days");
  run.append(report_kind("links-extended"), data, RunSettings{});
}

std::string trend_markup(const HistoryArgs& a) {
  if (!a.wanted()) return {};
  return with_history(a, [&](history::Database& db) {
    // Both ends count, so last - 29 to last makes 30 days.
    const int64_t last = today(), first = last - 29;
    std::vector<publish::TrendBar> days;
    int64_t day = first;
    // The totals carry no date here; each gets its day by position. This relies on totals_per_day
    // giving one entry per day in order, days without sessions included.
    for (const history::Totals& t : history::totals_per_day(db, first, last)) {
      ftn::LocalTime d = ftn::local_time(day * 86400);
      days.push_back({ftn::date_text(day), std::to_string(d.day), t.sessions, t.bytes});
      ++day;
    }
    std::string markup =
        publish::trend_chart("trend-days", "Sessions and traffic per day, last 30 days", days);
    int64_t oldest = 0;
    if (history::first_day(db, oldest) && oldest < first) {
      ftn::LocalTime now = ftn::local_time(last * 86400);
      // The twelve months up to this one.
      int m = now.year * 12 + now.month - 1 - 11;
      std::vector<publish::TrendBar> months;
      int i = 0;
      // m counts months from year 0, with January as 0, so that going back over a year's end is
      // plain subtraction. For March 2024 it is 2024 * 12 + 3 - 1 - 11 = 24279, which gives year
      // 2023 and month 4; the last entry, i = 11, gives 24290, March 2024 again.
      for (const history::Totals& t : history::totals_per_month(db, m / 12, m % 12 + 1, 12)) {
        int year = (m + i) / 12, month = (m + i) % 12 + 1;
        char label[16];
        std::snprintf(label, sizeof label, "%04d-%02d", year, month);
        months.push_back({label, ftn::month_abbr(month), t.sessions, t.bytes});
        ++i;
      }
      markup += publish::trend_chart("trend-months",
                                     "Sessions and traffic per month, last 12 months", months);
    }
    return markup;
  });
}

#else

// need_history throws in this build, so the empty summary is never returned; it only satisfies the
// return type.
ingest::Summary ingest_history(const HistoryArgs&, ingest::Options&, const ingest::OutputPaths&) {
  need_history();
  return {};
}

// Throws only when --silent-days was given, so a stats run without it goes on as usual.
void report_silent_links(const HistoryArgs& a, const ingest::Options&, ReportRun&,
                         const datafiles::DataFolder&) {
  if (a.silent_wanted()) need_history();
}

std::string trend_markup(const HistoryArgs& a) {
  if (a.wanted()) need_history();
  return {};
}

#endif

}  // namespace cli
