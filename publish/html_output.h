// A file written under a temporary name in its own folder and renamed over
// its real name only when complete, so that a reader (a web server, a
// tosser) sees the old file or the whole new one, never a part.
#pragma once

#include <cstdio>
#include <string>

namespace publish {

class ReplacingFile {
 public:
  // Creates the temporary file; throws std::runtime_error naming path.
  explicit ReplacingFile(std::string path);
  // Removes the temporary file unless commit() succeeded.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  std::FILE* get() const { return file_; }
  const std::string& path() const { return path_; }
  // Closes the file and renames it over path; throws std::runtime_error.
  void commit();

 private:
  std::string path_, temp_;
  std::FILE* file_ = nullptr;
};

}  // namespace publish
