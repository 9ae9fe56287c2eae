// The cells of the lines table.
#include "tables/lines_table.h"

#include <gtest/gtest.h>

#include <string>

namespace dodove {
namespace {

TEST(LinesTable, Cells) {
  EXPECT_EQ(std::string(line_number_cell(7).view()), " 7 ");
  EXPECT_EQ(std::string(line_number_cell(42).view()), " 42");
  EXPECT_EQ(std::string(line_number_cell(123).view()), " 12");
  EXPECT_EQ(std::string(line_number_cell(65535).view()), " 65");
  EXPECT_EQ(std::string(line_name_cell(ShortStr("")).view()), std::string(35, ' '));
  std::string forty(40, 'n');
  EXPECT_EQ(std::string(line_name_cell(ShortStr(forty)).view()), " " + std::string(34, 'n'));

  // A set flag gives dots instead of the hours. Otherwise the range is right-aligned in six
  // columns and cut there, so "65535-01" ends at the dash; a start after the end is printed as
  // given.
  struct Case {
    bool hours;
    uint16_t from_hour, to_hour;
    const char* want;
  } times[] = {
      {false, 8, 17, " 08-17"}, {false, 0, 0, " 00-00"},   {true, 8, 17, "   ..."},
      {false, 10, 9, " 10-09"}, {false, 123, 4, "123-04"}, {false, 65535, 1, "65535-"},
  };
  for (const Case& c : times) {
    LineRecord r;
    r.hours_flag = c.hours;
    r.from.hour = c.from_hour;
    r.to.hour = c.to_hour;
    EXPECT_EQ(std::string(line_time_cell(r).view()), c.want) << c.from_hour << "-" << c.to_hour;
  }

  LineRecord r;
  r.from = {1999, 1, 5, 0};
  r.to = {2026, 12, 24, 0};
  EXPECT_EQ(std::string(line_date_cell(r).view()), " 5-Jan-1999 - 24-Dec-2026     ");
  r.from = {0, 0, 0, 0};
  r.to = {65535, 13, 65535, 0};
  EXPECT_EQ(std::string(line_date_cell(r).view()), " 0-\?\?\?-0 - 65535-\?\?\?-65535    ");
  r.from = {12345, 5, 12345, 0};
  r.to = {12345, 6, 12345, 0};
  // The first 19 columns leave 11 of the 30 for the second date.
  EXPECT_EQ(std::string(line_date_cell(r).view()), " 12345-May-12345 - 12345-Jun-1");
}

}  // namespace
}  // namespace dodove
