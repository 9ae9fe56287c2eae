// The numbered session data file, through every report that reads it.
#include "fuzz_support.h"
#include "host/frame_chars.h"
#include "tables/detail_table.h"

namespace {

using dodove::ReportRequestValues;

constexpr fuzz::CoreRun kRuns[] = {
    {[](const ReportRequestValues& req) {
      // The request is const and shared by all four runs, so host_kind is set on a copy. The bare
      // runs then still see the value the request started with.
      ReportRequestValues r = req;
      r.host_kind = 8197;
      return dodove::make_detail_table_m(r, {}, fuzz::frames());
    }},
    {[](const ReportRequestValues& req) {
      return dodove::make_detail_table_m(req, fuzz::bare_detail(), fuzz::frames());
    }},
    {[](const ReportRequestValues& req) {
      // Copied again for the same reason: each lambda captures nothing, as CoreRun holds a plain
      // function pointer, so no changed request can carry over from the first run.
      ReportRequestValues r = req;
      r.host_kind = 8197;
      return dodove::make_detail_table_i(r, {}, fuzz::frames());
    }},
    {[](const ReportRequestValues& req) {
      return dodove::make_detail_table_i(req, fuzz::bare_detail(), fuzz::frames());
    }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run_on_data_file(fuzz::as_text(data, size), kRuns);
  return 0;
}
