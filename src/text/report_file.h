// The report file: opened for appending (an end-of-file mark among its last
// 128 bytes is cut away with everything after it), written through a
// 64 KiB buffer with CR LF line ends, locked from its opening to its close
// so that reports appended at once by other processes come before or after.
#pragma once

#include <cstdint>

#include "platform/file_io.h"
#include "text/short_str.h"

namespace dodove {

class ReportFile {
 public:
  ReportFile() = default;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile() { close(); }

  // Opens an existing file for appending; false when it cannot be opened
  // or its end found (the file is then as it was).
  bool open_append(const ShortStr& path);
  // Makes a new file and opens it for writing; false when there is one.
  bool create(const ShortStr& path);
  bool is_open() const { return h_ != platform::kNoHandle; }

  void write(std::string_view bytes);
  // The line, then CR LF.
  void write_line(std::string_view s);
  // 40 - Round(length / 2) blanks (none when that is 0 or less), the line, CR LF.
  void write_centred(std::string_view s);
  // Blanks in front until the line is at least 79 long, then CR LF.
  void write_right(std::string_view s);

  // Writes out the buffer; false when a write has failed so far.
  bool flush();
  // Flushes and closes; false when any write failed or the close did.
  bool close();

 private:
#ifdef DODOVE_SMALL_BUFFERS
  // The fuzz build: every few bytes cross a buffer's edge.
  static constexpr int kBufSize = 13;
#else
  static constexpr int kBufSize = 64 * 1024;
#endif
  // Closes the file just opened; false.
  bool give_up();

  platform::Handle h_ = platform::kNoHandle;
  bool failed_ = false;
  int used_ = 0;
  char buf_[kBufSize];
};

}  // namespace dodove
