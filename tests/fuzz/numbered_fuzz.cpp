// The numbered session data file, through every report that reads it.
#include "fuzz_support.h"
#include "host/frame_chars.h"
#include "tables/detail_table.h"

namespace {

using dodove::ReportRequestValues;

const dodove::FrameSet& frames() {
  static const dodove::FrameSet f = dodove::default_frames();
  return f;
}

dodove::DetailOptions bare() {
  dodove::DetailOptions o;
  o.address = o.send = o.receive = o.all = o.cps = o.dce = false;
  o.in = o.on_line = o.out = o.status = o.bbs_rows = false;
  return o;
}

constexpr fuzz::CoreRun kRuns[] = {
    {[](const ReportRequestValues& req) {
      ReportRequestValues r = req;
      r.host_kind = 8197;
      return dodove::make_detail_table_m(r, {}, frames());
    }},
    {[](const ReportRequestValues& req) {
      return dodove::make_detail_table_m(req, bare(), frames());
    }},
    {[](const ReportRequestValues& req) {
      ReportRequestValues r = req;
      r.host_kind = 8197;
      return dodove::make_detail_table_i(r, {}, frames());
    }},
    {[](const ReportRequestValues& req) {
      return dodove::make_detail_table_i(req, bare(), frames());
    }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run_on_data_file(fuzz::as_text(data, size), kRuns);
  return 0;
}
