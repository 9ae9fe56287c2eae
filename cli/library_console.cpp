#include "library_console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <unistd.h>
#endif

#include "os_file.h"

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

#endif

// The capture: a temporary file without a name where the system can make
// one so, gone when the process ends, so that not even a kill at once
// leaves one behind.
int make_capture() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  return ec ? -1 : os::unnamed_file(os::utf8(folder), "dodove-console-");
}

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
