#include "tables/report_call.h"

namespace dodove {

int32_t ReportFiles::open(const ReportRequestValues& req, OpenOrder order) {
  if (order == OpenOrder::kReportFirst) {
    if (!report.open_append(req.report_path)) return kResultNoReport;
    if (!data.open(req.data_path)) {
      report.close();
      return kResultNoData;
    }
  } else {
    if (!data.open(req.data_path)) return kResultNoData;
    if (!report.open_append(req.report_path)) {
      data.close();
      return kResultNoReport;
    }
  }
  return 0;
}

int32_t ReportFiles::finish() {
  data.close();
  // A report that could not be written in full is not a success.
  return report.close() ? kResultOk : kResultNoReport;
}

}  // namespace dodove
