// The data files of a folder replaced as a set: the folder's lock, the
// staging folder and its note, and the calls that put files and folders on
// the disk.
#include "folder_update.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "os_file.h"

#if defined(_WIN32)
#  include <io.h>
#  include <windows.h>
#else
#  include <sys/file.h>
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace datafiles {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& why) {
  throw std::runtime_error("cannot " + what + ": " + why);
}

#if defined(_WIN32)

std::string last_error() {
  return os::system_error_text(GetLastError());
}

// Puts a file's bytes on the disk; "" or why not.
std::string sync_file(const std::string& path) {
  int fd = os::open(path, _O_RDWR | _O_BINARY, 0);
  if (fd < 0) return std::strerror(errno);
  std::string why = _commit(fd) == 0 ? "" : std::strerror(errno);
  _close(fd);
  return why;
}

// A rename is on the disk when MoveFileEx returns (MOVEFILE_WRITE_THROUGH);
// Windows has no call for a folder's own entries.
std::string sync_folder(const std::string&) {
  return "";
}

void keep_mode(const std::string&, const std::string&) {}

intptr_t take_lock(const std::string& path, const std::function<void()>& waiting) {
  HANDLE h = CreateFileW(os::wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) fail("make the lock file " + path, last_error());
  OVERLAPPED at{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    if (GetLastError() != ERROR_LOCK_VIOLATION) {
      std::string why = last_error();
      CloseHandle(h);
      fail("lock " + path, why);
    }
    waiting();
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
      std::string why = last_error();
      CloseHandle(h);
      fail("lock " + path, why);
    }
  }
  return reinterpret_cast<intptr_t>(h);
}

void release_lock(intptr_t lock) {
  CloseHandle(reinterpret_cast<HANDLE>(lock));
}

#else

std::string sync_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::string why = ::fsync(fd) == 0 ? "" : std::strerror(errno);
  ::close(fd);
  return why;
}

// The folder's entries (names made, renamed or removed) on the disk. A file
// system that cannot sync a folder says EINVAL: it has nothing to sync.
std::string sync_folder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::string why = ::fsync(fd) == 0 || errno == EINVAL ? "" : std::strerror(errno);
  ::close(fd);
  return why;
}

// The new file gets the permissions the sysop gave the old one.
void keep_mode(const std::string& old_file, const std::string& new_file) {
  struct stat st;
  if (::stat(old_file.c_str(), &st) == 0) ::chmod(new_file.c_str(), st.st_mode & 07777);
}

intptr_t take_lock(const std::string& path, const std::function<void()>& waiting) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) fail("make the lock file " + path, std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    if (err == EWOULDBLOCK) {
      waiting();
      while ((err = ::flock(fd, LOCK_EX) == 0 ? 0 : errno) == EINTR) {
      }
    }
    if (err != 0) {
      ::close(fd);
      fail("lock " + path, std::strerror(err));
    }
  }
  return fd;
}

void release_lock(intptr_t lock) {
  ::close(static_cast<int>(lock));
}

#endif

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(os::path(path), ec));
}

void sync_or_fail(const std::string& why, const std::string& what) {
  if (!why.empty()) fail(what, why);
}

}  // namespace

FolderUpdate::FolderUpdate(const std::string& dir, const std::function<void()>& waiting,
                           const std::function<void(const std::string&)>& notice)
    : folder_{dir}, staging_{folder_.at(kStaging)} {
  lock_ = take_lock(folder_.at(kLock), waiting);
  try {
    recover(notice);
    std::error_code ec;
    fs::create_directory(os::path(staging_.dir), ec);
    if (ec) fail("make the folder " + staging_.dir, ec.message());
  } catch (...) {
    release_lock(lock_);
    throw;
  }
}

FolderUpdate::~FolderUpdate() {
  if (!committed_ && !exists(staging_.at(kNote))) remove_staged();
  release_lock(lock_);
}

void FolderUpdate::remove_staged() {
  std::error_code ec;
  fs::remove_all(os::path(staging_.dir), ec);
}

void FolderUpdate::recover(const std::function<void(const std::string&)>& notice) {
  std::error_code ec;
  fs::file_status st = fs::symlink_status(os::path(staging_.dir), ec);
  if (!fs::exists(st)) return;
  if (!fs::is_directory(st))
    fail("write the data files in " + folder_.dir,
         staging_.dir + " is in the way (not a folder of dodove's); remove it");
  if (exists(staging_.at(kNote))) {
    // A commit was cut off between its renames: what is left is vouched for.
    int renamed = 0;
    for (const char* name : DataFolder::kNames)
      if (exists(staging_.at(name))) {
        sync_or_fail(os::replace_file(staging_.at(name), folder_.at(name)),
                     "put " + staging_.at(name) + " in place");
        ++renamed;
      }
    sync_or_fail(sync_folder(folder_.dir), "write the folder " + folder_.dir);
    if (renamed > 0)
      notice(folder_.dir + ": put in place the rest of the data files a run was killed renaming");
  } else if (!fs::is_empty(os::path(staging_.dir), ec)) {
    notice(folder_.dir + ": removed the unfinished data files of a run that was killed");
  }
  remove_staged();
  if (exists(staging_.dir))
    fail("write the data files in " + folder_.dir, "cannot remove " + staging_.dir);
}

void FolderUpdate::commit() {
  for (const char* name : DataFolder::kNames) {
    const std::string staged = staging_.at(name);
    keep_mode(folder_.at(name), staged);
    sync_or_fail(sync_file(staged), "write " + staged);
  }
  // A second name for each old file, so that a rename over it only changes
  // names: freeing a large file's blocks would take milliseconds in the
  // middle of the renames. They go with the staging folder afterwards.
  for (const char* name : DataFolder::kNames) {
    std::error_code ec;
    fs::create_hard_link(os::path(folder_.at(name)),
                         os::path(staging_.at(std::string("old-") + name)), ec);
  }
  // The note, then the renames: from the note on, the next update can
  // finish what a kill cut off here.
  const std::string note = staging_.at(kNote);
  std::FILE* f = os::fopen(note, "wb");
  if (!f || std::fclose(f) != 0) fail("write " + note, std::strerror(errno));
  sync_or_fail(sync_file(note), "write " + note);
  sync_or_fail(sync_folder(staging_.dir), "write the folder " + staging_.dir);
  for (const char* name : DataFolder::kNames) {
    std::string why = os::replace_file(staging_.at(name), folder_.at(name));
    if (!why.empty())
      fail("put " + staging_.at(name) + " in place",
           why + "; the next dodove ingest into " + folder_.dir + " finishes the set");
  }
  sync_or_fail(sync_folder(folder_.dir), "write the folder " + folder_.dir);
  committed_ = true;
  os::remove(note);
  remove_staged();
}

}  // namespace datafiles
