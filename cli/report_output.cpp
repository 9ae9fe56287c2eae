#include "report_output.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "host.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

namespace fs = std::filesystem;

namespace cli {

TempFolder::TempFolder(const std::string& prefix) {
  std::random_device rd;
  fs::path base = fs::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    fs::path p = base / (prefix + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p.string();
      return;
    }
  }
  throw Failure{1, "cannot make a temporary folder in " + base.string()};
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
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

uint64_t ReportOutput::size_now() const {
  std::error_code ec;
  uint64_t size = fs::file_size(path_, ec);
  return ec ? 0 : size;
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
