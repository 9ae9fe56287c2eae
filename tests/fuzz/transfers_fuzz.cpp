// The transfer data file.
#include "fuzz_support.h"
#include "host/frame_chars.h"
#include "tables/transfer_table.h"

namespace {

using dodove::ReportRequestValues;

// Both runs get the same input bytes through run_on_data_file, the first with the table's default
// options.
constexpr fuzz::CoreRun kRuns[] = {
    {[](const ReportRequestValues& req) {
      return dodove::make_transfer_table(req, {}, fuzz::frames());
    }},
    {[](const ReportRequestValues& req) {
      dodove::TransferOptions o;
      // The second run turns netmail and files off, so the same bytes also meet the table without
      // them.
      o.netmail = o.files = false;
      return dodove::make_transfer_table(req, o, fuzz::frames());
    }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run_on_data_file(fuzz::as_text(data, size), kRuns);
  return 0;
}
