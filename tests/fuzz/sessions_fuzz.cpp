// The session data file, as any program or user may leave it, through every
// report that reads it.
#include "charts/busy_histogram.h"
#include "fuzz_support.h"
#include "host/frame_chars.h"
#include "summary/summary_table.h"
#include "tables/detail_table.h"

namespace {

using dodove::ReportRequestValues;

// No template file: the sections get their caption boxes.
dodove::Captions& no_captions() {
  static dodove::Captions c;
  return c;
}

// A new report of session data files joins here.
constexpr fuzz::CoreRun kRuns[] = {
    {[](const ReportRequestValues& req) {
      ReportRequestValues r = req;
      r.host_kind = 8197;  // every column, the legend with its T line
      return dodove::make_detail_table(r, {}, fuzz::frames());
    }},
    {[](const ReportRequestValues& req) {
      return dodove::make_detail_table(req, fuzz::bare_detail(), fuzz::frames());
    }},
    {[](const ReportRequestValues& req) { return dodove::make_busy_histogram(req, 0, 24); }},
    {[](const ReportRequestValues& req) { return dodove::make_busy_histogram(req, 23, 4); }},
    {[](const ReportRequestValues& req) {
      // Every row, column and section, a whole day, the speed line against 33600.
      dodove::SummaryOptions o;
      o.from_hour = o.to_hour = dodove::ShortStr("00");
      o.line_speed = dodove::ShortStr("33600");
      o.bar_spacing = true;
      return dodove::make_summary_table(req, o, fuzz::frames(), no_captions(),
                                        dodove::SummaryVariant::kFull);
    }},
    {[](const ReportRequestValues& req) {
      dodove::SummaryOptions o;
      o.from_hour = dodove::ShortStr("08");
      o.to_hour = dodove::ShortStr("20");
      return dodove::make_summary_table(req, o, fuzz::frames(), no_captions(),
                                        dodove::SummaryVariant::kI);
    }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run_on_data_file(fuzz::as_text(data, size), kRuns);
  return 0;
}
