/*
 * Checks single cells of the link table: the session count, the share of time on line and the
 * second address of a list. The two append functions are given a row that already holds a bar, so
 * they must add to it and not replace it.
 */
#include "tables/link_table.h"

#include <gtest/gtest.h>

#include <string>

namespace dodove {
namespace {

// The cell has three places, so a number that needs more, such as 1000 or -100, shows as 999.
TEST(LinkCells, SessionCount) {
  const struct {
    int32_t count;
    const char* cell;
  } cases[] = {{7, "  7"},   {0, "  0"},    {999, "999"}, {1000, "999"},      {1500, "999"},
               {-99, "-99"}, {-100, "999"}, {-5, " -5"},  {INT32_MAX, "999"}, {INT32_MIN, "999"}};
  for (const auto& c : cases) {
    ShortStr row("|");
    append_session_count(row, c.count);
    EXPECT_EQ(row.view(), std::string("|") + c.cell) << c.count;
  }
}

// Shares are padded to seven characters, but a longer one such as 3000.00% is not cut.
TEST(LinkCells, TimeShare) {
  const struct {
    int32_t seconds, total;
    const char* cell;
  } cases[] = {
      {60, 240, " 25.00%"},   {180, 240, " 75.00%"}, {240, 240, "100.00%"}, {0, 0, "  0.00%"},
      {30, 0, "3000.00%"},  // no total: the divisor is 1
      {1, 3, " 33.33%"},      {2, 3, " 66.67%"},     {1, 32, "  3.13%"},  // 3.125: the last decimal
                                                                          // half away from zero
      {-300, 600, "-50.00%"},  // a malformed time on line
  };
  for (const auto& c : cases) {
    ShortStr row("|");
    append_time_share(row, c.seconds, c.total);
    EXPECT_EQ(row.view(), std::string("|") + c.cell) << c.seconds << "/" << c.total;
  }
}

// The text up to the first blank is dropped and the next word taken, so two blanks in a row give
// an empty word. A list without a blank is returned whole.
TEST(LinkCells, SecondAka) {
  const struct {
    const char* list;
    const char* second;
  } cases[] = {
      {"2:5020/52 2:5020/0 2:5020/9", "2:5020/0"},
      {"2:5020/52", "2:5020/52"},
      {"", ""},
      {" 2:463/68 2:463/0", "2:463/68"},  // a leading blank is all the first step removes
      {"2:50/13 ", ""},
      {"2:50/13  2:50/14", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(second_aka(c.list), c.second) << '"' << c.list << '"';
}

}  // namespace
}  // namespace dodove
