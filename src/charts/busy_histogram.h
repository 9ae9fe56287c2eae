// The busy histogram: how busy the mailer was over a window of hours, as a
// block chart 12 rows high and 48 characters wide with a column of totals
// on its left. Its lines start at the first column of the page.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "report/report_call.h"
#include "text/short_str.h"

namespace dodove {

// The digits of value with a "," before every group of three counted from
// the right, then blanks in front up to width. The sign is not a digit:
// -123456 gives -123,456.
ShortStr group_thousands(int64_t value, int width);

// The shape of the chart for an hour count.
struct BusyGeometry {
  int slots;           // H: slot boundaries carry the hour labels
  bool two_hours;      // every slot stands for two hours
  int slot_width;      // A: characters per slot; H x A is 48
  int tick;            // a tick every this many characters within a slot
  int window_minutes;  // the minutes the labels span: 60 x the rounded hour count
};

// Hour counts outside 1 to 48 are taken as the nearest of the two.
BusyGeometry busy_geometry(int32_t hour_count);

// The hour and the minute of a time stamp: the values of the two characters
// in front of its first colon and of the two behind it (leading digits
// only, 0 when there are none; both 0 without a colon).
struct StampClock {
  int32_t hour = 0;
  int32_t minute = 0;
};
StampClock stamp_clock(std::string_view stamp);
// The usual stamp, "DD Mon YYYY HH:MM:SS" (no colon before its fifteenth
// character, digits around that one): its clock, which stamp_clock and the
// pair of clock_of both read from it, taken in a few steps (true); false
// for any other.
bool usual_stamp_clock(const ShortStr& stamp, StampClock* c);

// The minute cells of one chart: minute m of the timeline is busy or idle.
// Line sessions are chained one after the other from the hour the first of
// them starts in; TCP/IP sessions are placed by the clock from the start
// hour. Positions outside the cells are dropped; nothing ever makes a busy
// cell idle again.
class MinuteCells {
 public:
  static constexpr int kCells = 1441;

  explicit MinuteCells(int32_t start_hour) : start_hour_(start_hour) {}

  void add_tcpip(StampClock start, StampClock end);
  void add_line(StampClock start, StampClock end);

  bool busy(int64_t minute) const {
    return minute >= 0 && minute < kCells && cells_[static_cast<size_t>(minute)] != 0;
  }
  // The position up to which the bins are formed: the furthest cell any
  // session made busy, whichever kind of session the file ends with.
  int64_t extent() const { return furthest_busy_; }

 private:
  void mark_busy(int64_t from, int64_t to);

  int32_t start_hour_;
  std::array<uint8_t, kCells> cells_{};
  // The chaining of line sessions, in minutes. 64-bit: a long file only
  // runs past the cells, it never wraps back into them.
  int64_t cursor_ = 0;
  int64_t start_offset_ = 0;
  int64_t end_offset_ = 0;
  int32_t prev_end_hour_ = 0;
  bool seen_line_ = false;
  int64_t furthest_busy_ = 0;
};

// The minute cells a half-column (0 to 95) of a window covers: the 96
// half-columns share the window's minutes evenly, and one narrower than a
// minute still takes a cell. Cell 0 belongs to none.
struct BinCells {
  int64_t first = 0;
  int64_t last = 0;
};
BinCells bin_cells(int half_column, int window_minutes);

constexpr int kBusyHalfColumns = 96;
// The bar of each half-column in rows (0 to 12): the busy share of its
// cells, bins formed while their first cell is within the extent.
using BarHeights = std::array<uint8_t, kBusyHalfColumns>;
BarHeights bar_heights(const MinuteCells& cells, int window_minutes);

// MakeBusyHistogram: reads the session data file whole, then appends the
// chart to the report file, creating that file when it does not exist.
int32_t make_busy_histogram(const ReportRequestValues& req, int32_t start_hour, int32_t hour_count);

}  // namespace dodove
