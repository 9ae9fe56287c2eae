#include "charts/link_histogram.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "text/decimal.h"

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

// Against the bars of the real quotients, over small shares with every
// tie among them, negative ones, and totals past 32 bits.
TEST(LinkBars, SameAsTheRealQuotients) {
  auto real = [](int64_t bytes, int64_t total, int32_t seconds, int32_t seconds_total) {
    const long double bt = total == 0 ? 1 : static_cast<long double>(total);
    const long double st = seconds_total == 0 ? 1 : static_cast<long double>(seconds_total);
    const int64_t percent = round_even(static_cast<long double>(bytes) / bt * 100);
    return LinkBars{round_even(static_cast<long double>(percent) * 28 / 100),
                    round_even(static_cast<long double>(seconds) / st * 2800 / 100)};
  };
  int wrong = 0;
  auto same = [&](int64_t bytes, int64_t total, int32_t seconds, int32_t seconds_total) {
    const LinkBars want = real(bytes, total, seconds, seconds_total);
    const LinkBars got = link_bars(bytes, total, seconds, seconds_total);
    if ((got.traffic != want.traffic || got.time != want.time) && ++wrong < 10)
      ADD_FAILURE() << bytes << "/" << total << " " << seconds << "/" << seconds_total << ": "
                    << got.traffic << "," << got.time << " vs " << want.traffic << "," << want.time;
  };
  for (int32_t total = -50; total <= 400; ++total)
    for (int32_t part = -60; part <= 450; ++part) same(part, total, part, total);
  uint64_t x = 2026;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  for (int i = 0; i < 200000; ++i) {
    const auto total = static_cast<int64_t>(next() % 40000000000ull) - 1000;
    const auto seconds_total = static_cast<int32_t>(next());
    const auto bytes = static_cast<int64_t>(next() % 40000000000ull);
    const auto seconds = static_cast<int32_t>(next() % 100000);
    same(bytes, total, seconds, seconds_total);
    // Next to a tie of the per cent and of the time bar.
    same((2 * (bytes % 1000) + 1) * total / 200, total, (2 * seconds + 1) * 25 / 28, 1400);
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace dodove
