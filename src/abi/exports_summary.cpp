// The summary table exports.
#include <algorithm>

#include "abi/convert.h"
#include "abi/module_state.h"
#include "abi/template_guard.h"
#include "summary/summary_table.h"

using dodove::abi::decode;
using dodove::abi::ending_on_template_error;
using dodove::abi::on;

namespace {

// The hour fields hold at most two characters; a longer length byte is
// not trusted past them.
dodove::ShortStr decode_hour(const HourStr& h) {
  // With a two-character field, a length byte of 5 gives two characters and one of 1 gives one, so
  // the view never runs into the next field of the record.
  return dodove::ShortStr(std::string_view(h.text, std::min<size_t>(h.len, sizeof h.text)));
}

// Does the work of both summary exports, which differ only in v. The options record is not const
// because one switch is written back to it after the call.
int32_t make_summary(const ReportRequest* request, SummaryOptions* o, dodove::SummaryVariant v) {
  dodove::SummaryOptions opt;
  opt.total_row = on(o->TotalRow);
  opt.bbs_row = on(o->BbsRow);
  opt.incoming_row = on(o->IncomingRow);
  opt.outgoing_row = on(o->OutgoingRow);
  opt.aborted_row = on(o->AbortedRow);
  opt.send = on(o->SendColumn);
  opt.receive = on(o->ReceiveColumn);
  opt.all = on(o->AllColumn);
  opt.cps = on(o->CpsColumn);
  opt.on_line = on(o->OnLineColumn);
  opt.time_histogram = on(o->TimeHistogram);
  opt.session_histogram = on(o->SessionHistogram);
  opt.speed_line = on(o->SpeedLine);
  opt.session_share = on(o->SessionShareColumn);
  opt.time_share = on(o->TimeShareColumn);
  opt.bar_spacing = on(o->BarSpacing);
  opt.from_hour = decode_hour(o->FromHour);
  opt.to_hour = decode_hour(o->ToHour);
  opt.line_speed = decode(o->LineSpeed);
  opt.period_hours = decode(o->PeriodHours);
  // Held by reference so that the core works on the shared state itself: a caption block loaded
  // during the call stays in m.captions for later callers.
  dodove::abi::ModuleState& m = dodove::abi::module_state();
  // The result is kept in rc rather than returned at once, because the write-back below depends on
  // what the core did to opt.speed_line.
  const int32_t rc = dodove::make_summary_table(decode(*request), opt, m.frames, m.captions, v);
  // The caller's record keeps the switch the call cleared, whatever it returns.
  if (!opt.speed_line) o->SpeedLine = 0;
  return rc;
}

}  // namespace

extern "C" {

DODOVE_API int32_t DODOVE_CALL MakeSummaryTable(const ReportRequest* request,
                                                SummaryOptions* options) {
  // The guard hands the result code through unchanged. On a template error the process ends inside
  // it, so neither the write-back to the options nor a return to the host takes place.
  return ending_on_template_error(
      [&] { return make_summary(request, options, dodove::SummaryVariant::kFull); });
}

DODOVE_API int32_t DODOVE_CALL MakeSummaryTableI(const ReportRequest* request,
                                                 SummaryOptions* options) {
  // Same path and same guard as MakeSummaryTable; only the variant passed to the core is
  // different.
  return ending_on_template_error(
      [&] { return make_summary(request, options, dodove::SummaryVariant::kI); });
}

}  // extern "C"
