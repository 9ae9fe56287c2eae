/*
 * Opens a call's data and report files in the requested order, turns a failure into a result code
 * with neither file left open, and closes both at the end.
 */
#include "report/report_call.h"

namespace dodove {

int32_t ReportFiles::open(const ReportRequestValues& req, OpenOrder order) {
  if (order == OpenOrder::kReportFirst) {
    if (int32_t rc = open_report(req)) return rc;
    return open_data(req);
  } else {
    if (!data.open(req.data_path)) return kResultNoData;
    if (!report.open_append(req.report_path)) {
      data.close();
      return kResultNoReport;
    }
  }
  return 0;
}

int32_t ReportFiles::open_report(const ReportRequestValues& req) {
  return report.open_append(req.report_path) ? 0 : kResultNoReport;
}

// Closes the report itself on failure, so open() can pass the code straight on.
int32_t ReportFiles::open_data(const ReportRequestValues& req) {
  data.close();
  if (data.open(req.data_path)) return 0;
  report.close();
  return kResultNoData;
}

int32_t ReportFiles::finish() {
  data.close();
  // A report that could not be written in full is not a success.
  return report.close() ? kResultOk : kResultNoReport;
}

}  // namespace dodove
