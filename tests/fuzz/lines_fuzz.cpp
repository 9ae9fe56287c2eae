// The binary lines file: a file that ends inside a record may be refused.
#include "fuzz_support.h"
#include "host/frame_chars.h"
#include "tables/lines_table.h"

namespace {

using dodove::ReportRequestValues;

constexpr fuzz::CoreRun kRuns[] = {
    {[](const ReportRequestValues& req) { return dodove::make_lines_table(req, fuzz::frames()); },
     true},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run_on_data_file(fuzz::as_text(data, size), kRuns);
  return 0;
}
