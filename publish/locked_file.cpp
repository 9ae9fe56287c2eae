/*
 * Wraps one file descriptor and an exclusive lock on one of its bytes, for Windows and POSIX
 * alike. A caller opens the file, takes the lock and then reads, rewrites or truncates through the
 * same object. On POSIX the lock is advisory and holds back only those who ask for it too. Opening
 * and move assignment both close first, so an object never holds two files.
 */
#include "locked_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "os_file.h"

#if defined(_WIN32)
#  include <io.h>
#  include <windows.h>
#else
#  include <unistd.h>
#endif

namespace publish {

// The member initialisers have already set fd_ to -1, so the close() inside the assignment finds
// nothing to close.
LockedFile::LockedFile(LockedFile&& other) noexcept {
  *this = std::move(other);
}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    close();
    // The source is left with -1, so its destructor closes nothing and the descriptor keeps a
    // single owner.
    fd_ = std::exchange(other.fd_, -1);
    locked_ = std::exchange(other.locked_, false);
    locked_at_ = other.locked_at_;
  }
  return *this;
}

bool LockedFile::open(const std::string& path, bool create) {
  close();
#if defined(_WIN32)
  fd_ = os::open(path, _O_RDWR | _O_BINARY | _O_NOINHERIT | (create ? _O_CREAT : 0),
                 _S_IREAD | _S_IWRITE);
#else
  do {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  } while (fd_ < 0 && errno == EINTR);
#endif
  return fd_ >= 0;
}

bool lock_byte(int fd, uint64_t at, bool wait) {
#if defined(_WIN32)
  OVERLAPPED o{};
  // The offset is split into 32-bit halves: 0x4000000000000001 becomes Offset 1 and OffsetHigh
  // 0x40000000.
  o.Offset = static_cast<DWORD>(at);
  o.OffsetHigh = static_cast<DWORD>(at >> 32);
  auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (LockFileEx(h, flags, 0, 1, 0, &o)) return true;
  errno = GetLastError() == ERROR_LOCK_VIOLATION ? EAGAIN : EIO;
  return false;
#else
  // The braces also zero l_pid, which the F_OFD commands require; they fail with EINVAL otherwise.
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = static_cast<off_t>(at);
  l.l_len = 1;
  int r;
  do {
    r = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l);
  } while (r < 0 && errno == EINTR);
  return r == 0;
#endif
}

bool LockedFile::lock(uint64_t at, bool wait) {
  if (!lock_byte(fd_, at, wait)) return false;
  locked_ = true;
  locked_at_ = at;
  return true;
}

bool LockedFile::read_start(std::string& out, size_t max) {
  // The string is made max bytes long for the reads to land in, then cut to what came: a 9-byte
  // file read with max 16 gives 9 bytes.
  out.assign(max, '\0');
  size_t got = 0;
#if defined(_WIN32)
  if (::_lseeki64(fd_, 0, SEEK_SET) != 0) return false;
#endif
  while (got < max) {
#if defined(_WIN32)
    int n = ::_read(fd_, out.data() + got, static_cast<unsigned>(max - got));
#else
    ssize_t n = ::pread(fd_, out.data() + got, max - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
#endif
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return true;
}

bool LockedFile::replace(std::string_view bytes) {
#if defined(_WIN32)
  if (::_lseeki64(fd_, 0, SEEK_SET) != 0 || ::_chsize_s(fd_, 0) != 0) return false;
  if (::_write(fd_, bytes.data(), static_cast<unsigned>(bytes.size())) !=
      static_cast<int>(bytes.size()))
    return false;
  return ::_commit(fd_) == 0;
#else
  // Emptying the file first keeps the tail of a longer old text from surviving behind a shorter
  // new one.
  if (::ftruncate(fd_, 0) != 0) return false;
  for (size_t done = 0; done < bytes.size();) {
    ssize_t w = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return ::fsync(fd_) == 0;
#endif
}

int64_t LockedFile::size() const {
#if defined(_WIN32)
  return ::_filelengthi64(fd_);
#else
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
#endif
}

bool LockedFile::truncate(uint64_t size) {
#if defined(_WIN32)
  return ::_chsize_s(fd_, static_cast<__int64>(size)) == 0;
#else
  return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
#endif
}

void LockedFile::close() {
  // A second call, or the destructor after an explicit close, stops here.
  if (fd_ < 0) return;
#if defined(_WIN32)
  // Windows lets a closed handle's locks go in its own time; this one goes now.
  if (locked_) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(locked_at_);
    o.OffsetHigh = static_cast<DWORD>(locked_at_ >> 32);
    UnlockFileEx(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_)), 0, 1, 0, &o);
  }
  ::_close(fd_);
#else
  ::close(fd_);
#endif
  fd_ = -1;
  locked_ = false;
}

}  // namespace publish
