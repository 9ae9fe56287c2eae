// The one reader of the library's text files (data files, the frame file,
// the template file), through a 64 KiB buffer.
//
// A line ends at CR; a LF right after the CR belongs to the line end, a LF
// alone is an ordinary character. A byte 26 is the end of the file.
#pragma once

#include <cstdint>

#include "platform/file_io.h"
#include "text/short_str.h"

namespace dodove {

class TextFileReader {
 public:
  TextFileReader() = default;
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;
  ~TextFileReader() { close(); }

  // Opens an existing file; false when it cannot be opened.
  bool open(const ShortStr& path);
  bool is_open() const { return h_ != platform::kNoHandle; }
  void close();

  // Skips every byte of value 32 or less; true when the file has ended
  // (its end or a byte 26). The record loop's end test.
  bool at_end();

  // An integer line: bytes of 32 or less are skipped (line ends too), the
  // number is the run up to the next such byte, at most 32 characters, and
  // the rest of its line is skipped. 0 at the end of the file; *valid tells
  // whether the run read as an integer (it counts 0 when not).
  int32_t read_int(bool* valid = nullptr);

  // A text line of at most 255 characters; the rest of a longer line is
  // skipped. Empty at the end of the file.
  void read_line(ShortStr& out);
  ShortStr read_line() {
    ShortStr s;
    read_line(s);
    return s;
  }

 private:
#ifdef DODOVE_SMALL_BUFFERS
  // The fuzz build: every few bytes cross a buffer's edge.
  static constexpr int kBufSize = 7;
#else
  static constexpr int kBufSize = 64 * 1024;
#endif
  // The next byte, or -1 at the end of the file.
  int peek() {
    if (pos_ == end_ && !fill()) return -1;
    return buf_[pos_];
  }
  // Reads the next part of the file into the buffer; a byte 26 in it
  // becomes the buffer's (and the file's) end, so nothing after it is read.
  bool fill();
  void skip_rest_of_line();

  platform::Handle h_ = platform::kNoHandle;
  bool eof_ = false;
  int pos_ = 0;
  int end_ = 0;
  uint8_t buf_[kBufSize];
};

}  // namespace dodove
