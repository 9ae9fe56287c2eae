#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dodove.h"
#include "summary/histograms.h"
#include "summary/summary_table.h"
#include "text/format.h"
#include "text/glyphs.h"

namespace dodove {
namespace {

// Copies the characters at once, so a view into a temporary text does not outlive it.
std::string S(std::string_view s) {
  return std::string(s);
}

// n must not be negative: the cast would turn it into a huge length.
std::string glyphs(char g, int n) {
  return std::string(static_cast<size_t>(n), g);
}

// Joined hours are read as one number: to "1" and from "68" give 168 hours, 10080 minutes, and to
// "20" and from "08" give 2008 hours, 120480 minutes. A period that comes to nothing, such as
// equal clock times or empty fields, counts as a full day of 1440.
TEST(SummaryPeriod, EveryFormOfTheHostKind) {
  struct {
    SummaryVariant v;
    int32_t host_kind;
    const char *from, *to, *hours;
    int32_t want;
  } cases[] = {
      // From FromHour to ToHour as clock times, wrapping past midnight.
      {SummaryVariant::kFull, 0, "08", "20", "", 720},
      {SummaryVariant::kFull, 0, "22", "06", "", 480},
      {SummaryVariant::kFull, 0, "00", "00", "", 1440},
      {SummaryVariant::kFull, 0, "7", "7", "", 1440},
      {SummaryVariant::kFull, 1, "", "", "", 1440},
      // 8194 and 8197: the digits of ToHour, then those of FromHour.
      {SummaryVariant::kFull, 8194, "24", "", "", 1440},
      {SummaryVariant::kFull, 8197, "68", "1", "", 10080},
      {SummaryVariant::kFull, 8194, "08", "20", "", 120480},
      {SummaryVariant::kFull, 8197, "", "", "", 1440},
      // 4128: PeriodHours alone.
      {SummaryVariant::kFull, 4128, "08", "20", "168", 10080},
      {SummaryVariant::kFull, 4128, "08", "20", "", 1440},
      // The I variant always takes the concatenated form first.
      {SummaryVariant::kI, 0, "08", "20", "", 120480},
      {SummaryVariant::kI, 8197, "08", "20", "", 120480},
      {SummaryVariant::kI, 4128, "08", "20", "168", 10080},
      {SummaryVariant::kI, 0, "00", "00", "", 1440},
  };
  for (auto& c : cases)
    EXPECT_EQ(period_minutes(c.v, c.host_kind, c.from, c.to, c.hours), c.want)
        << c.host_kind << " " << c.from << "-" << c.to << " " << c.hours;
}

TEST(SummaryPeriod, SpeedLineClearedOnlyWhereTheHostAsks) {
  EXPECT_TRUE(summary_clears_speed_line(SummaryVariant::kFull, 8194));
  EXPECT_TRUE(summary_clears_speed_line(SummaryVariant::kFull, 8197));
  EXPECT_FALSE(summary_clears_speed_line(SummaryVariant::kFull, 4128));
  EXPECT_FALSE(summary_clears_speed_line(SummaryVariant::kFull, 0));
  EXPECT_TRUE(summary_clears_speed_line(SummaryVariant::kI, 0));
  // Blocks 0 to 3 are the valid range; a number on either side of it must give an empty text.
  EXPECT_EQ(S(summary_caption_block(0)), "TBLHSTCAPTION");
  EXPECT_EQ(S(summary_caption_block(3)), "GTHC");
  EXPECT_TRUE(summary_caption_block(4).empty());
  EXPECT_TRUE(summary_caption_block(-1).empty());
}

// Both stamps carry the same date, so an end before the start stands for a session across
// midnight. The default speed "0" adds nothing to speed_sum.
SessionRecord session(int32_t flags, const char* start, const char* end, int32_t sent = 0,
                      int32_t received = 0, int32_t cps = 0, const char* dce = "0") {
  SessionRecord r;
  r.flags = flags;
  r.start_time = ShortStr("24 Dec 2026 ").append(start).append(":00");
  r.end_time = ShortStr("24 Dec 2026 ").append(end).append(":00");
  r.bytes_sent = sent;
  r.bytes_received = received;
  r.cps = cps;
  r.dce_speed = ShortStr(dce);
  return r;
}

TEST(SummaryTotals, CountsAndTimesByFlag) {
  SummaryTotals t;
  // Aborted and restricted: two aborts, its time once.
  t.add(session(kAborted | kRestricted, "10:00", "10:05"), SummaryVariant::kFull);
  // Restricted only: one abort, no aborted time.
  t.add(session(kRestricted, "11:00", "11:07"), SummaryVariant::kFull);
  // A BBS call without the incoming bit; across midnight: 20 minutes.
  t.add(session(kBbsCall, "23:50", "00:10"), SummaryVariant::kFull);
  // Incoming with CPS, outgoing without.
  t.add(session(kIncoming, "12:00", "12:30", 100, 200, 50, "33600 V.34"), SummaryVariant::kFull);
  t.add(session(kOutgoing, "13:00", "13:01", 7, 9, 0, "  -400"), SummaryVariant::kFull);
  EXPECT_EQ(t.n, 5);
  EXPECT_EQ(t.aborted, 3);
  EXPECT_EQ(t.bbs, 1);
  EXPECT_EQ(t.incoming, 1);
  EXPECT_EQ(t.outgoing, 1);
  EXPECT_EQ(S(pair_text(t.aborted_time)), "00:05");
  EXPECT_EQ(S(pair_text(t.bbs_time)), "00:20");
  EXPECT_EQ(S(pair_text(t.incoming_time)), "00:30");
  EXPECT_EQ(S(pair_text(t.outgoing_time)), "00:01");
  EXPECT_EQ(S(pair_text(t.total_time)), "01:03");
  EXPECT_EQ(t.busy_minutes(), 63);
  EXPECT_EQ(t.speed_sum, 33200);  // leading digits only, the sign kept
  EXPECT_EQ(t.all.sent, 107);
  EXPECT_EQ(t.all.received, 209);
  EXPECT_EQ(t.all.cps_count, 1);
  EXPECT_EQ(t.in.cps_sum, 50);
  EXPECT_EQ(t.out.sent, 7);
  EXPECT_EQ(t.out.cps_count, 0);
}

TEST(SummaryTotals, SumsDoNotWrapAt32Bits) {
  SummaryTotals t;
  for (int i = 0; i < 3; ++i)
    t.add(session(kIncoming, "10:00", "10:01", 2000000000, 1500000000, 2000000000, "2000000000"),
          SummaryVariant::kFull);
  EXPECT_EQ(t.all.sent, 6000000000);
  EXPECT_EQ(t.in.received, 4500000000);
  EXPECT_EQ(t.in.cps_sum, 6000000000);
  EXPECT_EQ(t.speed_sum, 6000000000);
  EXPECT_EQ(S(format_bytes(t.all.sent, true)), "5722.0M");
  // The average of three sessions at 2000000000 bps is not thrown off by the sum.
  ShortStr line = speed_line_text(t.speed_sum, t.n, ShortStr("2000000000"));
  EXPECT_EQ(S(line.view().substr(0, 32)), "2000000000.00bps, 100.00%    0[\xB0");
}

// binkd runs sessions side by side and a report may span days: 23 hours and
// 2 hours are 25:00 in every row, whatever the variant and host kind.
TEST(SummaryTotals, TimesNeverWrapAtADay) {
  const int32_t kinds[] = {0, DODOVE_HOSTKIND_JOINED_HOURS, DODOVE_HOSTKIND_TCPIP,
                           DODOVE_HOSTKIND_PERIOD_HOURS};
  for (SummaryVariant v : {SummaryVariant::kFull, SummaryVariant::kI})
    for (int32_t host_kind : kinds) {
      SummaryTotals t;
      for (int32_t flags : {int32_t{kIncoming | kBbsCall | kAborted}, int32_t{kOutgoing}})
        for (const char* end : {"23:00", "02:00"}) t.add(session(flags, "00:00", end), v);
      const char* why = v == SummaryVariant::kI ? "I variant" : "full variant";
      EXPECT_EQ(S(pair_text(t.total_time)), "50:00") << why << " " << host_kind;
      EXPECT_EQ(S(pair_text(t.bbs_time)), "25:00") << why << " " << host_kind;
      EXPECT_EQ(S(pair_text(t.incoming_time)), "25:00") << why << " " << host_kind;
      EXPECT_EQ(S(pair_text(t.outgoing_time)), "25:00") << why << " " << host_kind;
      EXPECT_EQ(S(pair_text(t.aborted_time)), "25:00") << why << " " << host_kind;
      EXPECT_EQ(t.busy_minutes(), 3000);
    }
  SummaryTotals empty;
  EXPECT_EQ(empty.busy_minutes(), 0);
  EXPECT_EQ(empty.busy_divisor(), 1);
}

// The incoming row is the incoming time less the BBS time, a plain
// difference of minutes: no borrow across a day, and below 0 when BBS calls
// lack the incoming bit (as its count does).
TEST(SummaryTotals, IncomingTimeLessBbsTime) {
  struct {
    std::vector<const char*> incoming_ends;  // incoming calls from 00:00
    int32_t bbs_flags;
    const char* bbs_end;  // one BBS call from 00:00
    const char* want;
  } cases[] = {
      {{"23:00", "02:00"}, kIncoming | kBbsCall, "01:00", "25:00"},
      {{"10:30"}, kIncoming | kBbsCall, "00:45", "10:30"},
      {{"01:00"}, kBbsCall, "23:00", "-22:00"},  // SecondsToMinSec of -1320
      {{}, kBbsCall, "00:20", "00:-20"},
  };
  for (auto& c : cases) {
    SummaryTotals t;
    for (const char* end : c.incoming_ends)
      t.add(session(kIncoming, "00:00", end), SummaryVariant::kFull);
    t.add(session(c.bbs_flags, "00:00", c.bbs_end), SummaryVariant::kFull);
    EXPECT_EQ(S(pair_text(t.incoming_only_time())), c.want) << c.want;
  }
}

// The totals kept as pairs against the same sums made on texts, as the
// table once kept them, over random sessions whose clock texts are now and
// then malformed (signed, out of range, cut, not numbers).
TEST(SummaryTotals, PairTotalsGiveTheTextsOfTextTotals) {
  uint32_t x = 16;
  auto next = [&x] { return (x = x * 1103515245u + 12345u) >> 4; };
  auto part = [&]() -> std::string {
    switch (next() % 10) {
      case 0:
        return std::to_string(-static_cast<int32_t>(next() % 100));
      case 1:
        return std::to_string(next() % 1000);
      case 2:
        return "";
      case 3:
        return "7x";
      default:
        return S(pair_text({0, static_cast<int32_t>(next() % 60)})).substr(3);
    }
  };
  auto stamp = [&]() {
    std::string s = "24 Dec 2026 " + part() + ":" + part() + ":00";
    return next() % 20 == 0 ? s.substr(0, 12 + next() % 6) : s;
  };
  for (SummaryVariant v : {SummaryVariant::kFull, SummaryVariant::kI})
    for (int run = 0; run < 20; ++run) {
      SummaryTotals t;
      ShortStr total("00:00"), bbs("00:00"), in("00:00"), out("00:00"), aborted("00:00");
      for (int i = 0; i < 300; ++i) {
        SessionRecord r;
        for (int32_t bit : {kAborted, kIncoming, kBbsCall, kOutgoing, kRestricted, kTcpIp})
          if (next() % 3 == 0) r.flags |= bit;
        r.start_time = ShortStr(stamp());
        r.end_time = ShortStr(stamp());
        t.add(r, v);
        const ShortStr d = clock_diff(clock_of(r.start_time), clock_of(r.end_time));
        total = sum_minsec(total, d);
        if (has_flag(r.flags, kBbsCall)) bbs = sum_minsec(bbs, d);
        if (has_flag(r.flags, kIncoming)) in = sum_minsec(in, d);
        if (has_flag(r.flags, kOutgoing)) out = sum_minsec(out, d);
        if (has_flag(r.flags, kAborted)) aborted = sum_minsec(aborted, d);
        ASSERT_EQ(S(pair_text(t.total_time)), S(total)) << run << " " << i;
        ASSERT_EQ(S(pair_text(t.bbs_time)), S(bbs)) << run << " " << i;
        ASSERT_EQ(S(pair_text(t.incoming_time)), S(in)) << run << " " << i;
        ASSERT_EQ(S(pair_text(t.outgoing_time)), S(out)) << run << " " << i;
        ASSERT_EQ(S(pair_text(t.aborted_time)), S(aborted)) << run << " " << i;
        ASSERT_EQ(t.busy_minutes(), minsec_to_seconds(total));
        ASSERT_EQ(S(pair_text(t.incoming_only_time())),
                  S(seconds_to_minsec(minsec_to_seconds(in) - minsec_to_seconds(bbs))));
      }
    }
}

// A cell is normally 24 characters, its last one blank. A count one digit too wide takes the place
// of that blank, and a longer one widens the cell, up to 28 for the lowest int32_t. That value is
// written as a subtraction because 2147483648 does not fit an int.
TEST(SummaryTable, LabelCellsWidenForLongCounts) {
  struct {
    const char* label;
    int32_t count;
    int width;
    const char* want;
  } cases[] = {
      {"Total Sessions ", 4, 7, " Total Sessions       4 "},
      {"Total BBS calls ", 1, 6, " Total BBS calls      1 "},
      {"Incoming calls ", -3, 7, " Incoming calls      -3 "},
      {"Total Sessions ", 1234567, 7, " Total Sessions 1234567 "},
      {"Total Sessions ", 12345678, 7, " Total Sessions 12345678"},
      {"Aborted session ", 1234567, 6, " Aborted session 1234567"},
      {"Aborted session ", -2147483647 - 1, 6, " Aborted session -2147483648"},
  };
  for (auto& c : cases) EXPECT_EQ(S(summary_label_cell(c.label, c.count, c.width)), c.want);
}

// A full share is 40 glyphs, and halves round to the even number: 1/16 gives 2.5 and so 2, 3/16
// gives 7.5 and so 8. A bar that rounds to nothing still gets one glyph when the count c is not 0.
TEST(SummaryBars, LengthShareAndTheSingleGlyphRule) {
  struct {
    int32_t x, y, c;
    std::string want;
  } cases[] = {
      {1, 16, 1, glyphs('#', 2) + "   6.25%"},   // 2.5 rounds to 2
      {3, 16, 3, glyphs('#', 8) + "  18.75%"},   // 7.5 rounds to 8
      {1, 100, 1, glyphs('#', 1) + "   1.00%"},  // 0.4 rounds to 0: one glyph
      {0, 100, 5, glyphs('#', 1) + "   0.00%"},  // no time, but sessions
      {0, 100, 0, "   0.00%"},                   // neither
      {1, 1, 1, glyphs('#', 40) + " 100.00%"},
      {2, 1, 1, glyphs('#', 80) + " 200.00%"},  // past the scale, not limited
      {61, 1440, 4, glyphs('#', 2) + "   4.24%"},
      {-10, 61, 1, " -16.39%"},  // a negative share shows no glyph
  };
  for (auto& c : cases) {
    ShortStr s = bar_text('#', c.x, c.y, c.c);
    EXPECT_EQ(S(s), c.want) << c.x << "/" << c.y;
  }
  // Cut at 255 characters, losing the percentage.
  ShortStr cut = bar_text('#', 10, 1, 1);
  // 10/1 asks for 400 glyphs, so the cut falls inside the bar and no digit is left.
  EXPECT_EQ(S(cut), glyphs('#', 255));
}

// The average is sum / n, and its share of the nominal speed fills a 40-place bar: 76800 / 4 is
// 19200, 57.14% of 33600, so 23 glyphs and 17 blanks. Only the leading number of the nominal text
// counts, but the whole text is shown at the end. With n at 0 the average is 0.
TEST(SummaryBars, SpeedLine) {
  const std::string light(1, static_cast<char>(glyph::kLightShade));
  auto bar = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += light;
    return s;
  };
  struct {
    int32_t sum, n;
    const char* nominal;
    std::string want;
  } cases[] = {
      {76800, 4, "33600", "19200.00bps, 57.14%    0[" + bar(23) + std::string(17, ' ') + "] 33600"},
      {0, 0, "33600", " 0.00bps, 0.00%    0[" + std::string(40, ' ') + "] 33600"},
      {33600, 1, "33600", "33600.00bps, 100.00%    0[" + bar(40) + "] 33600"},
      {67200, 1, "33600 bps", "67200.00bps, 200.00%    0[" + bar(80) + "] 33600 bps"},
      // No nominal speed: the average, no share, an empty bar.
      {28800, 1, "", "28800.00bps, n/a    0[" + std::string(40, ' ') + "] "},
      {28800, 1, "0", "28800.00bps, n/a    0[" + std::string(40, ' ') + "] 0"},
      {28800, 1, "fast", "28800.00bps, n/a    0[" + std::string(40, ' ') + "] fast"},
      {28800, 1, "-9600", "28800.00bps, n/a    0[" + std::string(40, ' ') + "] -9600"},
  };
  for (auto& c : cases) EXPECT_EQ(S(speed_line_text(c.sum, c.n, ShortStr(c.nominal))), c.want);
  // A huge average is cut at 255 characters.
  EXPECT_EQ(speed_line_text(2000000000, 1, ShortStr("1")).size(), 255);
}

}  // namespace
}  // namespace dodove
