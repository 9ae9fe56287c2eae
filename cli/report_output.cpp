#include "report_output.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "fresh_file.h"
#include "host.h"
#include "leftovers.h"
#include "locked_file.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

namespace fs = std::filesystem;

namespace cli {

namespace {

constexpr const char* kOwner = ".owner";

}  // namespace

TempFolder::TempFolder(const std::string& prefix) {
  std::random_device rd;
  fs::path base = fs::temp_directory_path();
  publish::remove_stale_folders(base, prefix, kOwner);
  for (int i = 0; i < 100 && path_.empty(); ++i) {
    fs::path p = base / (prefix + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) path_ = p.string();
  }
  if (path_.empty()) throw Failure{1, "cannot make a temporary folder in " + base.string()};
  leftover_ = publish::add_leftover(path_, true);
  if (owner_.open(path_ + "/" + kOwner, true)) owner_.lock(0, false);
}

TempFolder::~TempFolder() {
  owner_.close();
  std::error_code ec;
  fs::remove_all(path_, ec);
  publish::drop_leftover(leftover_);
}

namespace {

struct Held {
  publish::LockedFile file;
  int holds = 0;
};

// The report files this process holds the lock of, by path.
std::map<std::string, Held>& held() {
  static std::map<std::string, Held> files;
  return files;
}

}  // namespace

ReportLock::ReportLock(const std::string& report) : report_(report) {
  Held& h = held()[report_];
  if (h.holds++ > 0) return;
  if (!h.file.open(report_, true)) return;
  if (h.file.lock(publish::kReportRunLockByte, false)) return;
  std::fprintf(stderr, "dodove: waiting for another run appending to %s\n", report_.c_str());
  if (!h.file.lock(publish::kReportRunLockByte, true)) h.file.close();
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

bool ReportLock::cut_back(uint64_t size) const {
  Held& h = held()[report_];
  return h.file.is_open() && h.file.truncate(size);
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
  std::ifstream in(path_, std::ios::binary);
  if (!in) throw Failure{1, "cannot read the report back from " + path_};
  std::fflush(stdout);
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::string buf(1 << 16, '\0');
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    write_stdout(std::string_view(buf.data(), static_cast<size_t>(in.gcount())));
  }
  if (in.bad()) throw Failure{1, "cannot read the report back from " + path_};
}

}  // namespace cli
