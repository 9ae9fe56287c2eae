// The detail tables: one row per session of a session data file, and the
// two numbered variants over the numbered session data file.
#pragma once

#include <cstdint>

#include "host/frame_chars.h"
#include "report/report_call.h"

namespace dodove {

struct DetailOptions {
  bool address = true;
  bool send = true;
  bool receive = true;
  bool all = true;
  bool cps = true;
  bool dce = true;  // not read by the I variant, which has no DCE column
  bool in = true;
  bool on_line = true;
  bool out = true;
  bool status = true;    // the status column and the legend
  bool bbs_rows = true;  // write the rows of BBS calls
};

int32_t make_detail_table(const ReportRequestValues& req, const DetailOptions& opt,
                          const FrameSet& frames);
// With the line number column, always shown, and bare In and Out times.
int32_t make_detail_table_m(const ReportRequestValues& req, const DetailOptions& opt,
                            const FrameSet& frames);
// Numbered, without DCE, a wider address, a right-aligned CPS and a shorter legend.
int32_t make_detail_table_i(const ReportRequestValues& req, const DetailOptions& opt,
                            const FrameSet& frames);

}  // namespace dodove
