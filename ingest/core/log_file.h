// Reads a mailer's log line by line through one fixed buffer, plain or gzip
// (zlib reads a plain file as it is), LF or CR LF line ends.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ingest {

struct Spool;

// While one lives, a file that cannot be read twice (a pipe, /dev/stdin, a
// named FIFO, <(...)) is read once: its first reader keeps what it reads
// in an unnamed temporary file, and every later reader of the same path
// reads that copy, then goes on where the first stopped. Each pass over an
// input then sees the same bytes, and the copy holds only as much as the
// passes read. Outside of one, each open reads the path itself.
class ReadOnce {
 public:
  ReadOnce();
  ~ReadOnce();
  ReadOnce(const ReadOnce&) = delete;
  ReadOnce& operator=(const ReadOnce&) = delete;

  // The copy of a path that is no regular file, made at its first open;
  // null when no ReadOnce lives or the path is a regular file (or none).
  static Spool* spool_of(const std::string& path);

 private:
  ReadOnce* outer_;
  std::vector<Spool*> spools_;
};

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
  // Passes over the first n bytes of the text (right after open); returns
  // how many there were, fewer at its end. A plain file is not read for it.
  uint64_t skip(uint64_t n);
  // The compressed data ended early or was damaged; the bytes before the
  // damage were read.
  bool damaged() const;
  // A file read as it is (not gzip, no copy of a pipe): skip() seeks.
  bool plain() const;

 private:
  std::string what_, path_;
  void* gz_ = nullptr;
  Spool* spool_ = nullptr;  // a pipe's copy, read from at_ on
  uint64_t at_ = 0;
  bool eof_ = false, damaged_ = false;
};

#ifdef DODOVE_SMALL_BUFFERS
// The fuzz build: lines of a few kilobytes cross the buffer's edges.
inline constexpr size_t kLogBufferSize = 4096;
#else
inline constexpr size_t kLogBufferSize = 1 << 20;
#endif

class LogFile {
 public:
  LogFile();
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  bool open(const std::string& path);
  // Starts at byte n of the text (right after open), which should be the
  // start of a line; returns where it starts, short of n at its end.
  uint64_t skip(uint64_t n) { return base_ = in_.skip(n); }
  // Bytes of the text before the next line: where a later run may start.
  uint64_t offset() const { return base_ + pos_; }

  // A line this long or longer does not fit the buffer.
  static constexpr size_t kBufferSize = kLogBufferSize;

  // A line this long comes as a kTooLong for every so many of its bytes,
  // so that a caller learns of input without a line end (/dev/zero).
  static constexpr uint64_t kLongestSkip = uint64_t{64} * kBufferSize;

  enum Result { kLine, kTooLong, kEnd };
  // The next line without its line end. kTooLong stands for a line longer
  // than the buffer, which is skipped (and one more for each kLongestSkip
  // bytes of it); a last line without a line end still counts. Throws
  // std::runtime_error naming the file when it cannot be read.
  Result next(std::string_view& line) {
    while (bits_ == 0) {
      if (word_ + 1 >= words_) {
        if (!advance()) return last(line);
        if (skipped_ >= kLongestSkip) {
          skipped_ = 0;
          return kTooLong;
        }
        break;
      }
      bits_ = marks_[++word_];
    }
    const size_t nl = word_ * 64 + static_cast<size_t>(std::countr_zero(bits_));
    bits_ &= bits_ - 1;
    const char* from = buf_.data() + pos_;
    size_t len = nl - pos_;
    pos_ = nl + 1;
    if (skipping_) {
      skipping_ = false;
      skipped_ = 0;
      return kTooLong;
    }
    if (len > 0 && from[len - 1] == '\r') --len;
    line = std::string_view(from, len);
    return kLine;
  }

  // The compressed data ended early or was damaged; the lines before the
  // damage were read.
  bool damaged() const { return in_.damaged(); }
  // Read as it is, where any byte can be reached by a seek.
  bool plain() const { return in_.plain(); }

 private:
  bool fill();
  // Marks the line ends of the buffer up to end_.
  void mark();
  // To the next word of marks with a line end in it, filling the buffer
  // as needed; false at the end of the input. next() steps through the
  // words of a buffer itself.
  bool advance();
  // What is left at the end of the input.
  Result last(std::string_view& line);

  InputFile in_;
  // Line ends are found once per filled buffer, a bit per byte, and each
  // line then takes the next bit.
  std::vector<char> buf_;
  std::vector<uint64_t> marks_;  // bit k of word w: byte 64 w + k is a LF
  size_t pos_ = 0, end_ = 0;
  uint64_t base_ = 0;            // bytes of the text before buf_
  size_t word_ = 0, words_ = 0;  // the word of marks at hand, of those filled
  uint64_t bits_ = 0;            // its line ends from pos_ on
  uint64_t skipped_ = 0;         // of the line being skipped
  bool eof_ = false, skipping_ = false;
};

// The year, month and day of a file's modification time, in local time;
// false when the file has none to give.
bool file_date(const std::string& path, int& year, int& month, int& day);

}  // namespace ingest
