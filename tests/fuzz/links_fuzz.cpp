// The link data file, through every report that reads it.
#include "charts/link_histogram.h"
#include "fuzz_support.h"
#include "host/frame_chars.h"
#include "tables/link_table.h"

namespace {

using dodove::ReportRequestValues;

// No entry sets may_refuse_data, so a no-data result fails the run: whatever the bytes, each call
// must succeed and leave a report ending in CR LF.
constexpr fuzz::CoreRun kRuns[] = {
    {[](const ReportRequestValues& req) {
      return dodove::make_link_table(req, {}, fuzz::frames());
    }},
    {[](const ReportRequestValues& req) {
      return dodove::make_extended_table(req, {}, fuzz::frames());
    }},
    {[](const ReportRequestValues& req) {
      // The histogram runs twice on the same bytes, here with three switches set and below with
      // the default options.
      return dodove::make_link_histogram(req, {true, true, true}, fuzz::frames());
    }},
    {[](const ReportRequestValues& req) {
      return dodove::make_link_histogram(req, {}, fuzz::frames());
    }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run_on_data_file(fuzz::as_text(data, size), kRuns);
  return 0;
}
