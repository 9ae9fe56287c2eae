// The link tables over the link data file: the link table (traffic, time
// on line and its share) and the extended link table (sysop, second AKA,
// station).
#pragma once

#include <cstdint>
#include <string_view>

#include "host/frame_chars.h"
#include "report/report_call.h"

namespace dodove {

struct LinkOptions {
  bool address = true;
  bool sessions = true;
  bool send = true;
  bool receive = true;
  bool all = true;
  bool on_line = true;
  bool share = true;  // the %Time column
  bool mailer = true;
};

struct ExtendedOptions {
  bool sysop = true;
  bool second_aka = true;
  bool station = true;
};

// Writes its head, then reads the data file twice: once for the total time
// on line, once for the rows.
int32_t make_link_table(const ReportRequestValues& req, const LinkOptions& opt,
                        const FrameSet& frames);
// Opens the data file first, so a missing one leaves the report untouched.
int32_t make_extended_table(const ReportRequestValues& req, const ExtendedOptions& opt,
                            const FrameSet& frames);

// The cells with rules of their own, appended to a row.
void append_session_count(ShortStr& row, int32_t count);
void append_time_share(ShortStr& row, int32_t seconds, int32_t total_seconds);
std::string_view second_aka(std::string_view aka_list);

}  // namespace dodove
