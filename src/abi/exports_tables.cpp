// The session and link table exports.
#include "abi/convert.h"
#include "abi/module_state.h"
#include "tables/detail_table.h"
#include "tables/link_table.h"

using dodove::abi::decode;
using dodove::abi::on;

namespace {

// Shared by the three detail table exports, so they read the record in the same way. A switch
// added to DetailTableOptions must be copied here to reach the core through any of them.
dodove::DetailOptions detail_options(const DetailTableOptions& o) {
  dodove::DetailOptions opt;
  opt.address = on(o.AddressColumn);
  opt.send = on(o.SendColumn);
  opt.receive = on(o.ReceiveColumn);
  opt.all = on(o.AllColumn);
  opt.cps = on(o.CpsColumn);
  opt.dce = on(o.DceColumn);
  opt.in = on(o.InColumn);
  opt.on_line = on(o.OnLineColumn);
  opt.out = on(o.OutColumn);
  opt.status = on(o.StatusColumn);
  opt.bbs_rows = on(o.BbsRows);
  return opt;
}

}  // namespace

extern "C" {

DODOVE_API int32_t DODOVE_CALL MakeDetailTable(const ReportRequest* request,
                                               const DetailTableOptions* o) {
  // The request is decoded into the core's own values for this call, and the caller's records are
  // only read. The frame set comes from the module state, so the look of the table follows the
  // last ExtDLLNfo call.
  return dodove::make_detail_table(decode(*request), detail_options(*o),
                                   dodove::abi::module_state().frames);
}

DODOVE_API int32_t DODOVE_CALL MakeDetailTableM(const ReportRequest* request,
                                                const DetailTableOptions* o) {
  // Takes the same record and the same switches as MakeDetailTable; the core function called is
  // the only difference.
  return dodove::make_detail_table_m(decode(*request), detail_options(*o),
                                     dodove::abi::module_state().frames);
}

DODOVE_API int32_t DODOVE_CALL MakeDetailTableI(const ReportRequest* request,
                                                const DetailTableOptions* o) {
  // Again only the core function differs, so a change to the switches belongs in detail_options
  // and not here.
  return dodove::make_detail_table_i(decode(*request), detail_options(*o),
                                     dodove::abi::module_state().frames);
}

DODOVE_API int32_t DODOVE_CALL MakeLinkTable(const ReportRequest* request,
                                             const LinkTableOptions* o) {
  // This table has a record of its own, so its switches are copied here rather than through
  // detail_options, even where the column names agree. Note that share is filled from
  // TimeShareColumn.
  dodove::LinkOptions opt;
  opt.address = on(o->AddressColumn);
  opt.sessions = on(o->SessionsColumn);
  opt.send = on(o->SendColumn);
  opt.receive = on(o->ReceiveColumn);
  opt.all = on(o->AllColumn);
  opt.on_line = on(o->OnLineColumn);
  opt.share = on(o->TimeShareColumn);
  opt.mailer = on(o->MailerColumn);
  return dodove::make_link_table(decode(*request), opt, dodove::abi::module_state().frames);
}

DODOVE_API int32_t DODOVE_CALL MakeExtendedTable(const ReportRequest* request,
                                                 const ExtendedTableOptions* o) {
  // Only these three columns can be switched by the host; the record offers no say over the
  // others.
  dodove::ExtendedOptions opt;
  opt.sysop = on(o->SysopColumn);
  opt.second_aka = on(o->SecondAkaColumn);
  opt.station = on(o->StationColumn);
  return dodove::make_extended_table(decode(*request), opt, dodove::abi::module_state().frames);
}

}  // extern "C"
