#include "charts/busy_histogram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "report/records.h"
#include "support/stamps.h"
#include "text/format.h"
#include "text/pair_text.h"

namespace dodove {
namespace {

std::string S(const ShortStr& s) {
  return std::string(s.view());
}

TEST(GroupThousands, SetsOffGroupsOfThreeAndPads) {
  struct {
    int64_t value;
    int width;
    std::string want;
  } cases[] = {
      {1234567, 17, std::string(8, ' ') + "1,234,567"},
      {999, 17, std::string(14, ' ') + "999"},
      {1000, 17, std::string(12, ' ') + "1,000"},
      {0, 17, std::string(16, ' ') + "0"},
      {100, 2, "100"},
      {123456, 6, "123,456"},
      {4000000001, 0, "4,000,000,001"},
      // The sign is not a digit: no comma right behind it.
      {-123, 0, "-123"},
      {-123456, 10, "  -123,456"},
      {INT32_MIN, 0, "-2,147,483,648"},
  };
  for (const auto& c : cases) EXPECT_EQ(S(group_thousands(c.value, c.width)), c.want) << c.value;
}

TEST(BusyGeometry, FollowsTheRoundedHourCount) {
  struct {
    int32_t hours;
    BusyGeometry want;
  } cases[] = {
      {1, {1, false, 48, 4, 60}},
      {2, {2, false, 24, 2, 120}},
      {3, {3, false, 16, 2, 180}},
      {4, {4, false, 12, 2, 240}},
      {6, {6, false, 8, 2, 360}},
      {8, {8, false, 6, 3, 480}},
      {12, {12, false, 4, 2, 720}},
      {16, {16, false, 3, 3, 960}},
      {24, {12, true, 4, 2, 1440}},
      {48, {24, true, 2, 2, 2880}},
      // 5 is drawn as 6 hours, 20 and 17 as 24, 25 as 48.
      {5, {6, false, 8, 2, 360}},
      {20, {12, true, 4, 2, 1440}},
      {17, {12, true, 4, 2, 1440}},
      {25, {24, true, 2, 2, 2880}},
      // Outside 1 to 48 the nearest bound: no endless search for a divisor
      // of 48, no division by zero.
      {0, {1, false, 48, 4, 60}},
      {-7, {1, false, 48, 4, 60}},
      {49, {24, true, 2, 2, 2880}},
      {INT32_MAX, {24, true, 2, 2, 2880}},
  };
  for (const auto& c : cases) {
    BusyGeometry g = busy_geometry(c.hours);
    EXPECT_EQ(g.slots, c.want.slots) << c.hours;
    EXPECT_EQ(g.two_hours, c.want.two_hours) << c.hours;
    EXPECT_EQ(g.slot_width, c.want.slot_width) << c.hours;
    EXPECT_EQ(g.tick, c.want.tick) << c.hours;
    EXPECT_EQ(g.window_minutes, c.want.window_minutes) << c.hours;
  }
}

// The 96 half-columns lie under the hour labels: each covers the same
// share of the window, and together they cover it from cell 1 to its end.
TEST(BinCells, ShareTheWindowUnderItsLabels) {
  struct {
    int half_column, window;
    int64_t first, last;
  } cases[] = {
      {0, 1440, 1, 15},
      {51, 1440, 766, 780},
      {52, 1440, 781, 795},
      {95, 1440, 1426, 1440},
      {0, 720, 1, 7},
      {1, 720, 8, 15},
      {95, 720, 713, 720},
      {95, 2880, 2851, 2880},
      {0, 960, 1, 10},
      // A window of one hour: a half-column narrower than a minute still
      // takes one cell.
      {0, 60, 1, 1},
      {1, 60, 1, 1},
      {2, 60, 2, 2},
      {95, 60, 60, 60},
  };
  for (const auto& c : cases) {
    BinCells b = bin_cells(c.half_column, c.window);
    EXPECT_EQ(b.first, c.first) << c.half_column << " of " << c.window;
    EXPECT_EQ(b.last, c.last) << c.half_column << " of " << c.window;
  }
  for (int window : {60, 120, 180, 240, 360, 480, 720, 960, 1440, 2880}) {
    int64_t next = 1;
    for (int b = 0; b < kBusyHalfColumns; ++b) {
      BinCells c = bin_cells(b, window);
      EXPECT_LE(c.first, next) << b << " of " << window;  // no cell left out
      next = c.last + 1;
    }
    EXPECT_EQ(next, window + 1) << window;
  }
}

TEST(StampClock, ReadsAroundTheFirstColon) {
  struct {
    const char* stamp;
    int32_t hour, minute;
  } cases[] = {
      {"24 Dec 2026 10:55:00", 10, 55},
      {"24 Dec 2026 07:05", 7, 5},
      {" 7: 5", 7, 5},  // blanks in front of the digits are skipped
      {"1x:4y", 1, 4},  // leading digits only
      {"ab:cd", 0, 0},  // no digits
      {":30", 0, 30},   // nothing in front of the colon
      {"5:30", 5, 30},  // one digit in front
      {"-1:05", -1, 5},
      {"24 Dec 2026 12:3", 12, 3},  // one digit behind, at the end
      {"x12:3y", 12, 3},
      {"no colon here", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    StampClock t = stamp_clock(c.stamp);
    EXPECT_EQ(t.hour, c.hour) << c.stamp;
    EXPECT_EQ(t.minute, c.minute) << c.stamp;
  }
  // The usual stamp is read without a search for its colon: a colon put
  // at any place before the fifteenth character is still the first, the
  // parts around it read as leading integers.
  for (size_t k = 0; k < 14; ++k) {
    std::string stamp = "24 Dec 2026 10:55:00";
    stamp[k] = ':';
    const size_t from = k >= 2 ? k - 2 : 0;
    const StampClock t = stamp_clock(stamp);
    EXPECT_EQ(t.hour, leading_int(std::string_view(stamp).substr(from, k - from))) << stamp;
    EXPECT_EQ(t.minute, leading_int(std::string_view(stamp).substr(k + 1, 2))) << stamp;
  }
}

// The usual stamp's clock, read once for the minute cells and the busy
// time: the same as stamp_clock and the pair of clock_of read, on stamps
// with bytes changed (colons, digits, blanks) and cut at every length.
TEST(StampClock, UsualStampAsBothWaysReadIt) {
  std::mt19937 rng(1440);
  const std::string kChars = "::0123456789 x-";
  int usual = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::string stamp = support::changed_stamp(rng, i, kChars, 12, 10);
    StampClock c;
    if (!usual_stamp_clock(ShortStr(stamp), &c)) continue;
    ++usual;
    const StampClock t = stamp_clock(stamp);
    const TimePair p = parse_pair(clock_of(ShortStr(stamp)));
    ASSERT_EQ(c.hour, t.hour) << stamp;
    ASSERT_EQ(c.minute, t.minute) << stamp;
    ASSERT_EQ(c.hour, p.high) << stamp;
    ASSERT_EQ(c.minute, p.low) << stamp;
  }
  EXPECT_GT(usual, 20000);
  for (const char* other : {"24 Dec 2026 1:55:00", "24:Dec 2026 10:55:00", "24 Dec 2026 10:5",
                            "24 Dec 2026 10:5x:00", "2026-12-24 10:55:00"}) {
    StampClock c;
    EXPECT_FALSE(usual_stamp_clock(ShortStr(other), &c)) << other;
  }
}

// The busy cells as runs "a-b".
std::string runs(const MinuteCells& cells) {
  std::string r;
  for (int m = 0; m < MinuteCells::kCells; ++m) {
    if (!cells.busy(m) || (m > 0 && cells.busy(m - 1))) continue;
    int e = m;
    while (e + 1 < MinuteCells::kCells && cells.busy(e + 1)) ++e;
    if (!r.empty()) r += ' ';
    r += std::to_string(m) + "-" + std::to_string(e);
  }
  return r;
}

StampClock at(int32_t h, int32_t m) {
  return {h, m};
}

TEST(MinuteCells, ChainsLineSessionsFromTheFirstOnesHour) {
  MinuteCells cells(10);
  cells.add_line(at(10, 55), at(11, 5));
  cells.add_line(at(11, 30), at(11, 40));
  EXPECT_EQ(runs(cells), "55-65 90-100");
  EXPECT_EQ(cells.extent(), 100);

  // The timeline starts at the hour of the first line session, whatever the
  // start hour; a gap of hours and a session across midnight carry on.
  MinuteCells night(0);
  night.add_line(at(22, 10), at(22, 20));
  night.add_line(at(23, 50), at(0, 15));
  night.add_line(at(1, 0), at(1, 5));
  EXPECT_EQ(runs(night), "10-20 110-135 180-185");
}

TEST(MinuteCells, PlacesTcpIpSessionsByTheClockFromTheStartHour) {
  MinuteCells cells(23);
  cells.add_tcpip(at(1, 10), at(1, 20));    // a day later: raised by 24 hours
  cells.add_tcpip(at(22, 50), at(23, 10));  // runs past 23 o'clock: nothing
  cells.add_tcpip(at(23, 0), at(23, 3));
  EXPECT_EQ(runs(cells), "0-3 130-140");
  // The file ends with TCP/IP sessions: the bins reach the furthest busy
  // cell, not the last session's minute.
  EXPECT_EQ(cells.extent(), 140);
}

TEST(MinuteCells, ALineSessionLeavesEarlierTcpIpMinutesBusy) {
  MinuteCells cells(10);
  cells.add_line(at(10, 0), at(10, 5));
  cells.add_tcpip(at(10, 20), at(10, 25));
  cells.add_line(at(10, 40), at(10, 45));
  EXPECT_EQ(runs(cells), "0-5 20-25 40-45");
  EXPECT_EQ(cells.extent(), 45);

  // A TCP/IP session after the last line session still counts for the bins.
  MinuteCells late(10);
  late.add_tcpip(at(12, 0), at(12, 10));
  late.add_line(at(10, 0), at(10, 5));
  EXPECT_EQ(late.extent(), 130);
}

TEST(MinuteCells, KeepsEveryPositionInsideTheCells) {
  // Positions below 0 and past 1440 are dropped, the rest kept.
  MinuteCells tcpip(23);
  tcpip.add_tcpip(at(-5, 0), at(23, 2));    // from -4 hours
  tcpip.add_tcpip(at(22, 59), at(99, 99));  // from 1439 to far past the end
  EXPECT_EQ(runs(tcpip), "0-2 1439-1440");
  EXPECT_EQ(tcpip.extent(), 1440);

  // Line sessions that run on past a day: the timeline keeps counting and
  // never comes back into the cells.
  MinuteCells lines(0);
  for (int day = 0; day < 3; ++day)
    for (int h = 0; h < 24; h += 6) lines.add_line(at(h, 0), at(h, 30));
  EXPECT_EQ(runs(lines), "0-30 360-390 720-750 1080-1110 1440-1440");
  EXPECT_EQ(lines.extent(), 1440);

  // Twelve hours on per session: after some 6 million sessions a 32-bit
  // timeline would have wrapped round and come back into the cells.
  MinuteCells years(0);
  for (int i = 0; i < 6000000; ++i) years.add_line(at(i % 2 * 12, 0), at(i % 2 * 12, 30));
  EXPECT_EQ(runs(years), "0-30 720-750 1440-1440");
}

// Each session stands over its own hour: a TCP/IP session 13:00 to 13:29
// of a 24-hour window from hour 0 (cells 780 to 809) is a row over
// half-column 52 (one busy cell of 15), twelve over 53 and eleven over 54
// (14 of 15), counted from 1, and nothing else.
TEST(BarHeights, StandUnderTheSessionsHours) {
  MinuteCells cells(0);
  cells.add_tcpip(at(13, 0), at(13, 29));
  BarHeights want{};
  want[51] = 1;
  want[52] = 12;
  want[53] = 11;
  EXPECT_EQ(bar_heights(cells, 1440), want);

  // Late in the day too, and in a window of 12 hours from 8 o'clock,
  // whose half-columns take 7 and 8 cells by turns.
  MinuteCells late(0);
  late.add_tcpip(at(23, 0), at(23, 59));  // cells 1380 to 1439
  BarHeights day = bar_heights(late, 1440);
  EXPECT_EQ(day[90], 0);
  EXPECT_EQ(day[91], 1);
  EXPECT_EQ(day[94], 12);
  EXPECT_EQ(day[95], 11);
  MinuteCells morning(8);
  morning.add_tcpip(at(19, 0), at(20, 0));  // cells 660 to 720 of 720
  BarHeights half = bar_heights(morning, 720);
  EXPECT_EQ(half[86], 0);
  EXPECT_EQ(half[87], 1);  // 1 of 8: 12.5 per cent, rounded to 12
  EXPECT_EQ(half[88], 12);
  EXPECT_EQ(half[95], 12);

  // A window of 48 hours: cells past 1440 are idle.
  MinuteCells two_days(0);
  two_days.add_tcpip(at(0, 1), at(23, 59));
  BarHeights wide = bar_heights(two_days, 2880);
  EXPECT_EQ(wide[0], 12);
  EXPECT_EQ(wide[47], 12);
  EXPECT_EQ(wide[48], 0);
}

// The busy share is rounded half to even, then the bar.
TEST(BarHeights, RoundHalfToEven) {
  struct {
    int from, to;  // busy minutes after hour 0
    int window;
    int half_column;
    uint8_t rows;
  } cases[] = {
      // 15 cells: 1 busy is 6.67 per cent, 7, and Round(0.84) = 1 row.
      {1, 1, 1440, 0, 1},
      {1, 2, 1440, 0, 2},
      {1, 7, 1440, 0, 6},
      {1, 14, 1440, 0, 11},
      {1, 15, 1440, 0, 12},
      // 7 cells: 1 busy is 14.29 per cent, 14, Round(1.68) = 2.
      {1, 1, 720, 0, 2},
      // 8 cells (8 to 15): 1 busy is 12.5 per cent, 12 (not 13), 1 row.
      {8, 8, 720, 1, 1},
      // 10 cells: half of them, a bar of 6.
      {1, 5, 960, 0, 6},
  };
  for (const auto& c : cases) {
    MinuteCells cells(0);
    cells.add_tcpip(at(0, c.from), at(0, c.to));
    EXPECT_EQ(bar_heights(cells, c.window)[static_cast<size_t>(c.half_column)], c.rows)
        << c.from << "-" << c.to << " of " << c.window;
  }
}

}  // namespace
}  // namespace dodove
