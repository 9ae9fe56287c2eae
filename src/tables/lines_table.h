// The lines table: one row per record of the binary lines data file.
#pragma once

#include <cstdint>

#include "host/frame_chars.h"
#include "report/lines_file.h"
#include "report/report_call.h"

namespace dodove {

int32_t make_lines_table(const ReportRequestValues& req, const FrameSet& frames);

// The four cells of a row, each exactly as wide as its column.
ShortStr line_number_cell(uint16_t number);
ShortStr line_name_cell(const ShortStr& name);
ShortStr line_time_cell(const LineRecord& r);
ShortStr line_date_cell(const LineRecord& r);

}  // namespace dodove
