#include "text/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "text/decimal.h"
#include "text/pair_text.h"
#include "text/ratio.h"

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

TEST(LeadingInt, TheDigitsATextBeginsWith) {
  struct {
    const char* text;
    int32_t want;
  } cases[] = {
      {"", 0},
      {"0", 0},
      {"33600", 33600},
      {"999999999", 999999999},    // the quick way: nine digits at most
      {"1234567890", 1234567890},  // ten: the general way
      {"  12", 12},
      {"\t-5", -5},
      {"+7", 7},
      {"12ab", 12},
      {"ab", 0},
      {"-", 0},
      {"2147483648", INT32_MIN},  // the digits' 32 bits, as the field holds them
      {"4294967297", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(leading_int(c.text), c.want) << c.text;
}

TEST(FormatInt, PadsButNeverCuts) {
  EXPECT_EQ(S(format_int(7, 4)), "   7");
  EXPECT_EQ(S(format_int(-7, 4)), "  -7");
  EXPECT_EQ(S(format_int(123456, 4)), "123456");
  EXPECT_EQ(S(format_int(INT32_MIN, 0)), "-2147483648");
  // Against printf's padding, for every width the padding is made in one
  // piece with the digits and past it.
  for (int64_t v :
       {int64_t{0}, int64_t{9}, int64_t{-10}, int64_t{1234567890123}, INT64_MIN, INT64_MAX})
    for (int width = -1; width <= 70; ++width) {
      char want[128];
      std::snprintf(want, sizeof want, "%*lld", std::max(width, 0), static_cast<long long>(v));
      EXPECT_EQ(S(format_int(v, width)), want) << v << " " << width;
    }
}

// The cells' integer text, made eight digits at once below 10^8, against
// format_int at every length and at the edges of each.
TEST(IntText, SameTextAsFormatInt) {
  std::vector<int64_t> values = {0, -1, 99999999, 100000000, INT64_MIN, INT64_MAX};
  for (int64_t p = 1; p <= 1000000000; p *= 10)
    for (int64_t d : {-1, 0, 1}) values.insert(values.end(), {p + d, -(p + d), 7 * p + d});
  for (int64_t v = 0; v < 20000; v += 7) values.push_back(v);
  for (int64_t v : values) EXPECT_EQ(std::string(IntText(v).view()), S(format_int(v, 0))) << v;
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
  // A total below -2^31 is a count of bytes too.
  EXPECT_EQ(S(format_bytes(-5000000000, true)), "-5000000000b");
  EXPECT_EQ(S(format_bytes(INT64_MIN, false)), "-9223372036854775808");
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

// The pair arithmetic as the reports did it on texts before the integer
// forms: every part read from a text and the result written back as one.
// Kept here, apart from the library's code, as what the integer forms must
// reproduce.
namespace text_path {

int32_t read_part(std::string_view s) {
  if (s.empty()) return 0;
  if (auto v = parse_int(s)) return *v;
  return leading_int(s);
}

void split(std::string_view p, int32_t& a, int32_t& b) {
  size_t c = p.find(':');
  if (c == std::string_view::npos) {
    a = 0;
    b = read_part(p);
  } else {
    a = read_part(p.substr(0, c));
    b = read_part(p.substr(c + 1));
  }
}

std::string part(int32_t v) {
  std::string s = S(format_int(v, 0));
  return s.size() < 2 ? "0" + s : s;
}

std::string make(int32_t a, int32_t b) {
  return part(a) + ":" + part(b);
}

int32_t seconds(std::string_view p) {
  int32_t a, b;
  split(p, a, b);
  return wrap32(int64_t{a} * 60 + b);
}

std::string minsec(int32_t t) {
  int32_t m = t / 60;
  return make(m, wrap32(int64_t{t} - int64_t{m} * 60));
}

std::string sum(std::string_view a, std::string_view b) {
  return minsec(add32(seconds(a), seconds(b)));
}

std::string add(std::string_view a, std::string_view b) {
  int32_t xa, xb, ya, yb;
  split(a, xa, xb);
  split(b, ya, yb);
  int32_t minutes = add32(xb, yb), carry = 0;
  if (minutes > 59) {
    carry = 1;
    minutes -= 60;
  }
  int32_t hours = add32(xa, ya);
  if (hours > 23) hours -= 24;
  return make(add32(hours, carry), minutes);
}

std::string diff(std::string_view start, std::string_view end) {
  int32_t sa, sb, ea, eb;
  split(start, sa, sb);
  split(end, ea, eb);
  int32_t minutes = wrap32(int64_t{eb} - sb), borrow = 0;
  if (minutes < 0) {
    borrow = 1;
    minutes += 60;
  }
  int32_t hours = wrap32(int64_t{ea} - sa);
  if (hours < 0) hours += 24;
  return make(wrap32(int64_t{hours} - borrow), minutes);
}

}  // namespace text_path

std::string T(TimePair p) {
  return S(pair_text(p));
}

// Every pair the arithmetic makes is written so that it reads back as the
// same two numbers: the ground on which a running total may stay integers.
TEST(TimePairs, EveryPairReadsBackFromItsText) {
  for (int32_t a = -200; a <= 200; ++a)
    for (int32_t b = -200; b <= 200; ++b) {
      const TimePair p{a, b};
      ASSERT_EQ(parse_pair(T(p)), p) << T(p);
      ASSERT_EQ(T(p), text_path::make(a, b));
    }
  const int32_t edges[] = {INT32_MIN, INT32_MIN + 1, -1000000000, -100,     -10, -1, 0, 9, 10,
                           99,        100,           1000000000,  INT32_MAX};
  for (int32_t a : edges)
    for (int32_t b : edges) ASSERT_EQ(parse_pair(T({a, b})), (TimePair{a, b})) << T({a, b});
  uint32_t x = 99;
  for (int i = 0; i < 200000; ++i) {
    const auto a = static_cast<int32_t>(x = x * 1103515245u + 12345u);
    const auto b = static_cast<int32_t>(x = x * 1103515245u + 12345u);
    ASSERT_EQ(parse_pair(T({a, b})), (TimePair{a, b})) << T({a, b});
  }
}

// Every clock of a day, and clocks a time stamp can hold beyond it (hours
// and minutes of two digits, 00 to 99), as the start, against ends with
// every minute and every hour: the
// integer clock difference, and its sum and clock sum into a total, against
// the text path.
TEST(TimePairs, AllTwoDigitClocksAgreeWithTheTextPath) {
  auto text = [](int h, int m) {
    char t[6] = {static_cast<char>('0' + h / 10), static_cast<char>('0' + h % 10), ':',
                 static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10), 0};
    return std::string(t);
  };
  std::vector<std::string> clocks, ends;
  for (int h = 0; h < 100; ++h)
    for (int m = 0; m < 100; ++m)
      if ((h < 24 && m < 60) || m % 30 == 0 || m == 59 || m == 99 || h % 12 == 0 || h == 23 ||
          h == 99)
        clocks.push_back(text(h, m));
  for (int k = 0; k < 100; ++k) {
    ends.push_back(text(k * 7 % 100, k));
    ends.push_back(text(k, k * 13 % 100));
    ends.push_back(text(k % 24, (k * 3 + 1) % 60));
  }
  const std::string totals[] = {"00:00", "23:59", "24:10", "100:05", "-1:50", "00:-5"};
  for (const std::string& s : clocks) {
    const TimePair ps = parse_pair(s);
    ASSERT_EQ(minsec_to_seconds(ps), text_path::seconds(s)) << s;
    for (const std::string& e : ends) {
      const std::string want = text_path::diff(s, e);
      const TimePair d = clock_diff(ps, parse_pair(e));
      ASSERT_EQ(T(d), want) << s << " " << e;
      ASSERT_EQ(S(clock_diff(s, e)), want) << s << " " << e;
    }
    for (const std::string& t : totals) {
      ASSERT_EQ(T(add_clock(parse_pair(t), ps)), text_path::add(t, s)) << t << "+" << s;
      ASSERT_EQ(S(add_clock(t, s)), text_path::add(t, s)) << t << "+" << s;
      ASSERT_EQ(T(sum_minsec(parse_pair(t), ps)), text_path::sum(t, s)) << t << "+" << s;
      ASSERT_EQ(S(sum_minsec(t, s)), text_path::sum(t, s)) << t << "+" << s;
    }
  }
}

// Random texts, well formed and not, alone and as the running totals a
// report keeps: clock sums of clock differences (summary table), MM:SS sums
// (summary table, busy histogram), and MM:SS sums kept as seconds (busy
// histogram, link table). Each step's text must be the text path's.
TEST(TimePairs, RandomTextsAndRunningTotalsAgreeWithTheTextPath) {
  uint32_t x = 2026;
  auto next = [&x] { return (x = x * 1103515245u + 12345u) >> 4; };
  auto piece = [&]() -> std::string {
    switch (next() % 12) {
      case 0:
        return "";
      case 1:
        return std::to_string(static_cast<int32_t>(next() << 4));
      case 2:
        return std::to_string(-static_cast<int32_t>(next() % 100));
      case 3:
        return {'$', "0123456789ABCDEFx"[next() % 17], 'F'};
      case 4:
        return std::string("0x").append(std::to_string(next() % 1000));
      case 5:
        return std::string(" ").append(std::to_string(next() % 100)).append("x");
      case 6:
        return "99999999999";
      case 7:
        return "-2147483648";
      case 8:
        return "abc";
      case 9:
        return std::to_string(next() % 10000000);  // a total's minutes
      default: {
        std::string d = std::to_string(next() % 100);
        return d.size() < 2 ? "0" + d : d;
      }
    }
  };
  auto pair = [&]() -> std::string {
    switch (next() % 8) {
      case 0:
        return piece();  // no colon
      case 1:
        return piece() + ":" + piece() + ":" + piece();
      case 2:
        return std::string("24 Dec 2026 12:34:56").substr(12, next() % 6);  // a cut stamp
      default:
        return piece() + ":" + piece();
    }
  };
  for (int i = 0; i < 200000; ++i) {
    const std::string a = pair(), b = pair();
    const TimePair pa = parse_pair(a), pb = parse_pair(b);
    ASSERT_EQ(minsec_to_seconds(pa), text_path::seconds(a)) << a;
    ASSERT_EQ(T(sum_minsec(pa, pb)), text_path::sum(a, b)) << a << " " << b;
    ASSERT_EQ(T(add_clock(pa, pb)), text_path::add(a, b)) << a << " " << b;
    ASSERT_EQ(T(clock_diff(pa, pb)), text_path::diff(a, b)) << a << " " << b;
    ASSERT_EQ(S(seconds_to_minsec(minsec_to_seconds(pa))),
              T(seconds_to_minsec_pair(minsec_to_seconds(pa))));
  }
  for (int run = 0; run < 200; ++run) {
    std::string clock_total = "00:00", minsec_total = "00:00";
    TimePair clock_pair{}, minsec_pair{};
    int32_t seconds = 0;
    for (int i = 0; i < 500; ++i) {
      // Mostly real clocks, now and then anything.
      const bool odd = next() % 10 == 0;
      const std::string s = odd ? pair()
                                : S(pair_text({static_cast<int32_t>(next() % 24),
                                               static_cast<int32_t>(next() % 60)}));
      const std::string e = odd ? pair()
                                : S(pair_text({static_cast<int32_t>(next() % 24),
                                               static_cast<int32_t>(next() % 60)}));
      const std::string d = text_path::diff(s, e);
      const TimePair pd = clock_diff(parse_pair(s), parse_pair(e));
      clock_total = text_path::add(clock_total, d);
      minsec_total = text_path::sum(minsec_total, d);
      clock_pair = add_clock(clock_pair, pd);
      minsec_pair = sum_minsec(minsec_pair, pd);
      seconds = add32(seconds, minsec_to_seconds(pd));
      ASSERT_EQ(T(clock_pair), clock_total) << run << " " << i;
      ASSERT_EQ(T(minsec_pair), minsec_total) << run << " " << i;
      ASSERT_EQ(seconds, text_path::seconds(minsec_total)) << run << " " << i;
      ASSERT_EQ(T(seconds_to_minsec_pair(seconds)), minsec_total) << run << " " << i;
    }
  }
}

// The ratio cells against the real-number way they stand for, at and next
// to every rounding tie of the shown digit and elsewhere.
TEST(FormatRatio, GivesTheTextOfTheRealQuotient) {
  int wrong = 0, undecided = 0;
  auto same = [&](int64_t num, int64_t den, int64_t scale, int width, int decimals) {
    const std::string want =
        S(format_fixed(static_cast<long double>(num) / den * scale, width, decimals));
    const std::string got = S(format_ratio(num, den, scale, width, decimals));
    // Small quotients are left to the real-number way only at a tie itself.
    int64_t t = num * scale;
    for (int i = 0; i < decimals; ++i) t *= 10;
    uint64_t digits = 0;
    if (num >= 0 && den > 0 && t < (int64_t{1} << 50) &&
        ratio_digits(num, den, scale, decimals, &digits) == (2 * (t % den) == den))
      ++undecided;
    if (got != want) {
      if (++wrong < 10)
        ADD_FAILURE() << num << "/" << den << "*" << scale << ": " << got << " vs " << want;
    }
  };
  struct Kind {
    int64_t scale;
    int width, decimals;
  } kinds[] = {{1, 4, 1}, {100, 6, 2}, {100, 3, 2}, {100, 17, 2}, {1, 0, 0}, {1, 5, 2}};
  for (const Kind& k : kinds) {
    for (int64_t den = 1; den <= 120; ++den)
      for (int64_t num = 0; num <= 1500; ++num) same(num, den, k.scale, k.width, k.decimals);
    // Negative quotients, -0 among them.
    for (int64_t den = -60; den <= 60; ++den)
      for (int64_t num = -700; num <= 700; num += 7)
        if (den != 0 && (num < 0 || den < 0)) same(num, den, k.scale, k.width, k.decimals);
    // Ties: num * scale * 10^d / den = m + 1/2, and its neighbours.
    int64_t unit = k.scale;
    for (int i = 0; i < k.decimals; ++i) unit *= 10;
    for (int64_t den = 1; den <= 3000; den += den < 100 ? 1 : 37)
      for (int64_t m = 0; m < 3000; m += m < 50 ? 1 : 97) {
        const int64_t twice = (2 * m + 1) * den;  // 2 * num * unit at the tie
        if (twice % (2 * unit) == 0)
          for (int64_t d = -1; d <= 1; ++d)
            same(twice / (2 * unit) + d, den, k.scale, k.width, k.decimals);
        const int64_t near = twice / (2 * unit);
        same(near, den, k.scale, k.width, k.decimals);
        same(near + 1, den, k.scale, k.width, k.decimals);
      }
  }
  // Large sums over large counts (a CPS average of many sessions), random
  // and next to ties, where the real quotient's rounding and the cut to 18
  // digits come nearest to the shown digit.
  uint64_t x = 88172645463325252ull;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  for (int i = 0; i < 300000; ++i) {
    const int64_t den = static_cast<int64_t>(next() % 2147483647) + 1;
    const int64_t q = static_cast<int64_t>(next() % 100000000);
    const int64_t num = i % 2 ? (20 * q + 1) * den / 20 + static_cast<int64_t>(next() % 5) - 2
                              : static_cast<int64_t>(next() % 1000000000000000ull);
    same(num, den, 1, 4, 1);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(undecided, 0);
  // Outside the integer way: negative, no divisor, huge.
  uint64_t digits = 0;
  EXPECT_FALSE(ratio_digits(-5, 3, 1, 1, &digits));
  EXPECT_FALSE(ratio_digits(5, 0, 1, 1, &digits));
  EXPECT_FALSE(ratio_digits(INT64_MAX, 3, 1, 1, &digits));
  EXPECT_FALSE(ratio_digits(1000000, 3, 1000000000000000, 0, &digits));  // the product past 2^62
  EXPECT_FALSE(ratio_digits(1, 20, 1, 1, &digits));                      // 0.05: a tie
  EXPECT_TRUE(ratio_digits(1, 3, 100, 2, &digits));
  EXPECT_EQ(digits, 3333u);
  for (auto [num, den] : {std::pair<int64_t, int64_t>{-5, 3}, {5, 0}, {0, 0}, {-1, -7}})
    EXPECT_EQ(S(format_ratio(num, den, 100, 6, 2)),
              S(format_fixed(static_cast<long double>(num) / den * 100, 6, 2)))
        << num << "/" << den;
}

// The rounded quotients of the link histogram's bars against round_even of
// the real ones, in the orders the bars take them, at and next to ties.
TEST(RatioRound, GivesTheRoundedRealQuotient) {
  int wrong = 0, taken = 0;
  auto same = [&](int64_t num, int64_t den, int64_t scale, long double real) {
    int64_t got = 0;
    if (!ratio_round(num, den, scale, &got)) return;
    ++taken;
    if (got != round_even(real) && ++wrong < 10)
      ADD_FAILURE() << num << "/" << den << "*" << scale << ": " << got;
  };
  for (int64_t den = -300; den <= 300; ++den) {
    if (den == 0) continue;
    for (int64_t num = -1000; num <= 1000; ++num) {
      const auto n = static_cast<long double>(num), d = static_cast<long double>(den);
      same(num, den, 100, n / d * 100);
      same(num, den, 28, n * 28 / d);
      same(num, den, 28, n / d * 2800 / 100);
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(taken, 1000000);
  int64_t r = 0;
  EXPECT_FALSE(ratio_round(1, 200, 100, &r));  // 0.5: a tie
  EXPECT_FALSE(ratio_round(-3, 200, 100, &r));
  EXPECT_TRUE(ratio_round(-2, 3, 100, &r));
  EXPECT_EQ(r, -67);
  EXPECT_FALSE(ratio_round(INT64_MIN, 3, 1, &r));
  EXPECT_FALSE(ratio_round(5, 0, 1, &r));
}

// Sums past 32 bits are megabytes by the ratio cell; against format_fixed
// of the real quotient near every tie of the tenth, with 4 to 13 digits
// before the point, where the cut to 18 digits reaches the hundred-
// thousandths.
TEST(FormatBytes, PastThirtyTwoBitsGivesTheTextOfTheRealQuotient) {
  auto real = [](int64_t v) {
    return S(format_fixed(static_cast<long double>(v) / 1048576.0L, 4, 1)) + "M";
  };
  int wrong = 0;
  for (int64_t whole : {int64_t{2048}, int64_t{9999}, int64_t{12345}, int64_t{999999},
                        int64_t{1234567}, int64_t{99999999}, int64_t{123456789},
                        int64_t{9999999999}, int64_t{1234567890123}, int64_t{8796093022207}})
    for (int64_t m = 0; m < 10; ++m) {
      // The tie (2m + 1) / 20 of a megabyte is 52428.8 * (2m + 1) bytes.
      const int64_t tie = (2 * m + 1) * 1048576 / 20;
      for (int64_t d = -12; d <= 12; ++d) {
        const int64_t v = whole * 1048576 + tie + d;
        if (v <= INT32_MAX) continue;
        if (S(format_bytes(v, true)) != real(v) && ++wrong < 10)
          ADD_FAILURE() << v << ": " << S(format_bytes(v, true)) << " vs " << real(v);
      }
    }
  uint64_t x = 5;
  for (int i = 0; i < 200000; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const auto v = static_cast<int64_t>(x >> (1 + i % 32));
    if (v > INT32_MAX && S(format_bytes(v, true)) != real(v) && ++wrong < 10)
      ADD_FAILURE() << v << ": " << S(format_bytes(v, true)) << " vs " << real(v);
  }
  EXPECT_EQ(wrong, 0);
}

// Appended straight into a row, a cell gives the bytes of the row with the
// formatted cell appended, the cut at 255 included.
TEST(AppendCells, SameBytesAsAppendingTheFormattedCell) {
  for (int lead : {0, 3, 240, 250, 253, 255}) {
    const ShortStr row(std::string(static_cast<size_t>(lead), '|'));
    for (int64_t v : {int64_t{0}, int64_t{-7}, int64_t{999}, int64_t{1001}, int64_t{1024513},
                      int64_t{INT32_MAX}, int64_t{5000000000}}) {
      ShortStr a = row, b = row;
      append_bytes(a, v, true);
      b.append(format_bytes(v, true));
      EXPECT_EQ(S(a), S(b)) << lead << " " << v;
      a = row, b = row;
      append_int(a, v, 12);
      b.append(format_int(v, 12));
      EXPECT_EQ(S(a), S(b)) << lead << " " << v;
      a = row, b = row;
      append_ratio(a, v, 7, 100, 6, 2);
      b.append(format_fixed(static_cast<long double>(v) / 7 * 100, 6, 2));
      EXPECT_EQ(S(a), S(b)) << lead << " " << v;
    }
    ShortStr a = row, b = row;
    append_pair(a, {-3, 123});
    b.append(pair_text({-3, 123}));
    EXPECT_EQ(S(a), S(b));
    for (int64_t v : {int64_t{5}, int64_t{1280}, int64_t{-1000}}) {
      ShortStr left = row;
      int start = left.size();
      append_bytes(left, v, true);
      pad_cell(left, start, 7);
      ShortStr cell = format_bytes(v, true);
      EXPECT_EQ(S(left), S(ShortStr(row).append(ShortStr(cell).pad_right(7)))) << lead << " " << v;
    }
  }
}

}  // namespace
}  // namespace dodove
