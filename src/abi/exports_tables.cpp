// The session table exports.
#include "abi/convert.h"
#include "host/module_state.h"
#include "tables/detail_table.h"

using dodove::abi::decode;
using dodove::abi::on;

extern "C" {

DODOVE_API int32_t DODOVE_CALL MakeDetailTable(const ReportRequest* request,
                                               const DetailTableOptions* o) {
  dodove::DetailOptions opt;
  opt.address = on(o->AddressColumn);
  opt.send = on(o->SendColumn);
  opt.receive = on(o->ReceiveColumn);
  opt.all = on(o->AllColumn);
  opt.cps = on(o->CpsColumn);
  opt.dce = on(o->DceColumn);
  opt.in = on(o->InColumn);
  opt.on_line = on(o->OnLineColumn);
  opt.out = on(o->OutColumn);
  opt.status = on(o->StatusColumn);
  opt.bbs_rows = on(o->BbsRows);
  return dodove::make_detail_table(decode(*request), opt, dodove::module_state().frames);
}

}  // extern "C"
