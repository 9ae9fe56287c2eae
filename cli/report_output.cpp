#include "report_output.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "fresh_file.h"
#include "host.h"
#include "leftovers.h"
#include "locked_file.h"
#include "os_file.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <windows.h>
#else
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace cli {

namespace {

constexpr const char* kOwner = ".owner";

long process_id() {
#if defined(_WIN32)
  return static_cast<long>(GetCurrentProcessId());
#else
  return static_cast<long>(::getpid());
#endif
}

}  // namespace

TempFolder::TempFolder(const std::string& prefix) {
  std::random_device rd;
  fs::path base = fs::temp_directory_path();
  publish::remove_stale_folders(base, prefix, kOwner);
  // The process id first: a folder a kill left before its .owner was
  // locked is known by it.
  for (int i = 0; i < 100 && path_.empty(); ++i) {
    fs::path p = base / (prefix + std::to_string(process_id()) + "-" + std::to_string(rd()));
    // Marked for the signals before it is made: none may come between.
    leftover_ = publish::add_leftover(os::utf8(p), true);
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = os::utf8(p);
    } else {
      publish::drop_leftover(leftover_);
      leftover_ = -1;
    }
  }
  if (path_.empty()) throw Failure{1, "cannot make a temporary folder in " + os::utf8(base)};
  if (owner_.open(path_ + "/" + kOwner, true)) owner_.lock(0, false);
}

TempFolder::~TempFolder() {
  owner_.close();
  std::error_code ec;
  fs::remove_all(os::path(path_), ec);
  publish::drop_leftover(leftover_);
}

namespace {

struct Held {
  publish::LockedFile file;
  int holds = 0;
  bool in_run = false;
  uint64_t start = 0;  // the size at the run's start
  std::string note;    // the run's note, when it keeps one
};

// The report files this process holds the lock of, by path.
std::map<std::string, Held>& held() {
  static std::map<std::string, Held> files;
  return files;
}

std::string note_of(const std::string& report) {
  fs::path p = os::path(report);
  return os::utf8(p.parent_path() / os::path("." + os::utf8(p.filename()) + ".dodove-run"));
}

// What tells the report file from another: its device and inode where the
// system has them; "" for a file that is no regular file.
std::string identity(const publish::LockedFile& f) {
#if defined(_WIN32)
  (void)f;
  return "0 0";
#else
  struct stat st {};
  if (::fstat(f.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino);
#endif
}

// A run killed while it appended left its note: its reports, whole or
// not, go again.
void undo_killed_run(const std::string& report, Held& h) {
  const std::string note = note_of(report);
  publish::LockedFile f;
  if (!f.open(note, false)) return;
  std::string text;
  unsigned long long size = 0;
  char same[64] = {};
  const bool read =
      f.read_start(text, 128) && std::sscanf(text.c_str(), "%llu %63[0-9 ]", &size, same) == 2;
  f.close();
  const int64_t now = h.file.size();
  if (read && identity(h.file) == same && now > static_cast<int64_t>(size)) {
    if (h.file.truncate(size))
      print_stderr(
          "dodove: %s: a run ended before it was done left part of its reports; cut back "
          "to the %llu bytes it held before that run\n",
          os::shown(report).c_str(), size);
    else
      return;  // the note stays for the next try
  }
  std::error_code ec;
  fs::remove(os::path(note), ec);
}

}  // namespace

ReportLock::ReportLock(const std::string& report) : report_(report) {
  Held& h = held()[report_];
  if (h.holds++ > 0) return;
  if (!h.file.open(report_, true)) return;
  if (!h.file.lock(publish::kReportRunLockByte, false)) {
    print_stderr("dodove: waiting for another run appending to %s\n", os::shown(report_).c_str());
    if (!h.file.lock(publish::kReportRunLockByte, true)) {
      h.file.close();
      return;
    }
  }
  undo_killed_run(report_, h);
}

ReportLock::~ReportLock() {
  auto it = held().find(report_);
  if (--it->second.holds == 0) held().erase(it);
}

uint64_t ReportLock::size() const {
  const Held& h = held()[report_];
  const int64_t n = h.file.is_open() ? h.file.size() : -1;
  return n > 0 ? static_cast<uint64_t>(n) : 0;
}

uint64_t ReportLock::begin_run(bool undo_if_killed) {
  Held& h = held()[report_];
  h.in_run = true;
  h.start = size();
  // A note only beside a file of the user's that can be cut (no device).
  if (!undo_if_killed || !h.file.is_open() || identity(h.file).empty()) return h.start;
  publish::LockedFile note;
  const std::string path = note_of(report_);
  if (note.open(path, true) &&
      note.replace(std::to_string(h.start) + " " + identity(h.file) + "\n")) {
    h.note = path;
    publish::sync_folder(os::path(path).parent_path());
  }
  return h.start;
}

void ReportLock::end_run() {
  Held& h = held()[report_];
  if (!h.note.empty()) {
    // The reports reach the disk before the note that would undo them goes.
#if !defined(_WIN32)
    ::fsync(h.file.fd());
#endif
    std::error_code ec;
    fs::remove(os::path(h.note), ec);
    h.note.clear();
  }
  h.in_run = false;
}

std::string ReportLock::undo_run() {
  Held& h = held()[report_];
  if (!h.in_run) return "";
  h.in_run = false;
  std::string said;
  if (size() > h.start) {
    const std::string bytes = std::to_string(h.start) + " bytes it held before this run";
    said = h.file.truncate(h.start) ? "; " + report_ + " is cut back to the " + bytes
                                    : "; " + report_ + " could not be cut back to the " + bytes;
  }
  if (!h.note.empty() && said.find("could not") == std::string::npos) {
    std::error_code ec;
    fs::remove(os::path(h.note), ec);
  }
  h.note.clear();
  return said;
}

ReportOutput::ReportOutput(const std::string& report, bool empty_is_temporary) {
  to_stdout_ = report == "-";
  if (to_stdout_ || (empty_is_temporary && report.empty())) {
    folder_.emplace("dodove-report-");
    path_ = folder_->path() + "/report.txt";
  } else {
    path_ = report;
  }
}

void ReportOutput::finish() const {
  if (!to_stdout_) return;
  std::ifstream in(os::path(path_), std::ios::binary);
  if (!in) throw Failure{1, "cannot read the report back from " + path_};
  std::fflush(stdout);
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::string buf(1 << 16, '\0');
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    write_stdout_bytes(std::string_view(buf.data(), static_cast<size_t>(in.gcount())));
  }
  if (in.bad()) throw Failure{1, "cannot read the report back from " + path_};
}

}  // namespace cli
