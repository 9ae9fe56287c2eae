#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_io.h"

namespace dodove::platform {

namespace {

int fd(Handle h) {
  return static_cast<int>(h);
}

Handle open_regular(const char* path, int flags) {
  int f;
  do {
    f = ::open(path, flags | O_CLOEXEC);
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
  return open_regular(path, O_RDONLY);
}

Handle open_update(const char* path, bool* readable) {
  Handle h = open_regular(path, O_RDWR);
  *readable = h != kNoHandle;
  if (h == kNoHandle) h = open_regular(path, O_WRONLY);
  return h;
}

Handle create(const char* path) {
  return open_regular(path, O_RDWR | O_CREAT | O_TRUNC);
}

long read(Handle h, void* buf, size_t n) {
  ssize_t r;
  do {
    r = ::read(fd(h), buf, n);
  } while (r < 0 && errno == EINTR);
  return static_cast<long>(r);
}

bool write_all(Handle h, const void* buf, size_t n) {
  auto p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t w = ::write(fd(h), p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

int64_t size(Handle h) {
  struct stat st;
  if (::fstat(fd(h), &st) != 0) return -1;
  return S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
}

bool seek(Handle h, int64_t pos) {
  return ::lseek(fd(h), static_cast<off_t>(pos), SEEK_SET) >= 0;
}

bool truncate_at(Handle h, int64_t pos) {
  return ::ftruncate(fd(h), static_cast<off_t>(pos)) == 0;
}

bool close(Handle h) {
  return ::close(fd(h)) == 0;
}

void handle_write(Handle h, const void* buf, size_t n) {
  ssize_t r = ::write(fd(h), buf, n);
  (void)r;
}

}  // namespace dodove::platform
