// The link histogram: per link, its share of all traffic (▒) and of all
// time on line (█) as two bars of 28 characters, with a percentage scale
// under them. Its lines start at the first column of the page.
#pragma once

#include <cstdint>

#include "host/frame_chars.h"
#include "report/report_call.h"

namespace dodove {

struct LinkHistogramSwitches {
  bool spacer_lines = false;  // a spacer line after each link's row
  bool skip_empty = false;    // no row for a link whose two bars are empty
  bool fill_bars = false;     // fill the bars with slot 18 instead of blanks
};

// Bar lengths of one link against the totals of all links.
struct LinkBars {
  int64_t traffic;  // rounded to a whole per cent first, then to characters
  int64_t time;     // rounded once
};
LinkBars link_bars(int64_t bytes, int64_t byte_total, int32_t seconds, int32_t second_total);

// MakeLinkHistogram: reads the link data file twice, for the totals and
// then for the rows; once when links without a bar are left out and no
// figure is negative (the few links that may show are kept meanwhile).
int32_t make_link_histogram(const ReportRequestValues& req, const LinkHistogramSwitches& opt,
                            const FrameSet& frames);

}  // namespace dodove
