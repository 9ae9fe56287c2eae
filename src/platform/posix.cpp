/*
 * Carries out the file layer on POSIX descriptors, which travel through Handle as plain integers.
 * Each public call asks the fault hook first and, except for close, makes no system call when told
 * to fail. Opens run through one helper and are then registered with their path, so the hook can
 * name the file in later calls until close removes the entry. Failures come back as kNoHandle, -1
 * or false, and handle_write drops its result.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dodove.h"
#include "platform/faults.h"
#include "platform/file_io.h"

namespace dodove::platform {

namespace {

int fd(Handle h) {
  return static_cast<int>(h);
}

// A read-only open of a directory succeeds on POSIX, so the descriptor is checked afterwards and
// directories are turned away. The mode 0666 matters only with O_CREAT, and the process's umask
// narrows it.
Handle open_regular(const char* path, int flags) {
  int f;
  do {
    f = ::open(path, flags | O_CLOEXEC, 0666);
  } while (f < 0 && errno == EINTR);
  if (f < 0) return kNoHandle;
  struct stat st;
  if (::fstat(f, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(f);
    return kNoHandle;
  }
  return f;
}

}  // namespace

Handle open_read(const char* path) {
  if (faults::fails(faults::kOpenRead, kNoHandle, nullptr, path)) return kNoHandle;
  return faults::opened(open_regular(path, O_RDONLY), path);
}

Handle open_update(const char* path, bool* readable) {
  *readable = false;
  if (faults::fails(faults::kOpenUpdate, kNoHandle, nullptr, path)) return kNoHandle;
  Handle h = open_regular(path, O_RDWR);
  *readable = h != kNoHandle;
  // This second try serves a file with write permission only; readable has been settled by then
  // and stays false.
  if (h == kNoHandle) h = open_regular(path, O_WRONLY);
  return faults::opened(h, path);
}

Handle create(const char* path) {
  if (faults::fails(faults::kCreate, kNoHandle, nullptr, path)) return kNoHandle;
  return faults::opened(open_regular(path, O_RDWR | O_CREAT | O_EXCL), path);
}

long read(Handle h, void* buf, size_t n) {
  if (faults::fails(faults::kRead, h, &n)) return -1;
  ssize_t r;
  do {
    r = ::read(fd(h), buf, n);
  } while (r < 0 && errno == EINTR);
  return static_cast<long>(r);
}

bool write_all(Handle h, const void* buf, size_t n) {
  auto p = static_cast<const char*>(buf);
  while (n > 0) {
    // A fresh copy for each pass, so a shortened write trims this attempt and not the total: of 10
    // bytes, 5 go out, p moves on by 5 and the next pass asks for the other 5.
    size_t ask = n;
    if (faults::fails(faults::kWrite, h, &ask)) return false;
    ssize_t w = ::write(fd(h), p, ask);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

int64_t size(Handle h) {
  if (faults::fails(faults::kSize, h)) return -1;
  struct stat st;
  if (::fstat(fd(h), &st) != 0) return -1;
  // st_size has a dependable meaning for regular files, so a pipe or device counts as empty
  // instead of failing.
  return S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
}

bool seek(Handle h, int64_t pos) {
  if (faults::fails(faults::kSeek, h)) return false;
  return ::lseek(fd(h), static_cast<off_t>(pos), SEEK_SET) >= 0;
}

bool truncate_at(Handle h, int64_t pos) {
  if (faults::fails(faults::kTruncate, h)) return false;
  return ::ftruncate(fd(h), static_cast<off_t>(pos)) == 0;
}

bool close(Handle h) {
  // A failed close still gives the descriptor back, as Linux's does.
  const bool failed = faults::fails(faults::kClose, h);
  // Forgotten before the descriptor is released, since the system may hand the same number to the
  // next open.
  faults::closed(h);
  return ::close(fd(h)) == 0 && !failed;
}

namespace {

// An open file description lock: unlike a process's fcntl locks it is not
// dropped when the process closes another descriptor of the same file, and
// two descriptors of one process exclude each other as two processes do.
bool set_report_lock(Handle h, short type) {
  // Zeroed because open file description locks require l_pid to be 0.
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = DODOVE_REPORT_LOCK_OFFSET;
  l.l_len = 1;
  int r;
  do {
    // Taking the lock waits for its holder; letting go has nothing to wait for and uses the plain
    // form.
    r = ::fcntl(fd(h), type == F_UNLCK ? F_OFD_SETLK : F_OFD_SETLKW, &l);
  } while (r < 0 && errno == EINTR);
  return r == 0;
}

}  // namespace

bool lock_report(Handle h) {
  if (faults::fails(faults::kLock, h)) return false;
  return set_report_lock(h, F_WRLCK);
}

bool unlock_report(Handle h) {
  if (faults::fails(faults::kUnlock, h)) return false;
  return set_report_lock(h, F_UNLCK);
}

void handle_write(Handle h, const void* buf, size_t n) {
  if (faults::fails(faults::kHandleWrite, h)) return;
  ssize_t r = ::write(fd(h), buf, n);
  (void)r;
}

}  // namespace dodove::platform
