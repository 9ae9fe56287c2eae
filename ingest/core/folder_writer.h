// Writes the library's five data files from the sessions of any mailer's
// log: the session data file, the numbered session data file, the link
// data file, the transfer data file and the lines data file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "codepage.h"
#include "data_files.h"
#include "session.h"

namespace ingest {

struct WriterOptions {
  int64_t since_day = INT64_MIN, until_day = INT64_MAX;  // sessions by start day, days since 1970
  bool include_failed_calls = false;
  bool keep_domain = false;
  // The code page the texts from the log (station, sysop, mailer) are
  // written in, and what a text that is not UTF-8 is read as.
  ftn::CodePage codepage = ftn::CodePage::cp437;
  ftn::Charset log_charset = ftn::Charset::cp437;
  // From the mailer's configuration: links listed even when silent, and our
  // own addresses, whose sessions are no link.
  std::vector<std::string> configured_links, own_addresses;
  // When set, a folder where each day's sessions are written again, into
  // YYYY-MM-DD/sessions.dat and YYYY-MM-DD/numbered.dat, for tables day by
  // day.
  std::string day_files;
  // From the history: the end of each link's last session ever, shown in
  // the link table for a listed link (a configured one) without sessions
  // in the period.
  struct Heard {
    std::string address;
    LocalTime last_end;
  };
  std::vector<Heard> heard_links;
};

struct OutputPaths {
  std::string sessions, numbered, links, transfer, lines;
};

struct Summary {
  int64_t sessions = 0, links = 0, without_end = 0, failed_calls = 0, not_understood = 0,
          clamped = 0;
  int64_t earlier_session_lines = 0;  // of sessions that began before the first log
  int64_t sessions_lost = 0;          // taken as lost past kMaxHeldSessions open
  int64_t line_speed_sessions = 0;    // sessions written with a line (DCE) speed
  int64_t refused = 0;                // sessions of refused callers: in no link's counts
  bool histories = false;             // binary histories were read; then the counts below
  int64_t in_both = 0, log_only = 0, history_only = 0, history_records_not_understood = 0;
  bool any = false;  // some session was written; then first and last hold their starts
  LocalTime first_start, last_start;
  // The first line of the logs, dated, and its log, when some log has one.
  bool any_line = false;
  LocalTime first_line;
  std::string first_log;
  // A compressed log or history ended early or was damaged: it was read up
  // to there.
  bool damaged_input = false;
  // With WriterOptions::day_files: the days whose files were written, in
  // order.
  std::vector<int64_t> days;
};

// "N sessions written, N links, ...": the line the command ends with.
std::string summary_line(const Summary& s);

// Keeps the sessions of the days asked for, sums them into links and file
// traffic per main address and into the lines they were on, and streams
// the sessions themselves to the two session files, with their texts in
// the report's code page and every number clamped to the files' 32 bits.
class FolderWriter : public SessionSink {
 public:
  FolderWriter(const WriterOptions& options, const OutputPaths& paths);
  void session(const SessionRecord& s) override;
  // Writes the link, transfer and lines files and closes everything.
  Summary finish(int64_t not_understood);

 private:
  struct Link {
    std::string address, akas, station, sysop, mailer;
    int64_t sent = 0, received = 0, seconds = 0, sessions = 0;
    int64_t last_end = INT64_MIN;
    LocalTime last_end_time;
    bool heard = false;  // the history knows its last session
    LocalTime heard_end;
    FileSums files;
    bool over_tcpip = false, over_line = false;  // its sessions were
  };
  // A line of the lines file: the one TCP/IP line, or a modem line by the
  // name the log gives it ("ttyS1"); numbered in the order the sessions
  // written first use them.
  struct Line {
    std::string name;
    uint16_t number = 0;
    int64_t first = INT64_MAX, last = INT64_MIN;  // the starts of its sessions
    LocalTime first_start, last_start;
  };
  using Key = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, std::string>;

  int32_t clamp(int64_t v);
  // The record with its texts in the report's code page.
  const SessionRecord& in_code_page(const SessionRecord& r);
  // The session is of the days asked for and written (a call that never
  // connected only when asked for); counted in the summary.
  bool kept(const SessionRecord& s);
  // The bytes each way and their rate over the seconds of a session or link
  // record, each clamped to 32 bits.
  template <typename Record>
  void put_traffic(Record& d, int64_t sent, int64_t received, int64_t seconds);
  Line& line_of(const SessionRecord& s);
  void add_to_link(const SessionRecord& s, int64_t seconds, int64_t end);
  // A link's record of the link file and of the transfer file.
  datafiles::LinkData link_record(const Link& l);
  datafiles::TransferData transfer_record(const Link& l);
  std::vector<datafiles::LineData> line_records() const;
  // The session into the files of its day, under options_.day_files.
  void add_to_day(const LocalTime& start, const datafiles::SessionData& d);
  // The link map's key of an address; false when it is not an FTN address.
  bool key_of(std::string_view address, Key& key) const;
  void add_configured(const WriterOptions& options);
  // The link a session with this main address counts for; null when none.
  Link* link_of(const std::string& address);

  WriterOptions options_;
  ftn::TextConverter texts_;
  SessionRecord converted_;
  OutputPaths paths_;
  datafiles::SessionFilePair session_files_;
  // The day being written under options_.day_files: sessions arrive in the
  // order of their starts, so one day's files are open at a time.
  std::unique_ptr<datafiles::SessionFilePair> day_files_;
  int64_t day_ = 0;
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
  std::vector<Line> lines_;
  int tcpip_ = -1;  // the TCP/IP line's place in lines_
  // The mailers whose TCP/IP sessions are on that line, in the order of
  // first use: its name.
  std::vector<std::string> tcpip_programs_;
  Summary summary_;
  int64_t first_ = INT64_MAX, last_ = INT64_MIN;
};

}  // namespace ingest
