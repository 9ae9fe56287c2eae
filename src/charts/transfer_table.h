// The transfer table: netmail, echomail and file traffic per link, under a
// two-level header, from the transfer data file.
#pragma once

#include <cstdint>

#include "host/frame_chars.h"
#include "tables/report_call.h"
#include "text/text_reader.h"

namespace dodove {

struct TransferOptions {
  bool address = true;
  bool netmail = true;
  bool echomail = true;
  bool files = true;  // Files & TICs
  bool table = true;  // off: nothing but an empty line, and no data file is read
};

// The seventeen lines of one link.
struct TransferRecord {
  ShortStr address;
  int32_t netmail_received = 0, netmail_sent = 0;
  int32_t echomail_received = 0, echomail_sent = 0;
  int32_t files_received[2] = {0, 0}, files_sent[2] = {0, 0};
  int32_t netmail_count[2] = {0, 0}, echomail_count[2] = {0, 0};
  int32_t files_count[4] = {0, 0, 0, 0};
};

void read_transfer(TextFileReader& in, TransferRecord& r);

int32_t make_transfer_table(const ReportRequestValues& req, const TransferOptions& opt,
                            const FrameSet& frames);

}  // namespace dodove
