// The record readers: the text fields a report leaves out are passed over,
// and every other field reads as when all are read.
#include "report/records.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dodove {
namespace {

namespace fs = std::filesystem;

struct Fields {
  std::vector<int32_t> ints;
  std::vector<std::string> texts;
};

// What read_link gave: its numbers, and its texts where texts asks for them.
Fields fields(const SessionRecord& r, unsigned texts) {
  Fields f;
  f.ints = {r.flags, r.bytes_sent, r.bytes_received, r.cps, r.session_count};
  const ShortStr* all[] = {&r.address, &r.aka_list,  &r.station_name, &r.sysop_name,
                           &r.mailer,  &r.dce_speed, &r.start_time,   &r.end_time};
  for (unsigned i = 0; i < 8; ++i)
    f.texts.push_back(texts & (1u << i) ? std::string(all[i]->view()) : "");
  return f;
}

TEST(SessionRecords, FieldsLeftOutAreSkippedByTheSameRules) {
  // Records whose text lines are empty, long, end in a CR alone or hold a
  // lone LF, with blank number lines passed over, over and over so that
  // some cross the 64 KiB edge.
  const std::string records =
      "8192\r\n2:5020/52\r\n\r\nStation\rSysop\r\n" + std::string(300, 'M') +
      "\r\n33600\r\n\r\n\r\n100\r\n200\r\n300\r\n12:34\r\n24 Dec 2026 10:00:00\r\n7\r\n"
      "0\r\n\n\r\n2:5020/0 2:5020/9\r\nX\r\n\r\nY\nZ\r\n-5\r\n$10\r\nabc\r\n1:00\r\n\r\n\r\n"
      "3\r\n";
  std::string data;
  while (data.size() < 70000) data += records;
  const fs::path path =
      fs::temp_directory_path() / ("dodove-records-" + std::to_string(::getpid()));
  std::ofstream(path, std::ios::binary) << data;
  const ShortStr name(path.string());
  std::vector<unsigned> masks = {0, kAllTexts, kStartText, kAddressText | kMailerText | kStartText};
  for (unsigned bit = 0; bit < 8; ++bit) masks.push_back(1u << bit);
  std::vector<Fields> want;
  {
    TextFileReader in;
    ASSERT_TRUE(in.open(name));
    SessionRecord r;
    while (!in.at_end()) {
      read_link(in, r);
      want.push_back(fields(r, kAllTexts));
    }
  }
  ASSERT_GT(want.size(), 200u);
  for (unsigned mask : masks) {
    TextFileReader in;
    ASSERT_TRUE(in.open(name));
    size_t i = 0;
    while (!in.at_end()) {
      SessionRecord r;
      read_link(in, r, mask);
      ASSERT_LT(i, want.size());
      Fields w = want[i];
      for (unsigned b = 0; b < 8; ++b)
        if (!(mask & (1u << b))) w.texts[b].clear();
      const Fields got = fields(r, mask);
      ASSERT_EQ(got.ints, w.ints) << mask << " record " << i;
      ASSERT_EQ(got.texts, w.texts) << mask << " record " << i;
      ++i;
    }
    EXPECT_EQ(i, want.size()) << mask;
  }
  fs::remove(path);
}

}  // namespace
}  // namespace dodove
