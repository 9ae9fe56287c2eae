// The time of a log's lines, whose stamps give no year: the year is set
// for the first line, and a line whose month is smaller than the one
// before it starts the next year.
#pragma once

#include <cstdint>

#include "calendar.h"

namespace ingest {

class LogClock {
 public:
  void set_year(int year) {
    year_ = year;
    known_ = false;
  }
  // The year and month of the last dated line; resume() carries them over
  // to a later run that starts reading after that line.
  int year() const { return year_; }
  int month() const { return last_month_; }
  void resume(int year, int month) {
    set_year(year);
    last_month_ = month;
  }
  // The last line's time stands for a line with the same stamp.
  bool known() const { return known_; }

  // The time of a line whose stamp differs from the one before.
  void set(const ftn::YearlessTime& s) {
    if (last_month_ != 0 && s.month < last_month_) ++year_;
    last_month_ = s.month;
    ftn::LocalTime t = s.in(year_);
    // The day number changes once a day.
    if (t.day != time_.day || t.month != time_.month || t.year != time_.year)
      day_number_ = t.days();
    time_ = t;
    seconds_ = day_number_ * 86400 + s.hour * 3600 + s.minute * 60 + s.second;
    known_ = true;
  }

  const ftn::LocalTime& time() const { return time_; }
  // On one scale: local seconds since 1970; INT64_MIN before the first line.
  int64_t seconds() const { return seconds_; }

 private:
  int year_ = 1970, last_month_ = 0;
  ftn::LocalTime time_;
  int64_t seconds_ = INT64_MIN, day_number_ = 0;
  bool known_ = false;
};

}  // namespace ingest
