// Where a subcommand's report goes: a file it is appended to, or, for
// "--report -", standard output. The library writes only to files, so for
// standard output it appends to a temporary file whose bytes are copied to
// standard output at the end, as written (code page 437, CR LF).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

// A new folder under the system's temporary folder, made at once or not at
// all (so no other user's file can stand in for it), removed again with
// all it holds when the command ends.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class ReportOutput {
 public:
  // `report`: a file, or "-" for standard output. With `empty_is_temporary`
  // no file is a temporary file that only the command itself reads (a
  // report made for a packet alone).
  explicit ReportOutput(const std::string& report, bool empty_is_temporary = false);

  // The file the library appends to.
  const std::string& path() const { return path_; }
  // The file's size now (0 when it is missing): where the reports made
  // from here on start.
  uint64_t size_now() const;
  // Copies the report to standard output when it goes there.
  void finish() const;

 private:
  std::optional<TempFolder> folder_;  // holds a temporary report
  std::string path_;
  bool to_stdout_ = false;
};

}  // namespace cli
