// Setting a file's modification time in tests of what is read from it.
#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

namespace ingest {

// Noon of the local day y-m-d.
inline void set_mtime(const std::string& file, int y, int m, int d) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  auto sys = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  std::filesystem::last_write_time(
      file,
      std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(
          sys - std::chrono::system_clock::now() + std::filesystem::file_time_type::clock::now()));
}

}  // namespace ingest
