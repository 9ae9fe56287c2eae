// The ingest as a whole: the inputs sorted by their content, each mailer's
// logs ordered and dated, read by its reader into one folder writer.
#include "ingest.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "binkd_reader.h"
#include "history_match.h"
#include "log_order.h"
#include "run.h"

namespace ingest {

namespace {

// The quick pass over every log, which must each be of some format or
// hold no line at all.
std::vector<LogSpan> scan_logs(const std::vector<std::string>& logs, Reach reach) {
  std::vector<LogSpan> spans;
  spans.reserve(logs.size());
  for (const auto& path : logs) {
    spans.push_back(scan_log(path, log_formats(), reach));
    if (spans.back().text && !spans.back().format)
      throw std::runtime_error(not_a_log(path, log_formats()));
  }
  return spans;
}

// The logs of one format in the order to read them, said on warn when it
// is not the order given.
std::vector<const LogSpan*> ordered(const std::vector<LogSpan>& spans, const LogFormat* format,
                                    const std::function<void(const std::string&)>& warn) {
  std::vector<const LogSpan*> given;
  for (const LogSpan& s : spans)
    if (s.format == format) given.push_back(&s);
  std::vector<const LogSpan*> order = time_order(given);
  if (order != given) {
    std::string names;
    for (const LogSpan* s : order) names += (names.empty() ? "" : ", ") + s->path;
    warn("read the logs in time order, by their first lines, not in the order given: " + names);
  }
  return order;
}

// What is read besides the readers: binkd's histories, laid over binkd's
// sessions.
struct Histories {
  std::unique_ptr<HistoryStream> stream;
  std::unique_ptr<HistoryMatcher> matcher;
};

// The year of a format's first line: given, else the one that lays binkd's
// logs best over its histories, else from the newest log's date; from the
// logs' last line and new years, as the quick pass or the reader found them.
int year_for(const LogFormat* format, const std::vector<const LogSpan*>& order,
             const ftn::YearlessTime& last, int wraps, const Options& options, const Histories& h) {
  if (options.year != 0) return options.year;
  if (order.empty()) return 1970;  // not a line to date
  if (format == &kBinkdLog && h.stream && h.stream->span().any)
    return year_over_histories(order.front()->first, last, wraps, h.stream->span());
  return year_of(order.back()->path, last, wraps);
}

// One mailer's logs in the order to read them, and its year.
struct Plan {
  const LogFormat* format = nullptr;
  std::vector<const LogSpan*> order;
  std::vector<std::string> files;
  int year = 0;
  // The new years of some log were guessed: its reader's count decides.
  bool guessed = false;
};

// A plan for each format with logs (and for binkd's with histories), in
// the table's order; the logs with no dated line, which change nothing,
// are read last by the first.
std::vector<Plan> plan(const std::vector<LogSpan>& spans, bool histories,
                       const std::function<void(const std::string&)>& warn) {
  std::vector<Plan> plans;
  for (const LogFormat* format : log_formats()) {
    Plan p{format, ordered(spans, format, warn), {}, 1970};
    if (p.order.empty() && !(format == &kBinkdLog && histories)) continue;
    for (const LogSpan* s : p.order) {
      p.files.push_back(s->path);
      p.guessed |= s->wraps_guessed;
    }
    plans.push_back(std::move(p));
  }
  for (const LogSpan& s : spans) {
    if (s.format) continue;
    if (plans.empty()) plans.push_back({log_formats().front(), {}, {}, 1970});
    plans.front().files.push_back(s.path);
  }
  return plans;
}

// The sources of the plans, each reader handing its sessions to out (to
// one input of the merge when there are several), binkd's through the
// histories when there are some.
std::vector<Source> make_sources(std::vector<Plan>& plans, const Options& options, Histories& h,
                                 SessionSink& out, SessionMerge* merge) {
  std::vector<Source> sources;
  for (size_t i = 0; i < plans.size(); ++i) {
    SessionSink* sink = merge ? &merge->input(i) : &out;
    Source s;
    if (plans[i].format == &kBinkdLog && h.stream) {
      h.matcher = std::make_unique<HistoryMatcher>(*h.stream, options.keep_domain, *sink);
      s.overlay = h.matcher.get();
      sink = h.matcher.get();
    }
    s.files = plans[i].files;
    s.reader = plans[i].format->reader(ReaderOptions{options.keep_domain}, *sink);
    s.reader->set_year(plans[i].year);
    sources.push_back(std::move(s));
  }
  return sources;
}

}  // namespace

namespace {

// One reading of the logs into the data files, each plan at its year, from
// the quick pass unless years_known. A plan whose new years were guessed
// gets its year again from what its reader met; false when that differs
// from the one it was read at.
bool read_logs(std::vector<Plan>& plans, bool years_known, const Options& options,
               const OutputPaths& paths, const std::vector<HistoryFile>& history_files,
               const std::function<void(const std::string&)>& warn, Summary& summary) {
  Histories h;
  if (!history_files.empty()) h.stream = std::make_unique<HistoryStream>(history_files, warn);
  for (Plan& p : plans)
    if (!years_known)
      p.year =
          year_for(p.format, p.order, p.order.empty() ? ftn::YearlessTime{} : p.order.back()->last,
                   wraps_of(p.order), options, h);
  FolderWriter writer(options, paths);
  std::unique_ptr<SessionMerge> merge;
  if (plans.size() > 1) merge = std::make_unique<SessionMerge>(writer, plans.size());
  std::vector<Source> sources = make_sources(plans, options, h, writer, merge.get());
  run_sources(sources, merge.get(), warn);
  int64_t not_understood = 0, earlier = 0, lost = 0;
  bool damaged = false, dated = true;
  for (size_t i = 0; i < sources.size(); ++i) {
    const Source& s = sources[i];
    not_understood += s.reader->lines_not_understood();
    earlier += s.reader->lines_of_earlier_sessions();
    lost += s.reader->sessions_lost();
    damaged |= s.damaged;
    int year = 0;
    ftn::YearlessTime last;
    Plan& p = plans[i];
    if (!p.guessed || options.year != 0 || !s.reader->last_line(year, last)) continue;
    // The wraps the reader counted, whatever year it started from.
    const int wraps = year - p.year;
    const int right = year_for(p.format, p.order, last, wraps, options, h);
    if (right != p.year) dated = false;
    p.year = right;
  }
  summary = writer.finish(not_understood);
  summary.earlier_session_lines = earlier;
  summary.sessions_lost = lost;
  summary.damaged_input = damaged;
  if (h.stream) {
    summary.histories = true;
    summary.history_records_not_understood = h.stream->records_not_understood();
    summary.damaged_input |= h.stream->damaged();
  }
  return dated;
}

}  // namespace

Summary ingest_logs(const std::vector<std::string>& inputs, const Options& options,
                    const OutputPaths& paths, const std::function<void(const std::string&)>& warn) {
  // Each input is told apart, spanned and read in passes: a pipe's bytes
  // are kept for the later ones.
  ReadOnce once;
  std::vector<std::string> logs;
  std::vector<HistoryFile> history_files = options.histories;
  sort_inputs(inputs, logs, history_files);
  // The order needs every log's first and last lines before the sessions;
  // the year, when it is not given, their new years too, which are guessed
  // from a few months of each log and checked by its reader. One log with
  // its year given is read only up to its first dated line, which tells a
  // log from something else.
  std::vector<LogSpan> spans =
      scan_logs(logs, options.year != 0 && logs.size() == 1 ? Reach::kFirstLine : Reach::kEnds);
  std::vector<Plan> plans = plan(spans, !history_files.empty(), warn);
  Summary summary;
  bool guessed = false;
  for (const Plan& p : plans) guessed |= p.guessed && options.year == 0;
  if (!guessed) {
    read_logs(plans, false, options, paths, history_files, warn, summary);
  } else {
    // The messages of a reading that may be done again are said once it
    // stands (or fails).
    std::vector<std::string> said;
    bool dated = false;
    try {
      dated = read_logs(
          plans, false, options, paths, history_files,
          [&said](const std::string& m) { said.push_back(m); }, summary);
    } catch (...) {
      for (const std::string& m : said) warn(m);
      throw;
    }
    if (dated) {
      for (const std::string& m : said) warn(m);
    } else {
      // A guess missed: read again at the years found, into fresh files.
      for (int64_t day : summary.days) {
        std::error_code ec;
        std::filesystem::remove_all(options.day_files + "/" + ftn::date_text(day), ec);
      }
      for (Plan& p : plans) p.guessed = false;
      read_logs(plans, true, options, paths, history_files, warn, summary);
    }
  }
  // The first line of the logs: the earliest of the mailers' first lines.
  for (const Plan& p : plans) {
    if (p.order.empty()) continue;
    const ftn::LocalTime first = p.order.front()->first.in(p.year);
    if (summary.any_line && first.seconds() >= summary.first_line.seconds()) continue;
    summary.any_line = true;
    summary.first_line = first;
    summary.first_log = p.order.front()->path;
  }
  return summary;
}

int first_year_of(const std::vector<std::string>& logs) {
  ReadOnce once;
  std::vector<LogSpan> spans;
  for (const auto& path : logs) spans.push_back(scan_log(path, log_formats(), Reach::kWhole));
  std::vector<const LogSpan*> order;
  for (const LogSpan& s : spans)
    if (s.format) order.push_back(&s);
  return year_of(order);
}

std::vector<std::string> logs_in_time_order(const std::vector<std::string>& logs,
                                            const std::function<void(const std::string&)>& warn) {
  ReadOnce once;
  const std::vector<LogSpan> spans = scan_logs(logs, Reach::kFirstLine);
  std::vector<std::string> files;
  for (Plan& p : plan(spans, false, warn))
    files.insert(files.end(), p.files.begin(), p.files.end());
  return files;
}

}  // namespace ingest
