#include "console.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "codepage.h"
#include "host.h"

#if defined(_WIN32)
#  include <io.h>
#  include <windows.h>
#endif

namespace cli {

namespace {

std::string stdout_failure(int err) {
  return std::string("cannot write standard output: ") +
         (err ? std::strerror(err) : "a write failed");
}

#if defined(_WIN32)
// A console's own text: UTF-16, a character split between two writes kept
// whole. One for each of the two streams.
struct Console {
  int fd;
  ftn::Utf16Stream utf16;
};
Console out_console{1, {}}, err_console{2, {}};

// The console standard output or standard error is, or nullptr for a file,
// a pipe or none. Asked at each write: while the library is called,
// descriptor 1 points elsewhere for a while.
HANDLE console_of(int fd) {
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

// Writes in pieces the console takes at once, none ending between the two
// halves of a surrogate pair.
bool write_console(HANDLE h, const std::u16string& text) {
  constexpr size_t kPiece = 8192;
  const auto* p = reinterpret_cast<const wchar_t*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    size_t n = std::min(left, kPiece);
    if (n < left && p[n - 1] >= 0xD800 && p[n - 1] < 0xDC00) --n;
    DWORD put = 0;
    if (!WriteConsoleW(h, p, static_cast<DWORD>(n), &put, nullptr) || put == 0) return false;
    p += put;
    left -= put;
  }
  return true;
}

std::string last_error() {
  return std::system_category().message(static_cast<int>(GetLastError()));
}

// True when the text went to a console; a failure to write it there is a
// Failure for standard output and dropped for standard error.
bool to_console(Console& c, std::string_view text) {
  HANDLE h = console_of(c.fd);
  if (!h) return false;
  if (c.fd == 1) std::fflush(stdout);  // what sits in its buffer goes first
  if (!write_console(h, c.utf16.feed(text)) && c.fd == 1)
    throw Failure{1, "cannot write standard output: " + last_error()};
  return true;
}
#endif

}  // namespace

void write_stdout(std::string_view text) {
#if defined(_WIN32)
  if (to_console(out_console, text)) return;
#endif
  write_stdout_bytes(text);
}

void write_stdout_bytes(std::string_view bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
    throw Failure{1, stdout_failure(errno)};
}

int close_stdout(int rc) {
#if defined(_WIN32)
  // An unfinished last character still shows, as a U+FFFD.
  if (HANDLE h = console_of(1)) write_console(h, out_console.utf16.finish());
#endif
  errno = 0;
  bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
  int err = errno;
  // A standard output closed before the start is no failure when nothing
  // was to be written to it.
  if (std::fclose(stdout) != 0 && ok && errno != EBADF) {
    ok = false;
    err = errno;
  }
  // A failed run has said what went wrong first, a failed write among it.
  if (ok || rc != 0) return rc;
  print_stderr("dodove: %s\n", stdout_failure(err).c_str());
  return 1;
}

void write_stderr(std::string_view text) {
#if defined(_WIN32)
  if (to_console(err_console, text)) return;
#endif
  // At once: the C runtime of Windows buffers standard error when it is no
  // console, and the library's lines reach the same file past the buffer.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void print_stderr(const char* format, ...) {
  std::va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  std::string text;
  if (static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else {
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.pop_back();
  }
  va_end(again);
  write_stderr(text);
}

void describe_consoles() {
#if defined(_WIN32)
  static bool said = false;
  if (said) return;
  said = true;
  // Nothing for a file or a pipe, where the library's banner comes first.
  for (int fd : {1, 2}) {
    if (console_of(fd))
      print_stderr("dodove: %s is a console at code page %u; its text is written as UTF-16\n",
                   fd == 1 ? "standard output" : "standard error", GetConsoleOutputCP());
  }
#endif
}

}  // namespace cli
