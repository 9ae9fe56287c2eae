#include "text/report_file.h"

#include <algorithm>
#include <cstring>

#include "text/align.h"
#include "text/path.h"

namespace dodove {

namespace {

constexpr int64_t kNoMark = -1, kTailUnread = -2;

// A row of at most 255 bytes (the ranges apart) as two overlapping blocks
// of a fixed size: rows are 80 to 130 bytes, and a memcpy of a variable
// length is a call, into the C runtime in the 32-bit DLL.
void copy_row(char* d, const char* s, size_t n) {
  if (n <= 32)
    copy_short(d, s, n);
  else if (n <= 64)
    detail::copy_two_blocks<32>(d, s, n);
  else if (n <= 128)
    detail::copy_two_blocks<64>(d, s, n);
  else
    detail::copy_two_blocks<128>(d, s, n);
}

// The offset of the first byte 26 among the last 128 of the file's size
// bytes: kNoMark when there is none, kTailUnread when they cannot be read.
int64_t eof_mark(platform::Handle h, int64_t size) {
  if (size <= 0) return kNoMark;
  int64_t from = std::max<int64_t>(0, size - 128);
  uint8_t tail[128];
  if (!platform::seek(h, from)) return kTailUnread;
  long got = 0;
  while (got < size - from) {
    long n = platform::read(h, tail + got, static_cast<size_t>(size - from - got));
    if (n < 0) return kTailUnread;
    if (n == 0) break;
    got += n;
  }
  for (long i = 0; i < got; ++i)
    if (tail[i] == 26) return from + i;
  return kNoMark;
}

}  // namespace

bool ReportFile::open_append(const ShortStr& path) {
  close();
  failed_ = false;
  PathBuf p;
  if (!to_path(path, p)) return false;
  bool readable = false;
  h_ = platform::open_update(p.c_str(), &readable);
  if (!is_open()) return false;
  // The end is found under the lock, so another process's table cannot go
  // there as well.
  if (!platform::lock_report(h_)) return give_up();
  // The table goes at the end, or at an end-of-file mark near it, which is
  // cut away with what follows. A file whose end cannot be told is left as
  // it is: the position is set before the cut, so a failure changes nothing.
  int64_t end = platform::size(h_);
  const int64_t mark = end >= 0 && readable ? eof_mark(h_, end) : kNoMark;
  if (mark >= 0) end = mark;
  if (end < 0 || mark == kTailUnread || !platform::seek(h_, end) ||
      (mark >= 0 && !platform::truncate_at(h_, end)))
    return give_up();
  return true;
}

bool ReportFile::create(const ShortStr& path) {
  close();
  failed_ = false;
  PathBuf p;
  if (!to_path(path, p)) return false;
  h_ = platform::create(p.c_str());
  if (!is_open()) return false;
  // Another process may have found the new file and appended to it before
  // this one holds the lock.
  const int64_t end = platform::lock_report(h_) ? platform::size(h_) : -1;
  if (end < 0 || !platform::seek(h_, end)) return give_up();
  return true;
}

bool ReportFile::give_up() {
  platform::close(h_);
  h_ = platform::kNoHandle;
  return false;
}

void ReportFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == kBufSize) flush();
    size_t n = std::min(bytes.size(), static_cast<size_t>(kBufSize - used_));
    std::memcpy(buf_ + used_, bytes.data(), n);
    used_ += static_cast<int>(n);
    bytes.remove_prefix(n);
  }
}

void ReportFile::write_line(std::string_view s) {
  write(s);
  write("\r\n");
}

void ReportFile::write_centred(std::string_view s) {
  int blanks = centre_offset(static_cast<int>(s.size()));
  // One row of a table, nearly always with room in the buffer: the blanks,
  // the line and CR LF put in place at once, the bytes the writes below make.
  if (s.size() <= ShortStr::kMax && static_cast<size_t>(kBufSize - used_) >= s.size() + 42) {
    char* d = buf_ + used_;
    std::memset(d, ' ', 40);  // blanks is 0 to 40; the rest is overwritten or unused
    d += blanks;
    copy_row(d, s.data(), s.size());
    d += s.size();
    d[0] = '\r';
    d[1] = '\n';
    used_ = static_cast<int>(d + 2 - buf_);
    return;
  }
  static constexpr char kBlanks[40] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  if (blanks > 0) write(std::string_view(kBlanks, static_cast<size_t>(blanks)));
  write_line(s);
}

void ReportFile::write_right(std::string_view s) {
  write_line(pad_left_to(s, 79));
}

bool ReportFile::flush() {
  // Nothing more after a failed write: the file holds a beginning of the
  // report, never one with a gap.
  if (used_ > 0 && is_open() && !failed_ &&
      !platform::write_all(h_, buf_, static_cast<size_t>(used_)))
    failed_ = true;
  used_ = 0;
  return !failed_;
}

bool ReportFile::close() {
  if (!is_open()) return !failed_;
  flush();
  // A failed unlock is no failed report: the close lets the lock go too.
  platform::unlock_report(h_);
  if (!platform::close(h_)) failed_ = true;
  h_ = platform::kNoHandle;
  return !failed_;
}

}  // namespace dodove
