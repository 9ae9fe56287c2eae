// A file of our own beside the one a reader looks for (a web server, a
// tosser), made new and written whole, flushed to the disk, before it gets
// its real name: the reader finds the old file or the whole new one, never
// a part.
//
// Where the system has them (Linux's O_TMPFILE) the file has no name while
// it is written, so a run however ended leaves nothing behind. Elsewhere it
// is dir/prefix + 8 hex digits + suffix, never made through an existing
// file or link of that name; the run holds a lock on it while it lives and
// removes it on SIGINT, SIGTERM and SIGHUP, and the next run that writes
// such a file removes one whose run was killed (see remove_stale_files).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace publish {

class FreshFile {
 public:
  // Makes the file in dir with the given permissions (less the umask);
  // throws std::runtime_error "cannot write WHAT: why" when it cannot.
  FreshFile(const std::filesystem::path& dir, const std::string& prefix, const std::string& suffix,
            const std::string& what, unsigned mode = 0666);
  // Removes the file unless it got its name.
  ~FreshFile();
  FreshFile(const FreshFile&) = delete;
  FreshFile& operator=(const FreshFile&) = delete;

  std::FILE* get() const { return file_; }
  // The system's descriptor of the file (for its owner and permissions).
  int fd() const;
  // Flushes the file to the disk; throws std::runtime_error naming what
  // when a write failed.
  void flush(const std::string& what);
  // Gives the flushed file the name path when nothing has it (false when
  // something has); throws std::runtime_error on any other failure.
  bool link_as(const std::string& path);
  // Puts the flushed file over path; throws std::runtime_error.
  void replace(const std::string& path);

 private:
  void close();

  std::filesystem::path dir_;
  std::string temp_;  // its temporary name; empty for an unnamed file
  std::FILE* file_ = nullptr;
  int leftover_ = -1;
  bool named_ = false;  // it has its real name
};

// Removes the files dir/prefix*suffix a killed run left: the ones no
// process holds the lock of and that are more than a minute old (so a file
// just made and not yet locked stays). Errors are ignored.
void remove_stale_files(const std::filesystem::path& dir, const std::string& prefix,
                        const std::string& suffix);

// The same for the temporary folders base/prefix* of killed runs: one of
// ours whose file `owner` no process holds the lock of, or that has none
// and whose name (prefix, process id, "-", ...) names a process that is
// gone or that is more than a minute old, goes with everything in it.
void remove_stale_folders(const std::filesystem::path& base, const std::string& prefix,
                          const std::string& owner);

// Flushes a folder's entries to the disk (nothing on Windows); false when
// it could not.
bool sync_folder(const std::filesystem::path& dir);

}  // namespace publish
