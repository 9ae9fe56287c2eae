// Day numbers, month names and the data files' time stamps.
#include "calendar.h"

#include <cstdio>

namespace ftn {

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Three letters in one number, compared at once.
constexpr uint32_t code3(const char* m) {
  return static_cast<uint32_t>(static_cast<unsigned char>(m[0])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(m[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(m[2]));
}

}  // namespace

// Counts years from March, so that a leap day comes last, in eras of 400 years or 146097 days.
// 1970-01-01 becomes year 1969, era 4, year 369 of it and day 306 of that year: 4 * 146097 +
// 135080 - 719468 = 0.
int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // (153 * mp + 2) / 5 is the number of days before month mp counted from March: 0, 31, 61, 92 and
  // so on.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Date civil_from_days(int64_t days) {
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days passed so far before dividing by 365; a plain division would drift
  // into the next year near an era's end.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  Date d;
  d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  d.year = static_cast<int>(yoe + era * 400 + (d.month <= 2));
  return d;
}

int day_of_week(int64_t days) {
  int64_t w = (days + 4) % 7;  // 1970-01-01 was a Thursday
  // % keeps the sign of a negative day: -5 gives -1, moved up to 6, a Saturday.
  return static_cast<int>(w < 0 ? w + 7 : w);
}

std::string date_text(int64_t days) {
  const Date d = civil_from_days(days);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

const char* month_abbr(int month) {
  return kMonths[month >= 1 && month <= 12 ? month - 1 : 0];
}

int month_number(const char* m) {
  // Reads exactly three bytes at m, so that many must be readable; letter case counts.
  const uint32_t c = code3(m);
  for (int i = 0; i < 12; ++i)
    if (c == code3(kMonths[i])) return i + 1;
  return 0;
}

LocalTime local_time(int64_t seconds) {
  // Rounds down before 1970 too: second -1 is day -1 with 86399 left over, 23:59:59 on 1969-12-31.
  int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  int64_t rest = seconds - days * 86400;
  const Date d = civil_from_days(days);
  LocalTime t;
  t.year = d.year;
  t.month = d.month;
  t.day = d.day;
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

int64_t YearlessTime::in_year() const {
  // Measured in 2000, a leap year, so that 29 February has a place of its own.
  return (days_from_civil(2000, month, day) - days_from_civil(2000, 1, 1)) * 86400 + hour * 3600 +
         minute * 60 + second;
}

void stamp_text(const LocalTime& t, std::string& out) {
  const char* month = month_abbr(t.month);
  // As unsigned, a negative field is large and goes the printf way.
  auto two = [](unsigned v) { return v < 100; };
  if (two(static_cast<unsigned>(t.day)) && two(static_cast<unsigned>(t.hour)) &&
      two(static_cast<unsigned>(t.minute)) && two(static_cast<unsigned>(t.second)) &&
      static_cast<unsigned>(t.year) < 10000) {
    // Each session writes two of these: digits by hand, not through printf.
    char b[20] = {0, 0,   ' ', month[0], month[1], month[2], ' ', 0,   0, 0,
                  0, ' ', 0,   0,        ':',      0,        0,   ':', 0, 0};
    auto put = [&b](int at, int v, int digits) {
      // Fills from the last digit back, so small values get leading zeros.
      for (int i = digits - 1; i >= 0; --i, v /= 10) b[at + i] = static_cast<char>('0' + v % 10);
    };
    put(0, t.day, 2);
    put(7, t.year, 4);
    put(12, t.hour, 2);
    put(15, t.minute, 2);
    put(18, t.second, 2);
    out.assign(b, sizeof b);
    return;
  }
  char buf[32];
  // Takes over when a field needs a sign or more digits than the fixed form has room for.
  std::snprintf(buf, sizeof buf, "%02d %s %04d %02d:%02d:%02d", t.day, month, t.year, t.hour,
                t.minute, t.second);
  out = buf;
}

}  // namespace ftn
