// Reads a binkd log line by line through one fixed buffer, plain or gzip
// (zlib reads a plain file as it is), LF or CR LF line ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ingest {

// A file's bytes, plain or gzip, as they come; what is named in messages
// ("the log FILE") says what the file was taken for.
class InputFile {
 public:
  explicit InputFile(std::string what) : what_(std::move(what)) {}
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool open(const std::string& path);
  // Up to size bytes; 0 at the end. Throws std::runtime_error naming the
  // file when it cannot be read.
  size_t read(char* to, size_t size);
  // The compressed data ended early or was damaged; the bytes before the
  // damage were read.
  bool damaged() const { return damaged_; }

 private:
  std::string what_, path_;
  void* gz_ = nullptr;
  bool eof_ = false, damaged_ = false;
};

class LogFile {
 public:
  LogFile();
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  bool open(const std::string& path);

  enum Result { kLine, kTooLong, kEnd };
  // The next line without its line end. kTooLong stands for a line longer
  // than the buffer, which is skipped; a last line without a line end
  // still counts. Throws std::runtime_error naming the file when it cannot
  // be read.
  Result next(std::string_view& line);

  // The compressed data ended early or was damaged; the lines before the
  // damage were read.
  bool damaged() const { return in_.damaged(); }

 private:
  bool fill();

  InputFile in_;
  std::vector<char> buf_;
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
};

// The year, month and day of a file's modification time, in local time;
// false when the file has none to give.
bool file_date(const std::string& path, int& year, int& month, int& day);

}  // namespace ingest
