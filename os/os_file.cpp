/*
 * Carries the command's UTF-8 strings to the system's file, environment and error calls and back.
 * The Windows half converts text to UTF-16 with wide() just before a wide-character call and turns
 * results back with narrow(); the other half hands the bytes on unchanged. Below the two halves
 * stand shown(), which needs no system call, and unnamed_file(), which picks its method by
 * platform. Failures come back as a return value, with errno or the Windows error code left for
 * the text functions to explain, so those must be asked before another call overwrites it.
 */
#include "os_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#if defined(_WIN32)
#  include <io.h>
#  include <sys/stat.h>
#  include <windows.h>
// After windows.h, which it needs.
#  include <shellapi.h>
#else
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace os {

#if defined(_WIN32)

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  // A trial pass: MB_ERR_INVALID_CHARS makes it return 0 for malformed input. The bytes C3 A9 pass
  // as UTF-8 and give one unit; a lone E9 fails and is read in the ANSI code page.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  // Bytes that are no UTF-8 (an old configuration in the ANSI code page)
  // are taken in that code page.
  const UINT cp = n > 0 ? CP_UTF8 : CP_ACP;
  // The size is passed explicitly, so len counts no terminating zero and the string gets exactly
  // the text.
  const int len =
      MultiByteToWideChar(cp, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(len), L'\0');
  MultiByteToWideChar(cp, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), len);
  return out;
}

std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int len = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), len,
                      nullptr, nullptr);
  return out;
}

fs::path path(const std::string& utf8) {
  return fs::path(wide(utf8));
}

std::string utf8(const fs::path& p) {
  return narrow(p.native());
}

std::FILE* fopen(const std::string& path, const char* mode) {
  return ::_wfopen(wide(path).c_str(), wide(mode).c_str());
}

int open(const std::string& path, int flags, int mode) {
  return ::_wopen(wide(path).c_str(), flags, mode);
}

bool remove(const std::string& path) {
  return ::_wremove(wide(path).c_str()) == 0;
}

bool getenv(const char* name, std::string& value) {
  const wchar_t* v = ::_wgetenv(wide(name).c_str());
  if (!v) return false;
  value = narrow(v);
  return true;
}

std::vector<std::string> arguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* w = CommandLineToArgvW(GetCommandLineW(), &n);
  // When the two counts differ, the wide list can't be matched to argv, so argv is returned as it
  // came.
  if (!w || n != argc) {
    if (w) LocalFree(w);
    return {argv, argv + argc};
  }
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(narrow(w[i]));
  // The pointers and the strings they point to are one block, so a single free releases both,
  // after narrow() has copied them.
  LocalFree(w);
  return out;
}

std::string system_error_text(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
      return std::strerror(EACCES);
    case ERROR_SHARING_VIOLATION:
      return "another program holds it open";
    case ERROR_LOCK_VIOLATION:
      return "another program holds a lock on it";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::strerror(ENOSPC);
    case ERROR_DIRECTORY:
      return std::strerror(ENOTDIR);
    default:
      break;
  }
  wchar_t* text = nullptr;
  // The system allocates the buffer, hence the LocalFree below. IGNORE_INSERTS leaves placeholders
  // such as %1 alone, as no arguments are given for them.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string out = n > 0 ? narrow(std::wstring(text, n)) : "";
  if (text) LocalFree(text);
  // System messages end in a full stop and a line end; without them the text fits inside a longer
  // message.
  while (!out.empty() &&
         (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' '))
    out.pop_back();
  return out.empty() ? "Windows error " + std::to_string(code) : out;
}

std::string open_error_text(int err) {
  // Read before anything else here can change it; it refers to the C library's last failed call.
  const unsigned long code = _doserrno;
  if (err == EACCES && (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION))
    return system_error_text(code);
  return std::strerror(err);
}

std::string replace_file(const std::string& from, const std::string& to) {
  const std::wstring f = wide(from), t = wide(to);
  DWORD err = 0;
  // Twenty tries 50 ms apart: a reader that holds the page without
  // FILE_SHARE_DELETE (most do, for a moment) lets go within that.
  for (int attempt = 0; attempt < 20; ++attempt) {
    // No wait before the first try, so twenty tries sleep 19 times, 950 ms at most.
    if (attempt > 0) Sleep(50);
    if (MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return "";
    // Saved before ReplaceFileW can set its own error: the retry test and the final message both
    // go by the rename's failure.
    err = GetLastError();
    // ReplaceFileW can replace a file that is open for reading with
    // FILE_SHARE_READ only, where a rename cannot.
    if (ReplaceFileW(t.c_str(), f.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr))
      return "";
    // Only errors that another program's hold can cause are worth waiting for; a missing source
    // file, say, ends the loop at once.
    if (err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED && err != ERROR_LOCK_VIOLATION)
      break;
  }
  if (err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED)
    return "another program holds it open (" + system_error_text(err) + "); close it and run again";
  return system_error_text(err);
}

#else

fs::path path(const std::string& utf8) {
  return fs::path(utf8);
}

std::string utf8(const fs::path& p) {
  return p.string();
}

std::FILE* fopen(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

int open(const std::string& path, int flags, int mode) {
  int fd;
  do {
    // A signal can interrupt an open before it finishes; that is no failure of the file, so it is
    // tried again.
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool remove(const std::string& path) {
  return std::remove(path.c_str()) == 0;
}

bool getenv(const char* name, std::string& value) {
  const char* v = std::getenv(name);
  if (!v) return false;
  value = v;
  return true;
}

std::vector<std::string> arguments(int argc, char** argv) {
  return {argv, argv + argc};
}

std::string system_error_text(unsigned long) {
  return "";
}

std::string open_error_text(int err) {
  return std::strerror(err);
}

std::string replace_file(const std::string& from, const std::string& to) {
  // rename swaps the name in one step, but only within one file system; across two it fails with
  // EXDEV.
  return std::rename(from.c_str(), to.c_str()) == 0 ? "" : std::strerror(errno);
}

#endif

std::string shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // As unsigned, the bytes of UTF-8 sequences (0x80 and up) pass the test below unchanged, where
    // a signed char would make them negative. Escape, 0x1b, becomes \x1b: kHex[1], then kHex[11].
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7f) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

int unnamed_file(const std::string& folder, const char* stem) {
#if defined(_WIN32)
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = folder + "\\" + stem + std::to_string(rd()) + ".tmp";
    const int fd =
        open(name, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_SHORT_LIVED,
             _S_IREAD | _S_IWRITE);
    // Only a name already taken is worth another random number; any other error is returned at
    // once with errno set.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
#else
#  if defined(O_TMPFILE)
  // With O_TMPFILE, O_EXCL means the file can't be linked to a name later. Where the folder's file
  // system has no such files the open fails and the named way below is taken.
  const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (unnamed >= 0) return unnamed;
#  endif
  std::string name = folder + "/" + stem + "XXXXXX";
  // mkstemp writes the name it chose over the X's in place, so name then holds what unlink needs.
  const int fd = ::mkstemp(name.data());
  // The open descriptor keeps the file's data alive without its name; the space is freed when it
  // closes.
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
#endif
}

}  // namespace os
