// The lines data file's records, decoded from their bytes and read through
// the buffer.
#include "report/lines_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace dodove {
namespace {

namespace fs = std::filesystem;

// Low byte first: 0x1234 is appended as 34 12.
void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}

// A SYSTEMTIME whose unread fields hold 0xFFFF, so reading one of them
// instead of the right field shows.
void put_stamp(std::string& out, uint16_t year, uint16_t month, uint16_t day, uint16_t hour) {
  // Eight words, 16 bytes, in SYSTEMTIME order: the third is the day of the week, and the last
  // three are minutes, seconds and milliseconds.
  for (uint16_t v : {year, month, uint16_t{0xFFFF}, day, hour, uint16_t{0xFFFF}, uint16_t{0xFFFF},
                     uint16_t{0xFFFF}})
    put16(out, v);
}

// Builds one record of 291 bytes: a length byte and 255 bytes of name, the hours byte, two stamps
// of 16 bytes and the number. The name must not exceed 255 bytes, or its length would not fit the
// first byte.
std::string record(const std::string& name, uint8_t hours, uint16_t number,
                   uint16_t from_year = 2026, uint16_t from_hour = 8) {
  std::string r;
  r += static_cast<char>(name.size());
  r += name;
  r.resize(256, 'x');  // bytes after the name are ignored
  r += static_cast<char>(hours);
  put_stamp(r, from_year, 1, 5, from_hour);
  put_stamp(r, 2027, 12, 31, 17);
  put16(r, number);
  return r;
}

TEST(LineRecord, DecodedFieldByFieldLittleEndian) {
  // Year, hour and number are chosen with two different bytes each, so reading them in the wrong
  // order gives another value; 0x0102 would become 0x0201.
  std::string bytes = record("Modem", 2, 0x1234, 0x07CF, 0x0102);
  ASSERT_EQ(bytes.size(), 291u);
  LineRecord r;
  decode_line_record(reinterpret_cast<const uint8_t*>(bytes.data()), r);
  EXPECT_EQ(std::string(r.name.view()), "Modem");
  EXPECT_TRUE(r.hours_flag);
  EXPECT_EQ(r.from.year, 0x07CF);
  EXPECT_EQ(r.from.month, 1);
  EXPECT_EQ(r.from.day, 5);
  EXPECT_EQ(r.from.hour, 0x0102);
  EXPECT_EQ(r.to.year, 2027);
  EXPECT_EQ(r.to.month, 12);
  EXPECT_EQ(r.to.day, 31);
  EXPECT_EQ(r.to.hour, 17);
  EXPECT_EQ(r.number, 0x1234);
}

class LinesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests running at the same time from using one file.
    path_ = fs::temp_directory_path() /
            ("dodove-lines-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { fs::remove(path_); }
  ShortStr file(const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the caller opens it.
    std::ofstream(path_, std::ios::binary) << bytes;
    return ShortStr(path_.string());
  }
  fs::path path_;
};

TEST_F(LinesFile, ReadsEveryRecordAcrossBufferRefills) {
  // More records than the buffer holds, so reading refills it with a
  // record cut across the refill.
  std::string bytes;
  // 600 records of 291 bytes are 174600 bytes. Each has its own number and name, so a record
  // skipped, repeated or joined wrongly at a refill is noticed.
  const int count = 600;
  for (int i = 0; i < count; ++i) bytes += record("line " + std::to_string(i), 0, uint16_t(i));
  LinesFileReader in;
  ASSERT_TRUE(in.open(file(bytes)));
  LineRecord r;
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(in.next(r), LinesFileReader::Next::kRecord) << i;
    ASSERT_EQ(r.number, i);
    ASSERT_EQ(std::string(r.name.view()), "line " + std::to_string(i));
  }
  EXPECT_EQ(in.next(r), LinesFileReader::Next::kEnd);
}

// A file ending on a record boundary gives kEnd, and so does an empty one; left-over bytes give
// kCut, be it 1 byte or 290, one short of a record.
TEST_F(LinesFile, EndsAndCuts) {
  struct Case {
    size_t whole;
    size_t extra;
    LinesFileReader::Next last;
  } cases[] = {
      {0, 0, LinesFileReader::Next::kEnd},  {0, 1, LinesFileReader::Next::kCut},
      {2, 10, LinesFileReader::Next::kCut}, {2, 290, LinesFileReader::Next::kCut},
      {3, 0, LinesFileReader::Next::kEnd},
  };
  for (const Case& c : cases) {
    std::string bytes;
    // Writes one record more than needed, and the resize below cuts it to the extra bytes. The
    // remainder is thus the true beginning of a record.
    for (size_t i = 0; i < c.whole + 1; ++i) bytes += record("n", 0, 1);
    bytes.resize(c.whole * 291 + c.extra);
    LinesFileReader in;
    ASSERT_TRUE(in.open(file(bytes)));
    LineRecord r;
    for (size_t i = 0; i < c.whole; ++i) ASSERT_EQ(in.next(r), LinesFileReader::Next::kRecord);
    EXPECT_EQ(in.next(r), c.last) << c.whole << " records and " << c.extra << " bytes";
  }
}

// Failure to open is reported by the return value, and the same reader can be asked again after
// it.
TEST(LinesFileOpen, MissingFileAndEmptyPath) {
  LinesFileReader in;
  EXPECT_FALSE(in.open(ShortStr("/no/such/lines/file")));
  EXPECT_FALSE(in.open(ShortStr("")));
}

}  // namespace
}  // namespace dodove
