// The transfer table: netmail, echomail and file traffic per link, under a
// two-level header, from the transfer data file.
#pragma once

#include <cstdint>

#include "host/frame_chars.h"
#include "report/report_call.h"

namespace dodove {

struct TransferOptions {
  bool address = true;
  bool netmail = true;
  bool echomail = true;
  bool files = true;  // Files & TICs
  bool table = true;  // off: nothing but an empty line, and no data file is read
};

int32_t make_transfer_table(const ReportRequestValues& req, const TransferOptions& opt,
                            const FrameSet& frames);

}  // namespace dodove
