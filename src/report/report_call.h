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
  kResultNoData = 96,    // the data file could not be opened or read, or ended inside a record
};

// The decoded request of a report call.
struct ReportRequestValues {
  ShortStr data_path;
  ShortStr report_path;
  int32_t host_kind = 0;
  int32_t caption_variant = 0;
};

enum class OpenOrder { kReportFirst, kDataFirst };

// What opening the report file does when there is none yet: fail (every
// report but one), or make it (the busy histogram).
enum class MissingReport { kFail, kCreate };

// The two files of one report call. Each step returns 0 or the call's result
// code, having closed what the call holds open, so a report returns what a
// step gives it as soon as that is not 0. Reader is the data file's reader
// (TextFileReader, or LinesFileReader for the binary lines file).
template <typename Reader>
class ReportCall {
 public:
  explicit ReportCall(const ReportRequestValues& req, MissingReport missing = MissingReport::kFail)
      : req_(req), missing_(missing) {}

  // Both files; when the second cannot be opened the first is closed again.
  int32_t open(OpenOrder order) {
    if (order == OpenOrder::kReportFirst) {
      if (int32_t rc = open_report()) return rc;
      return open_data();
    }
    if (!data.open(req_.data_path)) return kResultNoData;
    if (int32_t rc = open_report()) {
      data.close();
      return rc;
    }
    return 0;
  }
  // The report file alone (0 or 48), for a report that writes before it
  // reads or reads the data file whole before it writes.
  int32_t open_report() {
    if (report.open_append(req_.report_path)) return 0;
    if (missing_ == MissingReport::kCreate && report.create(req_.report_path)) return 0;
    return kResultNoReport;
  }
  // The data file (again, for each pass over it): 0, or 96 once the report
  // file is closed with what it holds so far; also when a read of the pass
  // before failed.
  int32_t open_data() {
    data.close();
    if (!data.read_failed() && data.open(req_.data_path)) return 0;
    report.close();
    return kResultNoData;
  }
  // A data file that ended inside a record: both closed, the report keeping
  // the lines written so far; 96.
  int32_t cut_short() {
    data.close();
    report.close();
    return kResultNoData;
  }
  // Both closed; 21, 96 when a read of the data file failed, or 48 when a
  // write to the report file failed.
  int32_t finish() {
    data.close();
    // A report that could not be written in full, or from a data file that
    // could not be read to its end, is not a success.
    const bool written = report.close();
    if (data.read_failed()) return kResultNoData;
    return written ? kResultOk : kResultNoReport;
  }

  ReportFile report;
  Reader data;

 private:
  const ReportRequestValues& req_;
  MissingReport missing_;
};

// The calls over the text data files.
using ReportFiles = ReportCall<TextFileReader>;

}  // namespace dodove
