#include "html_output.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

#if defined(_WIN32)
#  include <io.h>
#  include <sys/stat.h>
#else
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace publish {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& why) {
  throw std::runtime_error("cannot write " + path + ": " + why);
}

// Opens a new file that must not exist yet, with the permissions a newly
// created file gets (so a web server can read it), never through an existing
// file or link of that name.
std::FILE* create_new(const std::string& name) {
#if defined(_WIN32)
  int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, "wb");
  if (!f) _close(fd);
#else
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
#endif
  return f;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  fs::path target(path_);
  std::string base = target.filename().string();
  if (base.empty() || base == "." || base == "..") fail(path_, "not a file name");
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(rd()));
    // A dot first: web servers commonly refuse to serve such names.
    fs::path temp = target.parent_path() / ("." + base + "." + tag + ".tmp");
    temp_ = temp.string();
    errno = 0;
    file_ = create_new(temp_);
    if (file_) return;
    if (errno != EEXIST) fail(path_, std::strerror(errno));
  }
  fail(path_, "no free temporary name beside it");
}

ReplacingFile::~ReplacingFile() {
  if (file_) std::fclose(file_);
  if (!temp_.empty()) std::remove(temp_.c_str());
}

void ReplacingFile::commit() {
  std::FILE* f = file_;
  file_ = nullptr;
  bool written = std::fflush(f) == 0 && !std::ferror(f);
  int saved = errno;
  if (std::fclose(f) != 0 && written) {
    written = false;
    saved = errno;
  }
  if (!written) fail(path_, std::strerror(saved));
  std::error_code ec;
  fs::rename(temp_, path_, ec);
  if (ec) fail(path_, ec.message());
  temp_.clear();
}

}  // namespace publish
