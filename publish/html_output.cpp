/*
 * Fills a temporary file next to the target and moves it onto the target in commit(), so whatever
 * the caller wrote through get() appears there in one step.
 */
#include "html_output.h"

#include <filesystem>
#include <stdexcept>

#include "os_file.h"

namespace fs = std::filesystem;

namespace publish {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& why) {
  throw std::runtime_error("cannot write " + path + ": " + why);
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  fs::path target = os::path(path_);
  std::string base = os::utf8(target.filename());
  // A path such as "out/" has an empty filename().
  if (base.empty() || base == "." || base == "..") fail(path_, "not a file name");
  // A dot first: web servers commonly refuse to serve such names.
  const std::string prefix = "." + base + ".";
  remove_stale_files(target.parent_path(), prefix, ".tmp");
  file_ = std::make_unique<FreshFile>(target.parent_path(), prefix, ".tmp", path_);
}

ReplacingFile::~ReplacingFile() = default;

void ReplacingFile::commit() {
  // Flushing comes before the rename, so the real name never points at bytes still waiting in a
  // buffer.
  file_->flush(path_);
  file_->replace(path_);
}

}  // namespace publish
