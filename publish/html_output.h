// A file written under a temporary name in its own folder and renamed over
// its real name only when complete, so that a reader (a web server, a
// tosser) sees the old file or the whole new one, never a part.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "fresh_file.h"

namespace publish {

class ReplacingFile {
 public:
  // Creates the temporary file; throws std::runtime_error naming path.
  explicit ReplacingFile(std::string path);
  // Removes the temporary file unless commit() succeeded.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  std::FILE* get() const { return file_->get(); }
  const std::string& path() const { return path_; }
  // Flushes the file to the disk and puts it over path; throws
  // std::runtime_error.
  void commit();

 private:
  std::string path_;
  std::unique_ptr<FreshFile> file_;
};

}  // namespace publish
