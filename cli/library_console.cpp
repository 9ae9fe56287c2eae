#include "library_console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <unistd.h>
#endif

namespace cli {

namespace {

// The C runtime's descriptors: the library, linked to the same runtime,
// writes its console lines through descriptor 1.
#if defined(_WIN32)
int fd_dup(int fd) {
  return _dup(fd);
}
int fd_dup2(int from, int to) {
  return _dup2(from, to);
}
void fd_close(int fd) {
  _close(fd);
}
long fd_seek(int fd, long at, int whence) {
  return _lseek(fd, at, whence);
}
int fd_read(int fd, char* buf, size_t n) {
  return _read(fd, buf, static_cast<unsigned>(n));
}
int fd_write(int fd, const char* buf, size_t n) {
  return _write(fd, buf, static_cast<unsigned>(n));
}

// A temporary file the system removes once the process has closed it.
int make_capture() {
  // Wide: a temporary folder named in any language.
  wchar_t dir[MAX_PATH + 1], name[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  if (n == 0 || n > MAX_PATH || GetTempFileNameW(dir, L"ddv", 0, name) == 0) return -1;
  int fd = _wopen(name, _O_RDWR | _O_BINARY | _O_TEMPORARY);
  if (fd < 0) DeleteFileW(name);
  return fd;
}
#else
int fd_dup(int fd) {
  return ::dup(fd);
}
int fd_dup2(int from, int to) {
  return ::dup2(from, to);
}
void fd_close(int fd) {
  ::close(fd);
}
long fd_seek(int fd, long at, int whence) {
  return static_cast<long>(::lseek(fd, at, whence));
}
int fd_read(int fd, char* buf, size_t n) {
  return static_cast<int>(::read(fd, buf, n));
}
int fd_write(int fd, const char* buf, size_t n) {
  return static_cast<int>(::write(fd, buf, n));
}

// A temporary file without a name, gone when the process ends: made
// without one where the system can, so that not even a kill at once
// leaves one behind.
int make_capture() {
  const char* dir = std::getenv("TMPDIR");
  const std::string folder = dir && *dir ? dir : "/tmp";
  int fd = -1;
#  if defined(O_TMPFILE)
  fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#  endif
  std::string name = folder + "/dodove-console-XXXXXX";
  fd = ::mkstemp(name.data());
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}
#endif

struct State {
  bool made = false;       // make_capture has been tried
  int capture = -1;        // the capture file; -1 when none could be made
  bool capturing = false;  // inside a call whose lines go to the capture
};
State state;

// Runs inside exit(): when the library ends the process in the middle of a
// call, what the call wrote (its "Template ERROR" message) still reaches
// the user.
void copy_capture_to_stderr() {
  if (!state.capturing) return;
  std::fflush(stdout);
  long left = fd_seek(state.capture, 0, SEEK_CUR);
  if (left <= 0 || fd_seek(state.capture, 0, SEEK_SET) != 0) return;
  char buf[4096];
  while (left > 0) {
    int n = fd_read(state.capture, buf, std::min(sizeof buf, static_cast<size_t>(left)));
    if (n <= 0) return;
    left -= n;
    for (int done = 0, w = 0; done < n; done += w) {
      w = fd_write(2, buf + done, static_cast<size_t>(n - done));
      if (w <= 0) return;
    }
  }
}

}  // namespace

LibraryConsole::LibraryConsole(bool verbose) {
  std::fflush(stdout);
  saved_ = fd_dup(1);
  if (!verbose && !state.made) {
    state.made = true;
    state.capture = make_capture();
    if (state.capture >= 0) std::atexit(copy_capture_to_stderr);
  }
  // Without a capture file the lines go to standard error rather than
  // nowhere, so that an error message is never lost.
  if (!verbose && state.capture >= 0) {
    // Each call starts the capture afresh; only its own lines are kept.
    fd_seek(state.capture, 0, SEEK_SET);
    fd_dup2(state.capture, 1);
    state.capturing = true;
  } else {
    fd_dup2(2, 1);
  }
}

LibraryConsole::~LibraryConsole() {
  std::fflush(stdout);
  state.capturing = false;
  if (saved_ >= 0) {
    fd_dup2(saved_, 1);
    fd_close(saved_);
  } else {
    fd_close(1);  // standard output was closed before the call
  }
}

DodoveHandle LibraryConsole::standard_output() const {
#if defined(_WIN32)
  return saved_ >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(saved_)) : INVALID_HANDLE_VALUE;
#else
  return saved_;
#endif
}

}  // namespace cli
