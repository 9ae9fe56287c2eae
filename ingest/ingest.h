// Reads binkd logs and writes the library's five data files: the session
// data file, the numbered session data file, the link data file, the
// transfer data file and the lines data file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "data_files.h"
#include "session_reader.h"

namespace ingest {

struct Options {
  int year = 0;  // the year of the first line; 0: from the newest log's modification time
  int64_t since_day = INT64_MIN, until_day = INT64_MAX;  // sessions by start day, days since 1970
  bool include_failed_calls = false;
  bool keep_domain = false;
  // From the mailer's configuration: links listed even when silent, and our
  // own addresses, whose sessions are no link.
  std::vector<std::string> configured_links, own_addresses;
};

struct OutputPaths {
  std::string sessions, numbered, links, transfer, lines;
};

struct Summary {
  int64_t sessions = 0, links = 0, without_end = 0, failed_calls = 0, not_understood = 0,
          clamped = 0;
  int64_t earlier_session_lines = 0;  // of sessions that began before the first log
  bool any = false;  // some session was written; then first and last hold their starts
  LocalTime first_start, last_start;
};

// "N sessions written, N links, ...": the line the command ends with.
std::string summary_line(const Summary& s);

// Sums the written sessions into links and file traffic per main address,
// and streams the sessions themselves to the two session files.
class FolderWriter : public SessionSink {
 public:
  FolderWriter(const Options& options, const OutputPaths& paths);
  void session(const SessionRecord& s) override;
  // Writes the link, transfer and lines files and closes everything.
  Summary finish(int64_t not_understood);

 private:
  struct Link {
    std::string address, akas, station, sysop, mailer;
    int64_t sent = 0, received = 0, seconds = 0, sessions = 0;
    int64_t last_end = INT64_MIN;
    LocalTime last_end_time;
    int64_t class_bytes[4][2] = {}, class_count[4][2] = {};
  };
  using Key = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, std::string>;

  int32_t clamp(int64_t v);
  // The link map's key of an address; false when it is not an FTN address.
  bool key_of(std::string_view address, Key& key) const;
  void add_configured(const Options& options);

  Options options_;
  OutputPaths paths_;
  cli::SessionFileWriter sessions_, numbered_;
  cli::SessionData data_;
  std::map<Key, Link> links_;
  std::set<Key> own_;
  Summary summary_;
  int64_t first_ = INT64_MAX, last_ = INT64_MIN;
};

// Reads the logs in time order (by the times of their first lines, whatever
// the order given), carrying open sessions from one file into the next, and
// writes the data files. Throws std::runtime_error when a log cannot be
// opened, holds lines but not one with binkd's prefix (binkd's console
// output, say), or a data file cannot be written; warn gets a message for a
// compressed log that ends early and for logs read in another order than
// given.
Summary ingest_logs(const std::vector<std::string>& logs, const Options& options,
                    const OutputPaths& paths, const std::function<void(const std::string&)>& warn);

// The year of the first line of the logs when none is given: the last line
// of the newest log lies in the year of that file's modification time (or
// the year before, when its day falls after that time's), and every month
// smaller than the one before it, going back, is one year less.
int first_year_of(const std::vector<std::string>& logs);

}  // namespace ingest
