// A file the command holds an exclusive lock on, on one byte of its
// choosing: the report while a run appends to it, the message serials of a
// packet folder, a temporary file of a run that still lives. The lock is
// the file's own (an open file description lock on Linux, LockFileEx on
// Windows): two of these in one process exclude each other as two
// processes do, and closing another handle of the file keeps it. It goes
// when this closes, or when the process ends however it ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace publish {

// The lock of byte `at` of an open descriptor (what LockedFile::lock
// takes); false when it was not got (errno set).
bool lock_byte(int fd, uint64_t at, bool wait);

class LockedFile {
 public:
  LockedFile() = default;
  ~LockedFile() { close(); }
  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Opens path for reading and writing (made with mode 0666 less the umask
  // when missing and create is set); false with errno set when it cannot.
  bool open(const std::string& path, bool create);
  // Takes the lock on byte `at`, waiting while another holds it when wait
  // is set; false when it was not got (errno set).
  bool lock(uint64_t at, bool wait);
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // The file's first bytes, at most max of them; false on a read error.
  bool read_start(std::string& out, size_t max);
  // The file's bytes become these, flushed to the disk.
  bool replace(std::string_view bytes);
  // The file's size, or -1.
  int64_t size() const;
  bool truncate(uint64_t size);
  void close();

 private:
  int fd_ = -1;
  bool locked_ = false;  // Windows unlocks by hand
  uint64_t locked_at_ = 0;
};

// The byte the command locks in a report file for a whole run, the one
// after the library's (see dodove.h).
constexpr uint64_t kReportRunLockByte = 0x4000000000000001ULL;

}  // namespace publish
