// Adds the sessions of binkd's logs and binary histories to the history,
// each once, reading only what was added to each file since the last run.
//
// A file is known by its first line (a history by its first record), so a
// log that logrotate renamed or compressed is still the one read before;
// the history records how far each was read and the year and month there.
// A file that now starts otherwise, or is shorter than what was read of it,
// is read again from its start. Reading stops, for the next run, at the
// last point where no session was open: sessions still open at the end of
// the last log are left to the run that reads their end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "database.h"
#include "ingest.h"

namespace history {

struct KeepOptions {
  int year = 0;  // of the first line of a log read from its start; 0: from the file's date
  bool keep_domain = false;
  std::vector<ingest::HistoryFile> histories;  // named as such
};

struct KeepSummary {
  int64_t sessions_read = 0, added = 0;
  int64_t left_open = 0;  // open at the end, left for the next run
  int64_t files_read = 0, files_unchanged = 0;
  int64_t bytes_read = 0;  // of the logs' text
  int64_t not_understood = 0;
};

// "N sessions added, ...": the line keep ends with.
std::string summary_line(const KeepSummary& s);

// Inserts each session it is handed once, by its natural key (the mailer
// that logged it, start, pid, address), and keeps each link's first start,
// last end and last texts; while dropping, sessions are only counted.
// Within the caller's transaction.
class SessionKeeper : public ingest::SessionSink {
 public:
  explicit SessionKeeper(Database& db);
  void session(const ingest::SessionRecord& s) override;

  void drop(bool on) { dropping_ = on; }
  int64_t read() const { return read_; }
  int64_t added() const { return added_; }
  int64_t dropped() const { return dropped_; }

 private:
  Database& db_;
  Statement insert_, link_;
  bool dropping_ = false;
  int64_t read_ = 0, added_ = 0, dropped_ = 0;
};

// The bits of a session's state column.
constexpr int64_t kFailedCall = 1, kHasDone = 2, kFtnAddress = 4, kRefused = 8;

// Keeps what is new in the inputs (logs, and histories told among them by
// their records) in one transaction: all of it, or, on a failure or a
// kill, nothing. Throws Error for the database, std::runtime_error and
// std::invalid_argument as ingest_logs does for the files.
KeepSummary keep_logs(Database& db, const std::vector<std::string>& inputs,
                      const KeepOptions& options,
                      const std::function<void(const std::string&)>& warn);

}  // namespace history
