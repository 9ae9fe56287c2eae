// Small file helpers and a temporary folder, for the unit tests, the fuzz
// targets and the hosts alike (no test framework needed).
#pragma once

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#  include <process.h>
#else
#  include <unistd.h>
#endif

namespace support {

namespace fs = std::filesystem;

// The whole file into out; false when it cannot be opened.
inline bool read_file(const fs::path& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// The whole file; empty when it cannot be read.
inline std::string read_file(const fs::path& path) {
  std::string out;
  read_file(path, out);
  return out;
}

// Replaces the file by the bytes; false when they could not be written.
inline bool write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f.flush());
}

inline int process_id() {
#if defined(_WIN32)
  return _getpid();
#else
  return static_cast<int>(::getpid());
#endif
}

// A new, empty folder under the system's temporary folder, removed with
// everything in it when this goes (unless kept) in the process that made it:
// a death test's child that exits leaves it to its parent. Its name is the
// one given, the process id and a count, so tests running at the same time,
// and folders of one process, never share one.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name) : owner_(process_id()) {
    static std::atomic<int> count{0};
    dir_ = fs::temp_directory_path() /
           (name + "-" + std::to_string(owner_) + "-" + std::to_string(count++));
    std::error_code ec;
    fs::remove_all(dir_, ec);
    fs::create_directories(dir_);
  }
  ~TempFolder() {
    std::error_code ec;
    if (!keep_ && process_id() == owner_) fs::remove_all(dir_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& dir() const { return dir_; }
  fs::path path(const std::string& name) const { return dir_ / name; }
  // Writes the file name in the folder; its path.
  std::string write(const std::string& name, std::string_view bytes) const {
    write_file(path(name), bytes);
    return path(name).string();
  }
  std::string read(const std::string& name) const { return read_file(path(name)); }
  // The names of what the folder holds, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir_)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
  // Leaves the folder behind, for a look at what a failed test left.
  void keep() { keep_ = true; }

 private:
  int owner_;
  fs::path dir_;
  bool keep_ = false;
};

}  // namespace support
