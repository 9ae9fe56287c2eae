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

#include "binary_history.h"
#include "codepage.h"
#include "data_files.h"
#include "session_reader.h"

namespace ingest {

struct Options {
  int year = 0;  // the year of the first line; 0: from the newest log's modification time
  int64_t since_day = INT64_MIN, until_day = INT64_MAX;  // sessions by start day, days since 1970
  bool include_failed_calls = false;
  bool keep_domain = false;
  // The code page the texts from the log (station, sysop, mailer) are
  // written in, and what a text that is not UTF-8 is read as.
  ftn::CodePage codepage = ftn::CodePage::cp437;
  ftn::Charset log_charset = ftn::Charset::cp437;
  std::vector<HistoryFile> histories;  // binkd's binary histories, named as such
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
  bool histories = false;             // binary histories were read; then the counts below
  int64_t in_both = 0, log_only = 0, history_only = 0, history_records_not_understood = 0;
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
  // The record with its texts in the report's code page.
  const SessionRecord& in_code_page(const SessionRecord& r);
  // The bytes each way, their rate over the seconds and the DCE text of a
  // session or link record, each clamped to 32 bits.
  template <typename Record>
  void put_traffic(Record& d, int64_t sent, int64_t received, int64_t seconds);
  // A link's record of the link file and of the transfer file.
  datafiles::LinkData link_record(const Link& l);
  datafiles::TransferData transfer_record(const Link& l);
  // The link map's key of an address; false when it is not an FTN address.
  bool key_of(std::string_view address, Key& key) const;
  void add_configured(const Options& options);
  // The link a session with this main address counts for; null when none.
  Link* link_of(const std::string& address);

  Options options_;
  ftn::TextConverter texts_;
  SessionRecord converted_;
  OutputPaths paths_;
  datafiles::SessionFilePair session_files_;
  datafiles::SessionData data_;
  std::map<Key, Link> links_;
  // The link of each address text met, null for one that is none (our
  // own, or not an FTN address): the map's key is worked out once.
  struct LinkText {
    uint64_t hash = 0;
    std::string text;
    Link* link = nullptr;
    bool used = false;
  };
  std::vector<LinkText> link_texts_;
  size_t link_texts_used_ = 0;
  std::set<Key> own_;
  Summary summary_;
  int64_t first_ = INT64_MAX, last_ = INT64_MIN;
};

// Reads the logs in time order (by the times of their first lines, whatever
// the order given), carrying open sessions from one file into the next, and
// writes the data files. Files among the logs that hold binkd's binary
// histories are read as histories, as are options.histories; the logs'
// sessions and the histories' are then laid over each other (see
// history_match.h), and without a year given the logs' year is the one that
// lays them best over the histories. Throws std::runtime_error when a log
// cannot be opened, holds lines but not one with binkd's prefix (binkd's
// console output, say), or a data file cannot be written, and
// std::invalid_argument for a history whose direction its name does not
// tell; warn gets a message for a compressed file that ends early, for a
// history record cut short and for logs read in another order than given.
Summary ingest_logs(const std::vector<std::string>& logs, const Options& options,
                    const OutputPaths& paths, const std::function<void(const std::string&)>& warn);

// The year of the first line of the logs when none is given: the last line
// of the newest log lies in the year of that file's modification time (or
// the year before, when its day falls after that time's), and every month
// smaller than the one before it, going back, is one year less.
int first_year_of(const std::vector<std::string>& logs);

}  // namespace ingest
