// Dates and times as FTN mailers log them and the data files hold them:
// local date-times without a zone, days counted from 1970, the English
// month names, and the year-less stamps of log lines.
#pragma once

#include <cstdint>
#include <string>

namespace ftn {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, int m, int d);

struct Date {
  int year = 1970, month = 1, day = 1;
};
// The date of a day number; the inverse of days_from_civil.
Date civil_from_days(int64_t days);

// 0 is Sunday.
int day_of_week(int64_t days);

// "YYYY-MM-DD" of a day number.
std::string date_text(int64_t days);

// "Jan" to "Dec" for months 1 to 12; January's for any other number, so a
// text built from it is always defined.
const char* month_abbr(int month);
// 1 to 12 for the three letters of an English month name at m (as logs
// write them, "Jan"), 0 for anything else.
int month_number(const char* m);

// A local date-time as a log has it (no zone); seconds() counts on one
// scale so that durations over midnight and over a year's end come out
// right.
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int64_t seconds() const {
    return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  }
  int64_t days() const { return days_from_civil(year, month, day); }
};

// A local date-time from local seconds since 1970.
LocalTime local_time(int64_t seconds);

// The date and time of a log line that gives no year.
struct YearlessTime {
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Its place in seconds on a circle of one (leap) year, which is how
  // year-less times compare.
  int64_t in_year() const;
  LocalTime in(int year) const { return {year, month, day, hour, minute, second}; }
};

// Seconds in a year as year-less times count them: a leap year.
constexpr int64_t kYearlessYear = 366 * 86400;

// "DD Mon YYYY HH:MM:SS", the form of the data files' time stamps.
void stamp_text(const LocalTime& t, std::string& out);
inline std::string stamp_text(const LocalTime& t) {
  std::string s;
  stamp_text(t, s);
  return s;
}

}  // namespace ftn
