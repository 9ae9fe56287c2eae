#include "charts/lines_table.h"

#include <array>
#include <string_view>

#include "report/frame.h"
#include "text/format.h"

namespace dodove {

namespace {

constexpr std::array<Column, 4> kColumns = {{
    {" # ", 3},
    {"             Line name             ", 35},
    {" Time ", 6},
    {"            Date              ", 30},
}};

// The separator is made with one pass more than the widths add up to.
constexpr FrameLayout kLayout{.separator_passes = 75, .bottom_corner_last = true};

constexpr std::string_view kMonths[] = {"-Jan-", "-Feb-", "-Mar-", "-Apr-", "-May-", "-Jun-",
                                        "-Jul-", "-Aug-", "-Sep-", "-Oct-", "-Nov-", "-Dec-"};
// A month field the host left out of range still gives a date of the usual shape.
constexpr std::string_view kNoMonth = "-\?\?\?-";

void append_hour(ShortStr& s, uint16_t hour) {
  if (hour < 10) s.push('0');
  s.append(format_int(hour, 0));
}

void append_date(ShortStr& s, const LineStamp& d) {
  s.append(format_int(d.day, 0));
  s.append(d.month >= 1 && d.month <= 12 ? kMonths[d.month - 1] : kNoMonth);
  s.append(format_int(d.year, 0));
}

}  // namespace

ShortStr line_number_cell(uint16_t number) {
  ShortStr s(" ");
  s.append(format_int(number, 0));
  return s.fit(3);  // 123 shows as " 12"
}

ShortStr line_name_cell(const ShortStr& name) {
  ShortStr s(" ");
  s.append(name);
  return s.fit(35);
}

ShortStr line_time_cell(const LineRecord& r) {
  ShortStr s;
  if (r.hours_flag) {
    s.assign("...");
  } else {
    append_hour(s, r.from.hour);
    s.push('-');
    append_hour(s, r.to.hour);
  }
  s.pad_left(6);
  s.truncate(6);
  return s;
}

ShortStr line_date_cell(const LineRecord& r) {
  ShortStr s(" ");
  append_date(s, r.from);
  s.append(" - ");
  append_date(s, r.to);
  return s.fit(30);
}

int32_t make_lines_table(const ReportRequestValues& req, const FrameSet& frames) {
  ReportCall<LinesFileReader> call(req);
  if (int32_t rc = call.open_report()) return rc;
  const TableFrame frame(frames, kColumns, kLayout);
  frame.write_head(call.report);

  // The data file is opened only once the header stands: a missing file
  // leaves the header in the report.
  if (int32_t rc = call.open_data()) return rc;
  LineRecord r;
  ShortStr row;
  for (;;) {
    LinesFileReader::Next got = call.data.next(r);
    if (got == LinesFileReader::Next::kEnd) break;
    // The rows so far stay; the table is left without its bottom border.
    if (got == LinesFileReader::Next::kCut) return call.cut_short();
    frame.start_row(row);
    frame.add_cell(row, line_number_cell(r.number));
    frame.add_cell(row, line_name_cell(r.name));
    frame.add_cell(row, line_time_cell(r));
    frame.add_cell(row, line_date_cell(r));
    frame.close_row(row);
    call.report.write_centred(row);
  }
  call.report.write_centred(frame.bottom());
  return call.finish();
}

}  // namespace dodove
