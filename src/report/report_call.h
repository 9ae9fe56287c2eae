// What every report call shares: its two files, opened in the order the
// report names, and the result code it returns.
#pragma once

#include <cstdint>

#include "text/report_file.h"
#include "text/short_str.h"
#include "text/text_reader.h"

namespace dodove {

enum Result : int32_t {
  kResultOk = 21,        // the table was written
  kResultNoReport = 48,  // the report file could not be opened or written
  kResultNoData = 96,    // the data file could not be opened
};

// The decoded request of a report call.
struct ReportRequestValues {
  ShortStr data_path;
  ShortStr report_path;
  int32_t host_kind = 0;
  int32_t caption_variant = 0;
};

enum class OpenOrder { kReportFirst, kDataFirst };

class ReportFiles {
 public:
  // Opens both files; on failure the one opened first is closed again and
  // the result code is returned, else 0.
  int32_t open(const ReportRequestValues& req, OpenOrder order);
  // For a table that writes its head before it reads: the report file
  // alone (0 or 48), then the data file, again for each pass (0, or 96 once
  // the report file is closed with what it holds so far).
  int32_t open_report(const ReportRequestValues& req);
  int32_t open_data(const ReportRequestValues& req);
  // Closes both; 21, or 48 when a write to the report file failed.
  int32_t finish();

  ReportFile report;
  TextFileReader data;
};

}  // namespace dodove
