#include "fresh_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include "leftovers.h"
#include "locked_file.h"
#include "os_file.h"

#if defined(_WIN32)
#  include <io.h>
#else
#  include <signal.h>
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace publish {

namespace {

[[noreturn]] void fail(const std::string& what, int err) {
  throw std::runtime_error("cannot write " + what + ": " + std::strerror(err));
}

int open_new(const std::string& name, unsigned mode) {
#if defined(_WIN32)
  (void)mode;
  return os::open(name, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
#else
  return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
#endif
}

void close_fd(int fd) {
#if defined(_WIN32)
  _close(fd);
#else
  ::close(fd);
#endif
}

std::string fresh_name(const fs::path& dir, const std::string& prefix, const std::string& suffix) {
  static std::random_device rd;
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(rd()));
  return os::utf8(dir / os::path(prefix + tag + suffix));
}

// A file without a name in dir, or -1 where the system makes none (or
// could not give it a name later, without /proc).
int open_unnamed(const fs::path& dir, unsigned mode) {
#if defined(O_TMPFILE)
  static const bool names_by_proc = ::access("/proc/self/fd", X_OK) == 0;
  if (!names_by_proc) return -1;
  int fd;
  do {
    fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
#else
  (void)dir;
  (void)mode;
  return -1;
#endif
}

#if !defined(_WIN32)
// Links an unnamed file's descriptor to path.
int link_fd(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}
#endif

// A folder named PID-... whose process has ended. Another process that
// got the id since keeps the folder, for a minute.
bool run_is_gone(const std::string& rest) {
#if defined(_WIN32)
  (void)rest;
  return false;
#else
  char* end = nullptr;
  const long pid = std::strtol(rest.c_str(), &end, 10);
  return pid > 0 && end && *end == '-' && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

}  // namespace

FreshFile::FreshFile(const fs::path& dir, const std::string& prefix, const std::string& suffix,
                     const std::string& what, unsigned mode)
    : dir_(dir) {
  int fd = open_unnamed(dir, mode);
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp_ = fresh_name(dir, prefix, suffix);
    fd = open_new(temp_, mode);
    if (fd < 0 && errno != EEXIST) {
      const int err = errno;
      temp_.clear();
      fail(what, err);
    }
  }
  if (fd < 0) {
    temp_.clear();
    throw std::runtime_error("cannot write " + what + ": no free temporary name beside it");
  }
  // The lock tells the next run this one still lives; the mark for the
  // signals removes the file when they end it.
  lock_byte(fd, 0, false);
  if (!temp_.empty()) leftover_ = add_leftover(temp_, false);
#if defined(_WIN32)
  file_ = _fdopen(fd, "wb");
#else
  file_ = fdopen(fd, "wb");
#endif
  if (!file_) {
    const int err = errno;
    close_fd(fd);
    fail(what, err);
  }
}

FreshFile::~FreshFile() {
  close();
  // A named file that got its real name by a link keeps that name only.
  if (!temp_.empty()) os::remove(temp_);
  drop_leftover(leftover_);
}

int FreshFile::fd() const {
#if defined(_WIN32)
  return _fileno(file_);
#else
  return fileno(file_);
#endif
}

void FreshFile::flush(const std::string& what) {
  errno = 0;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
#if defined(_WIN32)
  ok = ok && _commit(fd()) == 0;
#else
  ok = ok && ::fsync(fd()) == 0;
#endif
  if (!ok) fail(what, errno ? errno : EIO);
}

bool FreshFile::link_as(const std::string& path) {
  std::error_code ec;
#if !defined(_WIN32)
  if (temp_.empty()) {
    if (link_fd(fd(), path) != 0) {
      if (errno == EEXIST) return false;
      fail(path, errno);
    }
    named_ = true;
    sync_folder(dir_);
    return true;
  }
#endif
  // Closed first: on Windows its lock would keep a reader from its first byte.
  close();
  fs::create_hard_link(os::path(temp_), os::path(path), ec);
  if (ec) {
    if (fs::exists(os::path(path), ec)) return false;
    // A file system without hard links: a rename to a name not seen taken.
    ec.clear();
    fs::rename(os::path(temp_), os::path(path), ec);
    if (ec)
      throw std::runtime_error("cannot rename " + temp_ + " to " + path + ": " + ec.message());
    temp_.clear();
  }
  named_ = true;
  sync_folder(dir_);
  return true;
}

void FreshFile::replace(const std::string& path) {
#if !defined(_WIN32)
  if (temp_.empty()) {
    // A rename needs a name to take the file from: one for a moment.
    std::string prefix(1, '.');
    prefix.append(fs::path(path).filename().string()).push_back('.');
    for (int attempt = 0; attempt < 100 && temp_.empty(); ++attempt) {
      std::string name = fresh_name(dir_, prefix, ".tmp");
      if (link_fd(fd(), name) == 0) {
        temp_ = name;
        leftover_ = add_leftover(temp_, false);
      } else if (errno != EEXIST) {
        fail(path, errno);
      }
    }
    if (temp_.empty()) fail(path, EEXIST);
  }
#endif
  close();
#if defined(_WIN32)
  // A reader (a web server, a browser) may hold the old file for a moment.
  const std::string why = os::replace_file(temp_, path);
  if (!why.empty()) throw std::runtime_error("cannot replace " + path + ": " + why);
#else
  std::error_code ec;
  fs::rename(temp_, path, ec);
  if (ec) throw std::runtime_error("cannot write " + path + ": " + ec.message());
#endif
  temp_.clear();
  named_ = true;
  sync_folder(dir_);
}

void FreshFile::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void remove_stale_files(const fs::path& dir, const std::string& prefix, const std::string& suffix) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = os::utf8(it->path().filename());
    if (name.size() < prefix.size() + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    std::error_code e;
    if (!it->is_regular_file(e) ||
        now - fs::last_write_time(it->path(), e) < std::chrono::minutes(1))
      continue;
    LockedFile f;
    if (!f.open(os::utf8(it->path()), false) || !f.lock(0, false)) continue;
    f.close();
    fs::remove(it->path(), e);
  }
}

void remove_stale_folders(const fs::path& base, const std::string& prefix,
                          const std::string& owner) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = os::utf8(it->path().filename());
    std::error_code e;
    if (name.compare(0, prefix.size(), prefix) != 0 || !it->is_directory(e) || it->is_symlink(e))
      continue;
#if !defined(_WIN32)
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
#endif
    LockedFile f;
    if (f.open(os::utf8(it->path() / owner), false)) {
      if (!f.lock(0, false)) continue;
      f.close();
    } else if (!run_is_gone(name.substr(prefix.size())) &&
               now - fs::last_write_time(it->path(), e) < std::chrono::minutes(1)) {
      continue;
    }
    fs::remove_all(it->path(), e);
  }
}

bool sync_folder(const fs::path& dir) {
#if defined(_WIN32)
  (void)dir;
  return true;
#else
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
#endif
}

}  // namespace publish
