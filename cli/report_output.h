// Where a subcommand's report goes: a file it is appended to, or, for
// "--report -", standard output. The library writes only to files, so for
// standard output it appends to a temporary file whose bytes are copied to
// standard output at the end, as written (code page 437, CR LF).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "locked_file.h"

namespace cli {

// A new folder under the system's temporary folder, made at once or not at
// all (so no other user's file can stand in for it), removed again with
// all it holds when the command ends, or when SIGINT, SIGTERM or SIGHUP
// ends it. Its file .owner stays locked while the run lives: the next run
// with such a folder removes the ones a kill -9 left.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  publish::LockedFile owner_;
  int leftover_ = -1;
};

// While one lives, this process holds the command's lock on a report file
// (publish::kReportRunLockByte, the byte after the library's own), so that
// no other dodove run appends its reports among this run's. Holds of one
// file nest: the stats run holds it, and each of its reports again. A
// missing file is made first. When the file cannot be opened or locked,
// nothing is held and the library's own call says what is wrong.
class ReportLock {
 public:
  explicit ReportLock(const std::string& report);
  ~ReportLock();
  ReportLock(const ReportLock&) = delete;
  ReportLock& operator=(const ReportLock&) = delete;

  // The file's size now, under the lock (0 when it holds none).
  uint64_t size() const;

  // A run of several reports (stats) starts: its start is the file's size
  // now, which it returns. With `undo_if_killed` the size is noted beside
  // the file (.NAME.dodove-run, flushed to the disk): should the run be
  // killed before end_run, the next dodove that locks the file cuts it
  // back to that size, and says so.
  uint64_t begin_run(bool undo_if_killed);
  // The run went well: its reports are flushed to the disk, the note goes.
  void end_run();
  // The run failed: the file is cut back to its start and the note goes.
  // "; FILE is cut back to the N bytes it held before this run" for the
  // failure's message, or "" when the run had appended nothing.
  std::string undo_run();

 private:
  std::string report_;
};

class ReportOutput {
 public:
  // `report`: a file, or "-" for standard output. With `empty_is_temporary`
  // no file is a temporary file that only the command itself reads (a
  // report made for a packet alone).
  explicit ReportOutput(const std::string& report, bool empty_is_temporary = false);

  // The file the library appends to.
  const std::string& path() const { return path_; }
  // Copies the report to standard output when it goes there.
  void finish() const;
  // The reports go into a file of the user's (not standard output or a
  // temporary file of this run).
  bool to_user_file() const { return !folder_; }

 private:
  std::optional<TempFolder> folder_;  // holds a temporary report
  std::string path_;
  bool to_stdout_ = false;
};

}  // namespace cli
