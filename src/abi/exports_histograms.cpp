// The chart exports: the busy histogram and the link histogram.
#include "abi/convert.h"
#include "abi/module_state.h"
#include "charts/busy_histogram.h"
#include "charts/link_histogram.h"

using dodove::abi::decode;
using dodove::abi::on;

extern "C" {

DODOVE_API int32_t DODOVE_CALL MakeLinkHistogram(const ReportRequest* request,
                                                 const LinkHistogramOptions* o) {
  // The switch bytes become plain bools here, so the chart code need not know that any nonzero
  // byte means on.
  dodove::LinkHistogramSwitches opt;
  opt.spacer_lines = on(o->SpacerLines);
  opt.skip_empty = on(o->SkipEmpty);
  opt.fill_bars = on(o->FillBars);
  return dodove::make_link_histogram(decode(*request), opt, dodove::abi::module_state().frames);
}

DODOVE_API int32_t DODOVE_CALL MakeBusyHistogram(const ReportRequest* request,
                                                 const BusyOptions* o) {
  // Start hour and hour count are numbers and so bypass on(). Unlike the link histogram, this
  // chart is handed no frame set from the module state.
  return dodove::make_busy_histogram(decode(*request), o->StartHour, o->HourCount);
}

}  // extern "C"
