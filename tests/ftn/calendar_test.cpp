/*
 * Checks calendar arithmetic in both directions: dates to day numbers and seconds, and back to
 * dates and text. Day 0 is 1 January 1970, and negative counts reach earlier dates. Some
 * expectations are fixed values, while others come from round trips or from snprintf.
 */
#include "calendar.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace ftn {
namespace {

TEST(LocalTime, CountsOverMidnightAndTheYearsEnd) {
  LocalTime a{2026, 12, 31, 23, 52, 0}, b{2027, 1, 1, 0, 7, 0};
  // 8 minutes to midnight plus 7 after it, across a change of day, month and year.
  EXPECT_EQ(b.seconds() - a.seconds(), 15 * 60);
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(2024, 3, 1) - days_from_civil(2024, 2, 28), 2);  // leap year
  EXPECT_EQ(day_of_week(days_from_civil(2026, 12, 24)), 4);                  // a Thursday
  EXPECT_EQ(stamp_text(LocalTime{2024, 10, 4, 8, 2, 11}), "04 Oct 2024 08:02:11");
}

TEST(Days, CivilDatesAndDayNumbersAreInverses) {
  // Every day of four centuries around 1970, leap days and century years
  // among them.
  for (int64_t days = -146097 * 2; days < 146097 * 2; ++days) {
    const Date d = civil_from_days(days);
    // ASSERT ends the test at the first bad day; EXPECT would go on to report every later one.
    ASSERT_EQ(days_from_civil(d.year, d.month, d.day), days);
    ASSERT_GE(d.day, 1);
    ASSERT_LE(d.day, 31);
  }
  const Date leap = civil_from_days(days_from_civil(2000, 2, 29));
  EXPECT_EQ(leap.year, 2000);
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.day, 29);
  // Local seconds before 1970 fall on the day before.
  LocalTime t = local_time(-1);
  EXPECT_EQ(stamp_text(t), "31 Dec 1969 23:59:59");
  EXPECT_EQ(local_time(LocalTime{2026, 12, 31, 23, 59, 59}.seconds() + 1).year, 2027);
  EXPECT_EQ(date_text(days_from_civil(2026, 3, 4)), "2026-03-04");
  EXPECT_EQ(date_text(-1), "1969-12-31");
}

TEST(Months, NamesAndNumbers) {
  EXPECT_STREQ(month_abbr(1), "Jan");
  EXPECT_STREQ(month_abbr(12), "Dec");
  EXPECT_STREQ(month_abbr(0), "Jan");  // a text is always made
  EXPECT_STREQ(month_abbr(13), "Jan");
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(month_number(month_abbr(m)), m);
  EXPECT_EQ(month_number("jan"), 0);  // as logs write them, capital first
  EXPECT_EQ(month_number("Jun"), 6);
  EXPECT_EQ(month_number("Jux"), 0);
}

TEST(YearlessTime, PlacesTimesOnALeapYearsCircle) {
  // The extra parentheses keep the macro from splitting the braced values at their commas.
  EXPECT_EQ((YearlessTime{1, 1, 0, 0, 0}.in_year()), 0);
  // 31 days of January and 29 of February come before 1 March, which makes 60.
  EXPECT_EQ((YearlessTime{3, 1, 0, 0, 0}.in_year()), 60 * 86400);  // 29 February counts
  // The last second is one less than the circle's length, 366 * 86400, so results run from 0 to
  // kYearlessYear - 1.
  EXPECT_EQ((YearlessTime{12, 31, 23, 59, 59}.in_year()), kYearlessYear - 1);
  EXPECT_EQ((YearlessTime{10, 4, 8, 2, 11}.in(2024).seconds()),
            (LocalTime{2024, 10, 4, 8, 2, 11}.seconds()));
}

TEST(StampText, WritesWhatPrintfWould) {
  // The widths are minimums: year 7 gives "0007", -1 gives "-001", and 123456 keeps all six
  // digits.
  const int years[] = {-1, 0, 7, 999, 1970, 2026, 9999, 10000, 123456};
  const int parts[] = {-5, 0, 1, 9, 10, 59, 60, 99, 100, 1000};
  const int months[] = {0, 1, 2, 12, 13, -1};
  static const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int y : years)
    for (int m : months)
      for (int a : parts)
        for (int b : parts) {
          // Out-of-range values must be printed as they stand, not carried over. Here a is both
          // day and minute, b both hour and second, so two loops cover four fields.
          LocalTime t{y, m, a, b, a, b};
          char want[96];
          std::snprintf(want, sizeof want, "%02d %s %04d %02d:%02d:%02d", a,
                        kMonths[m >= 1 && m <= 12 ? m - 1 : 0], y, b, a, b);
          EXPECT_EQ(stamp_text(t), want);
        }
}

}  // namespace
}  // namespace ftn
