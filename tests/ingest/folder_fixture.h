// A temporary folder for a test's logs and data files, and the data files'
// records as the tests read them.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "file_times.h"
#include "ingest.h"
#include "support/files.h"

namespace ingest {

namespace fs = std::filesystem;

// Gives a test its own temporary folder, helpers that put logs into it and run the ingest over
// them, and readers that split the data files back into records. Input goes in through write or
// write_gz, ingest sends its output to the five paths of out, and records reads one of those files
// by name. The output paths stay the same from run to run, and warnings add up in warnings_ until
// a test clears them.
class Folder : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name).string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    return folder_.write(name, bytes);
  }
  std::string read(const std::string& name) const { return folder_.read(name); }
  std::string write_gz(const std::string& name, const std::string& bytes) const {
    gzFile f = gzopen(path(name).c_str(), "wb");
    gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
    // gzclose writes out what zlib still holds back, so the file is complete before its path is
    // returned.
    gzclose(f);
    return path(name);
  }
  OutputPaths out() const {
    return {path("sessions.dat"), path("numbered.dat"), path("links.dat"), path("transfer.dat"),
            path("lines.dat")};
  }
  Summary ingest(const std::vector<std::string>& logs, Options o = {}) {
    // A year of 0 becomes 2026 here, so a test that wants the year worked out calls ingest_logs
    // itself.
    if (o.year == 0) o.year = 2026;
    return ingest_logs(logs, o, out(), [this](const std::string& w) { warnings_.push_back(w); });
  }
  // A data file's lines; every line must end in CR LF.
  std::vector<std::string> lines_of(const std::string& name) const {
    std::string all = read(name);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < all.size()) {
      size_t end = all.find("\r\n", at);
      EXPECT_NE(end, std::string::npos) << name << " ends without CR LF";
      if (end == std::string::npos) break;
      std::string line = all.substr(at, end - at);
      EXPECT_EQ(line.find_first_of("\r\n\x1a"), std::string::npos) << name << ": " << line;
      lines.push_back(line);
      at = end + 2;
    }
    return lines;
  }
  std::vector<std::vector<std::string>> records(const std::string& name, size_t size) const {
    auto lines = lines_of(name);
    EXPECT_EQ(lines.size() % size, 0u) << name;
    std::vector<std::vector<std::string>> r;
    // Stops at the last whole record: 25 lines at size 12 fail the check above but still give two
    // records.
    for (size_t i = 0; i + size <= lines.size(); i += size)
      r.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(i),
                     lines.begin() + static_cast<std::ptrdiff_t>(i + size));
    return r;
  }

  support::TempFolder folder_{"ingest-test"};
  std::vector<std::string> warnings_;
};

}  // namespace ingest
