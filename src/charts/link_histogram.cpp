#include "charts/link_histogram.h"

#include <algorithm>

#include "report/records.h"
#include "text/decimal.h"
#include "text/format.h"
#include "text/glyphs.h"
#include "text/pair_text.h"
#include "text/ratio.h"

namespace dodove {

LinkBars link_bars(int64_t bytes, int64_t byte_total, int32_t seconds, int32_t second_total) {
  const int64_t bt = byte_total == 0 ? 1 : byte_total;
  const int64_t st = second_total == 0 ? 1 : second_total;
  // Each the real quotient rounded, taken in integers away from its ties.
  int64_t percent = 0;
  if (!ratio_round(bytes, bt, 100, &percent))
    percent = round_even(static_cast<long double>(bytes) / static_cast<long double>(bt) * 100);
  LinkBars b;
  if (!ratio_round(percent, 100, 28, &b.traffic))
    b.traffic = round_even(static_cast<long double>(percent) * 28 / 100);
  if (!ratio_round(seconds, st, 28, &b.time))
    b.time =
        round_even(static_cast<long double>(seconds) / static_cast<long double>(st) * 2800 / 100);
  return b;
}

namespace {

constexpr int kBarWidth = 28;

// Sent and received together; 64-bit so that the totals of a busy period
// do not wrap.
int64_t link_bytes(const SessionRecord& r) {
  return int64_t{r.bytes_sent} + r.bytes_received;
}

// 18 blanks, │, 29 blanks, │: the second title line and the spacer line.
ShortStr spacer_line() {
  ShortStr s;
  s.repeat(' ', 18).push(glyph::kVertical).repeat(' ', 29).push(glyph::kVertical);
  return s;
}

void add_bar(ShortStr& line, uint8_t glyph, int64_t length, uint8_t filler) {
  line.repeat(glyph, length);
  if (length < kBarWidth) line.repeat(filler, kBarWidth - std::max<int64_t>(length, 0));
}

ShortStr axis_line() {
  ShortStr s;
  s.repeat(' ', 18).push(glyph::kVerticalRight);
  for (int half = 0; half < 2; ++half) {
    if (half == 1) s.push(' ').push(glyph::kUpRight);
    for (int i = 0; i < 3; ++i) s.repeat(glyph::kHorizontal, 6).push(glyph::kDownHorizontal);
    s.repeat(glyph::kHorizontal, 6).push(glyph::kDownLeft);
  }
  return s;
}

}  // namespace

int32_t make_link_histogram(const ReportRequestValues& req, const LinkHistogramSwitches& opt,
                            const FrameSet& frames) {
  ReportFiles call(req);
  if (int32_t rc = call.open(OpenOrder::kReportFirst)) return rc;

  SessionRecord r;
  int64_t byte_total = 0;
  // Summed in seconds, as the link table sums its total time: the same
  // value as a running sum_minsec, whose MM:SS text reads back unchanged.
  int32_t second_total = 0;
  while (!call.data.at_end()) {
    read_link<kStartText | kBytesValues>(call.data, r);
    second_total = add32(minsec_to_seconds(r.start_time), second_total);
    byte_total += link_bytes(r);
  }
  if (int32_t rc = call.open_data()) return rc;
  const uint8_t filler = opt.fill_bars ? frames[kFillChar] : ' ';

  ReportFile& out = call.report;
  ShortStr line;
  line.repeat(' ', 27).push(glyph::kDiamond).append(" Traffic ").push(glyph::kDiamond);
  line.repeat(' ', 21).push(glyph::kDiamond).append(" Time ").push(glyph::kDiamond);
  out.write_line(line);
  const ShortStr spacer = spacer_line();
  out.write_line(spacer);

  while (!call.data.at_end()) {
    read_link<kAddressText | kStartText | kBytesValues>(call.data, r);
    const LinkBars bars =
        link_bars(link_bytes(r), byte_total, minsec_to_seconds(r.start_time), second_total);
    if (opt.skip_empty && bars.traffic == 0 && bars.time == 0) continue;
    line = r.address;
    line.pad_left(17);
    line.push(' ').push(glyph::kVertical);
    add_bar(line, glyph::kMediumShade, bars.traffic, filler);
    line.push(' ').push(glyph::kVertical);
    add_bar(line, glyph::kFullBlock, bars.time, filler);
    out.write_line(line);
    if (opt.spacer_lines) out.write_line(spacer);
  }

  out.write_line(axis_line());
  out.write_line("                  0     25%    50%    75%   100% 0    25%    50%    75%    100%");
  return call.finish();
}

}  // namespace dodove
