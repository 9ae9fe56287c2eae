// Writers of the data files the library reads, in the library's formats:
// one field per CR LF line (no empty integer line), and the binary lines
// file of little-endian LineRecords (dodove.h). The demo, the log reader
// and the benchmark's generator all write through these.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dodove.h"

namespace datafiles {

// One session, as the session data file and the numbered session data file
// hold it. Times are "DD Mon YYYY HH:MM:SS" (characters 13 to 17 the clock).
struct SessionData {
  uint32_t flags = 0;
  int32_t line = 0;  // the line (or TCP/IP channel) number, for the numbered file
  std::string address, akas, station, sysop, mailer, dce;
  int32_t sent = 0, received = 0, cps = 0;
  std::string start, end;
};

// One link, summed over its sessions, as the link data file holds it.
struct LinkData {
  uint32_t flags = 0;
  std::string address, akas, station, sysop, mailer, dce;
  int32_t sent = 0, received = 0, cps = 0;
  std::string online;  // total time on line, MM:SS (the minutes may pass 59)
  std::string last_end;
  int32_t sessions = 0;
};

// What a session record and a link record tell of the remote alike, copied
// from one to the other: its address, AKAs, station, sysop and mailer.
template <typename From, typename To>
void copy_remote(const From& from, To& to) {
  to.address = from.address;
  to.akas = from.akas;
  to.station = from.station;
  to.sysop = from.sysop;
  to.mailer = from.mailer;
}

// A link's time on line as the link file holds it: MM:SS, the minutes
// going past 59.
std::string online_text(int64_t seconds);

// One link's mail and file traffic, the seventeen lines of the transfer file.
struct TransferData {
  std::string address;
  int32_t netmail_received = 0, netmail_sent = 0;
  int32_t echomail_received = 0, echomail_sent = 0;
  int32_t files_received[2] = {0, 0}, files_sent[2] = {0, 0};
  int32_t netmail_count[2] = {0, 0}, echomail_count[2] = {0, 0};
  int32_t files_count[4] = {0, 0, 0, 0};
};

// A Windows SYSTEMTIME, as the lines file holds it.
using Stamp = ::LineStamp;

// One line description of the binary lines file, written as the header's
// LineRecord.
struct LineData {
  std::string name;  // at most 255 bytes
  bool hours = false;
  Stamp from{}, to{};
  uint16_t number = 0;
};

// The five data files of a folder, under the names the demo and dodove stats
// give them.
struct DataFolder {
  // The five names, in the order of the functions below.
  static constexpr const char* kNames[] = {"sessions.dat", "numbered.dat", "links.dat",
                                           "transfer.dat", "lines.dat"};
  std::string dir;
  std::string at(const std::string& name) const { return dir + "/" + name; }
  std::string sessions() const { return at("sessions.dat"); }
  std::string numbered_sessions() const { return at("numbered.dat"); }
  std::string links() const { return at("links.dat"); }
  std::string transfer() const { return at("transfer.dat"); }
  std::string lines() const { return at("lines.dat"); }
};

class LineFile;

// Writes a session data file (or the numbered one) a record at a time, for
// sessions too many to hold at once.
class SessionFileWriter {
 public:
  SessionFileWriter(const std::string& path, bool numbered);
  ~SessionFileWriter();
  SessionFileWriter(const SessionFileWriter&) = delete;
  SessionFileWriter& operator=(const SessionFileWriter&) = delete;
  void add(const SessionData& s);
  // Throws std::runtime_error when the file could not be written.
  void finish();

 private:
  std::unique_ptr<LineFile> f_;
  bool numbered_;
};

// The session data file and the numbered one at once, each record's
// fields formatted once for both.
class SessionFilePair {
 public:
  SessionFilePair(const std::string& sessions, const std::string& numbered);
  ~SessionFilePair();
  SessionFilePair(const SessionFilePair&) = delete;
  SessionFilePair& operator=(const SessionFilePair&) = delete;
  void add(const SessionData& s);
  // Throws std::runtime_error when a file could not be written.
  void finish();

 private:
  std::unique_ptr<LineFile> sessions_, numbered_;
};

// Each throws std::runtime_error when the file cannot be written.
void write_session_file(const std::string& path, const std::vector<SessionData>& sessions);
void write_numbered_session_file(const std::string& path, const std::vector<SessionData>& sessions);
void write_link_file(const std::string& path, const std::vector<LinkData>& links);
void write_transfer_file(const std::string& path, const std::vector<TransferData>& links);
void write_lines_file(const std::string& path, const std::vector<LineData>& lines);

}  // namespace datafiles
