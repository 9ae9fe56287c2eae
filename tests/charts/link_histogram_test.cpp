#include "charts/link_histogram.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace dodove {
namespace {

TEST(LinkBars, TrafficRoundsToWholePerCentFirstTimeOnce) {
  struct {
    int64_t bytes, total;
    int32_t seconds, seconds_total;
    int64_t traffic, time;
  } cases[] = {
      {3000, 4000, 60, 240, 21, 7},
      {1000, 4000, 180, 240, 7, 21},
      {5, 100, 0, 100, 1, 0},   // 5 % is 1.4 characters
      {2, 100, 1, 100, 1, 0},   // 2 % is 0.56
      {1, 100, 2, 100, 0, 1},   // 1 % is 0.28; the time 0.56 rounds once to 1
      {1, 200, 0, 1, 0, 0},     // 0.5 % rounds to 0 (ties to even)
      {3, 200, 0, 1, 1, 0},     // 1.5 % rounds to 2 %, 0.56 characters: 1
      {0, 0, 0, 0, 0, 0},       // totals of 0 count as 1
      {7, 0, 30, 0, 196, 840},  // and a share past 100 % gives a longer bar
      {-500, 1000, -60, 60, -14, -28},
  };
  for (const auto& c : cases) {
    LinkBars b = link_bars(c.bytes, c.total, c.seconds, c.seconds_total);
    EXPECT_EQ(b.traffic, c.traffic) << c.bytes << "/" << c.total;
    EXPECT_EQ(b.time, c.time) << c.seconds << "/" << c.seconds_total;
  }
}

}  // namespace
}  // namespace dodove
