#include "tables/lines_table.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "report/cells.h"
#include "report/frame.h"
#include "text/format.h"

namespace dodove {

namespace {

enum class LineCell { kNumber, kName, kTime, kDate };
using LinesColumn = TableColumn<LineCell>;

constexpr std::array<LinesColumn, 4> kColumns = {{
    {{" # ", 3}, nullptr, LineCell::kNumber},
    {{"             Line name             ", 35}, nullptr, LineCell::kName},
    {{" Time ", 6}, nullptr, LineCell::kTime},
    {{"            Date              ", 30}, nullptr, LineCell::kDate},
}};

// The separator is made with one pass more than the widths add up to.
constexpr FrameLayout kLayout{.separator_passes = 75, .bottom_corner_last = true};

constexpr std::string_view kMonths[] = {"-Jan-", "-Feb-", "-Mar-", "-Apr-", "-May-", "-Jun-",
                                        "-Jul-", "-Aug-", "-Sep-", "-Oct-", "-Nov-", "-Dec-"};
// A month field the host left out of range still gives a date of the usual shape.
constexpr std::string_view kNoMonth = "-\?\?\?-";

void append_hour(ShortStr& s, uint16_t hour) {
  if (hour < 10) s.push('0');
  append_int(s, hour, 0);
}

void append_date(ShortStr& s, const LineStamp& d) {
  append_int(s, d.day, 0);
  s.append(d.month >= 1 && d.month <= 12 ? kMonths[d.month - 1] : kNoMonth);
  append_int(s, d.year, 0);
}

}  // namespace

ShortStr line_number_cell(uint16_t number) {
  ShortStr s(" ");
  append_field(s, IntText(number).view(), 2, Align::kLeft, Overflow::kCut);  // 123 shows as " 12"
  return s;
}

ShortStr line_name_cell(const ShortStr& name) {
  ShortStr s(" ");
  append_field(s, name, 34, Align::kLeft, Overflow::kCut);
  return s;
}

namespace {

// The texts of the Time and Date cells, before they are fitted to them.
ShortStr hours_text(const LineRecord& r) {
  ShortStr hours;
  if (r.hours_flag) {
    hours.assign("...");
  } else {
    append_hour(hours, r.from.hour);
    hours.push('-');
    append_hour(hours, r.to.hour);
  }
  return hours;
}

ShortStr dates_text(const LineRecord& r) {
  ShortStr dates;
  append_date(dates, r.from);
  dates.append(" - ");
  append_date(dates, r.to);
  return dates;
}

// The four cells put into a laid row at `at`; each is cut to its column,
// so each fits.
bool put_line_cell(char* at, LineCell cell, const LineRecord& r) {
  switch (cell) {
    case LineCell::kNumber:
      put_cut(at + 1, IntText(r.number).view(), 2);
      break;
    case LineCell::kName:
      put_cut(at + 1, r.name, 34);
      break;
    case LineCell::kTime: {
      const ShortStr hours = hours_text(r);
      const int n = std::min(hours.size(), 6);
      put_cut(at + 6 - n, hours, n);
      break;
    }
    case LineCell::kDate:
      put_cut(at + 1, dates_text(r), 29);
      break;
  }
  return true;
}

}  // namespace

ShortStr line_time_cell(const LineRecord& r) {
  ShortStr s;
  append_field(s, hours_text(r), 6, Align::kRight, Overflow::kCut);
  return s;
}

ShortStr line_date_cell(const LineRecord& r) {
  ShortStr s(" ");
  append_field(s, dates_text(r), 29, Align::kLeft, Overflow::kCut);
  return s;
}

int32_t make_lines_table(const ReportRequestValues& req, const FrameSet& frames) {
  ReportCall<LinesFileReader> call(req);
  if (int32_t rc = call.open_report()) return rc;
  const ShownColumns shown(kColumns, NoSwitches{});
  const TableFrame frame(frames, shown.columns(), kLayout);
  frame.write_head(call.report);

  // The data file is opened only once the header stands: a missing file
  // leaves the header in the report.
  if (int32_t rc = call.open_data()) return rc;
  const RowTemplate laid(frame, shown.columns());
  LineRecord r;
  ShortStr row;
  for (;;) {
    LinesFileReader::Next got = call.data.next(r);
    if (got == LinesFileReader::Next::kEnd) break;
    // The rows so far stay; the table is left without its bottom border.
    if (got == LinesFileReader::Next::kCut) return call.cut_short();
    auto put = [&r](char* at, const LinesColumn& c) { return put_line_cell(at, c.cell, r); };
    if (laid.put_row(call.report, shown.entries(), put)) continue;
    frame.write_row(call.report, row, shown.entries(), [&r](ShortStr& line, const LinesColumn& c) {
      switch (c.cell) {
        case LineCell::kNumber:
          line.append(line_number_cell(r.number));
          break;
        case LineCell::kName:
          line.append(line_name_cell(r.name));
          break;
        case LineCell::kTime:
          line.append(line_time_cell(r));
          break;
        case LineCell::kDate:
          line.append(line_date_cell(r));
          break;
      }
    });
  }
  call.report.write_centred(frame.bottom());
  return call.finish();
}

}  // namespace dodove
