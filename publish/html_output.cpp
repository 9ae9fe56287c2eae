/*
 * Builds new content in a dot-named file beside the target: the constructor opens it, the caller
 * writes through get(), and one commit() swaps it in, while the destructor drops whatever was not
 * committed.
 */
#include "html_output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "fresh_file.h"

namespace fs = std::filesystem;

namespace publish {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& why) {
  throw std::runtime_error("cannot write " + path + ": " + why);
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  fs::path target(path_);
  std::string base = target.filename().string();
  if (base.empty() || base == "." || base == "..") fail(path_, "not a file name");
  // A dot first: web servers commonly refuse to serve such names.
  file_ = create_fresh(target.parent_path(), "." + base + ".", ".tmp", temp_);
  if (file_) return;
  const int err = errno;
  temp_.clear();
  fail(path_, err == EEXIST ? "no free temporary name beside it" : std::strerror(err));
}

ReplacingFile::~ReplacingFile() {
  if (file_) std::fclose(file_);
  if (!temp_.empty()) std::remove(temp_.c_str());
}

void ReplacingFile::commit() {
  std::FILE* f = file_;
  // Cleared first, so that the destructor does not close the stream again when fail() throws
  // below; temp_ stays set until the rename succeeds, so the file is still removed.
  file_ = nullptr;
  bool written = std::fflush(f) == 0 && !std::ferror(f);
  // Saved before fclose() can overwrite errno, so the first failure is the one reported.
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
