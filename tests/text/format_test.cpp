#include "text/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace dodove {
namespace {

std::string S(const ShortStr& s) {
  return std::string(s.view());
}

TEST(Round, TiesGoToEven) {
  struct {
    long double x;
    int64_t want;
  } cases[] = {{0.5L, 0},   {1.5L, 2},    {2.5L, 2},    {3.5L, 4},   {-0.5L, 0}, {-1.5L, -2},
               {-2.5L, -2}, {2.4999L, 2}, {2.5001L, 3}, {-7.6L, -8}, {0, 0}};
  for (auto& c : cases) EXPECT_EQ(round_even(c.x), c.want) << static_cast<double>(c.x);
}

TEST(ParseInt, AcceptsWhatTheIntegerReaderTakes) {
  struct {
    const char* text;
    bool ok;
    int32_t want;
  } cases[] = {
      {"0", true, 0},
      {"  42", true, 42},
      {"\t-17", true, -17},
      {"+8", true, 8},
      {"$FF", true, 255},
      {"0x1a", true, 26},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"$100000000", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"12a", false, 0},
      {"abc", false, 0},
      {"1 2", false, 0},
  };
  for (auto& c : cases) {
    auto v = parse_int(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    if (c.ok && v) {
      EXPECT_EQ(*v, c.want) << c.text;
    }
  }
}

TEST(FormatInt, PadsButNeverCuts) {
  EXPECT_EQ(S(format_int(7, 4)), "   7");
  EXPECT_EQ(S(format_int(-7, 4)), "  -7");
  EXPECT_EQ(S(format_int(123456, 4)), "123456");
  EXPECT_EQ(S(format_int(INT32_MIN, 0)), "-2147483648");
}

TEST(FormatFixed, LastDigitHalfAwayFromZero) {
  struct {
    long double x;
    int w, d;
    const char* want;
  } cases[] = {
      {1.25L, 0, 1, "1.3"},
      {2.35L, 0, 1, "2.4"},
      {0.04L, 0, 1, "0.0"},
      {0.05L, 0, 1, "0.1"},
      {-1.25L, 0, 1, "-1.3"},
      {1.0L, 4, 1, " 1.0"},
      {999.95L, 4, 1, "1000.0"},
      {12.5L, 0, 0, "13"},
      {0.0L, 5, 2, " 0.00"},
      {100.0L, 6, 2, "100.00"},
      {1.0L / 3, 0, 4, "0.3333"},
      {2.0L / 3, 0, 4, "0.6667"},
      {1024512.0L / 1024, 0, 1, "1000.5"},
      {1e17L + 0.5L, 0, 1, "100000000000000001.0"},
  };
  for (auto& c : cases)
    EXPECT_EQ(S(format_fixed(c.x, c.w, c.d)), c.want) << static_cast<double>(c.x);
}

TEST(FormatFixed, TakesEighteenSignificantDigitsFirst) {
  // 0.15L is stored a little below 0.15, but at 18 digits it reads
  // 0.150000000000000000; the double 0.15 reads 0.149999999999999994.
  EXPECT_EQ(S(format_fixed(0.15L, 0, 1)), "0.2");
  EXPECT_EQ(S(format_fixed(static_cast<long double>(0.15), 0, 1)), "0.1");
  // 1.45 as a double is 1.4499999999999999556: 18 digits keep it below the half.
  EXPECT_EQ(S(format_fixed(static_cast<long double>(1.45), 0, 1)), "1.4");
}

TEST(FormatBytes, UnitsAndLimits) {
  struct {
    int32_t v;
    bool unit;
    const char* want;
  } cases[] = {
      {0, true, "   0b"},           {0, false, "   0"},
      {5, true, "   5b"},           {999, true, " 999b"},
      {1000, true, "1000b"},        {1001, true, " 1.0K"},
      {1280, true, " 1.3K"},        {-5, true, "  -5b"},
      {-1000, true, "-1000b"},      {1024512, true, "1000.5K"},
      {1024513, true, " 1.0M"},     {104857600, true, "100.0M"},
      {INT32_MAX, true, "2048.0M"}, {INT32_MIN, true, "-2147483648b"},
  };
  for (auto& c : cases) EXPECT_EQ(S(format_bytes(c.v, c.unit)), c.want) << c.v;
}

// The byte formats take an integer path; it must give the text of the real
// quotient through format_fixed, near every tie and limit and elsewhere.
TEST(FormatBytes, IntegerPathGivesTheTextOfTheRealQuotient) {
  auto real = [](int32_t v) {
    long double kb = static_cast<long double>(v) / 1024.0L;
    if (round_even(kb) <= 1000) return S(format_fixed(kb, 4, 1)) + "K";
    return S(format_fixed(static_cast<long double>(v) / 1048576.0L, 4, 1)) + "M";
  };
  auto same = [&](int64_t v) {
    if (v <= 1000 || v > INT32_MAX) return true;
    return S(format_bytes(static_cast<int32_t>(v), true)) == real(static_cast<int32_t>(v));
  };
  int wrong = 0;
  for (int64_t v = 1001; v < 20000; ++v) wrong += !same(v);
  // Ties of the tenth: K steps of 51.2 bytes, M steps of 52428.8 bytes.
  for (int64_t tie = 512; tie < 1100000; tie += 512)
    for (int64_t d = -2; d <= 2; ++d) wrong += !same(tie + d);
  for (int64_t tie = 524288; tie <= INT32_MAX; tie += 524288)
    for (int64_t d = -2; d <= 2; ++d) wrong += !same(tie + d);
  for (int64_t v : {1024511, 1024512, 1024513, 1025024}) wrong += !same(v);
  uint32_t x = 12345;
  for (int i = 0; i < 100000; ++i) {
    x = x * 1103515245u + 12345u;
    wrong += !same(x >> 1);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(PairTexts, SecondsToMinSecAndBack) {
  struct {
    int32_t t;
    const char* text;
  } cases[] = {{0, "00:00"},
               {59, "00:59"},
               {61, "01:01"},
               {3600, "60:00"},
               {-5, "00:-5"},
               {-65, "-1:-5"},
               {605, "10:05"},
               {6000, "100:00"},
               // the ends of the range: the round trip holds for every value
               {INT32_MAX, "35791394:07"},
               {INT32_MIN, "-35791394:-8"}};
  for (auto& c : cases) {
    EXPECT_EQ(S(seconds_to_minsec(c.t)), c.text) << c.t;
    EXPECT_EQ(minsec_to_seconds(c.text), c.t) << c.text;
  }
}

TEST(PairTexts, MinSecToSecondsReadsWhatItCan) {
  struct {
    const char* text;
    int32_t want;
  } cases[] = {{"10:05", 605},
               {"75", 75},
               {":30", 30},
               {"abc", 0},
               {"", 0},
               {" 2: 3", 123},
               {"2x:10", 130},
               {"1:2:3", 62},
               {"-1:-5", -65},
               // five characters, but not two digits either side of the colon
               {"99:99", 6039},
               {"1:234", 294},
               {"12:3x", 723},
               {"12 34", 12}};
  for (auto& c : cases) EXPECT_EQ(minsec_to_seconds(c.text), c.want) << c.text;
}

TEST(PairTexts, Sums) {
  EXPECT_EQ(S(sum_minsec("50:30", "20:45")), "71:15");
  EXPECT_EQ(S(sum_minsec("00:00", "00:00")), "00:00");
  EXPECT_EQ(S(sum_minsec("99:00", "01:05")), "100:05");  // parts past two digits
  struct {
    const char *a, *b, *want;
  } clocks[] = {{"10:50", "02:20", "13:10"},
                {"20:00", "05:30", "01:30"},
                {"23:30", "00:40", "24:10"},
                {"23:00", "01:00", "00:00"},
                {"12:00", "12:00", "00:00"}};
  for (auto& c : clocks) EXPECT_EQ(S(add_clock(c.a, c.b)), c.want) << c.a << "+" << c.b;
}

TEST(PairTexts, ClockDiffWrapsAtMidnight) {
  struct {
    const char *start, *end, *want;
  } cases[] = {{"10:15", "12:05", "01:50"}, {"23:50", "00:05", "00:15"},
               {"12:30", "12:20", "-1:50"}, {"08:08", "08:08", "00:00"},
               {"23:50", "00:10", "00:20"}, {"", "", "00:00"}};
  for (auto& c : cases) EXPECT_EQ(S(clock_diff(c.start, c.end)), c.want) << c.start;
}

}  // namespace
}  // namespace dodove
