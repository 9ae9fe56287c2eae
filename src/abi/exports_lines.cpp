// The lines and transfer table exports.
#include "abi/convert.h"
#include "abi/module_state.h"
#include "tables/lines_table.h"
#include "tables/transfer_table.h"

using dodove::abi::decode;
using dodove::abi::on;

extern "C" {

// Both pointers must refer to valid records, as they are read straight away. The switches become
// the core's options, and the core's result code is returned unchanged.
DODOVE_API int32_t DODOVE_CALL MakeTransferTable(const ReportRequest* request,
                                                 const TransferTableOptions* o) {
  dodove::TransferOptions opt;
  opt.address = on(o->AddressColumn);
  opt.netmail = on(o->NetmailGroup);
  opt.echomail = on(o->EchomailGroup);
  opt.files = on(o->FilesGroup);
  opt.table = on(o->Table);
  return dodove::make_transfer_table(decode(*request), opt, dodove::abi::module_state().frames);
}

// The frame characters come from the shared module state, as the last set_up_library call left
// them.
DODOVE_API int32_t DODOVE_CALL MakeLinesTable(const ReportRequest* request) {
  return dodove::make_lines_table(decode(*request), dodove::abi::module_state().frames);
}

}  // extern "C"
