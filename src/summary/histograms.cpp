/*
 * Turns finished SummaryTotals into text: two bar charts with a common layout and a one-line speed
 * gauge. The public writers draw a caption box, then hand over to write_time_bars,
 * write_session_bars or speed_line_text. A chart bar goes through write_bar to bar_text, where one
 * quotient gives both the bar's length and its printed percentage. Nothing is kept between calls,
 * but the totals must be complete beforehand and the period must not be 0.
 */
#include "summary/histograms.h"

#include "captions/caption_box.h"
#include "text/format.h"
#include "text/glyphs.h"

namespace dodove {

namespace {

// The axis and the labels put their vertical after 23 characters, so bars start in one column; a
// new label has to be padded to 23 as well.
constexpr auto kAxis = glyph::then("                       ", glyph::kVertical);
// The marks 25%, 50% and 75% are centred under the junctions of the closing axis, which stand ten
// columns apart.
constexpr std::string_view kScale =
    "                       0        25%       50%       75%       100%";
constexpr auto kBusyLabel = glyph::then("            Total busy ", glyph::kVertical);
constexpr auto kBbsLabel = glyph::then("             BBS calls ", glyph::kVertical);
constexpr auto kIncomingLabel = glyph::then("     Incoming sessions ", glyph::kVertical);
constexpr auto kOutgoingLabel = glyph::then("    Outcoming sessions ", glyph::kVertical);
constexpr auto kAbortedLabel = glyph::then("      Aborted sessions ", glyph::kVertical);

// The bar length: Round(x / y * 4000 / 100), computed in that order.
int64_t bar_glyphs(long double share) {
  // A share of 1 is 40 glyphs: 45 of 120 is 0.375 and gives 15. The share is not capped here, so x
  // above y gives more than 40.
  return round_even(share * 4000 / 100);
}

void write_bar(ReportFile& out, std::string_view label, uint8_t glyph, int32_t x, int32_t y,
               int32_t c, bool spacing) {
  out.write(label);
  out.write_line(bar_text(glyph, x, y, c));
  if (spacing) out.write_line(kAxis);
}

// "├", four groups of nine "─" closed by "┬", "┬", "┬" and "┐", then the scale.
void write_closing_axis(ReportFile& out) {
  // Four times nine strokes and a junction make 40 columns, so a bar of 100% ends right above the
  // last corner.
  ShortStr axis(glyph::then("                       ", glyph::kVerticalRight));
  for (int i = 0; i < 4; ++i)
    axis.repeat(glyph::kHorizontal, 9).push(i < 3 ? glyph::kDownHorizontal : glyph::kDownLeft);
  out.write_line(axis);
  out.write_line(kScale);
}

}  // namespace

ShortStr bar_text(uint8_t glyph, int32_t x, int32_t y, int32_t c) {
  // y must not be 0: the callers pass the period, busy_divisor() or a session count raised to 1.
  const long double share = static_cast<long double>(x) / y;
  const int64_t n = bar_glyphs(share);
  ShortStr s;
  // A share too small to round to one glyph still shows one while the
  // kind has sessions.
  if (n == 0 && c != 0) s.push(glyph);
  // A negative n, possible when the BBS time exceeds the incoming time, draws no glyph, yet its
  // percentage is still printed.
  if (n > 0) s.repeat(glyph, n);
  s.push(' ');
  s.append(format_fixed(share * 100, 6, 2)).push('%');
  return s;
}

ShortStr speed_line_text(int64_t speed_sum, int32_t n, const ShortStr& line_speed) {
  // With a sum of 86400 over 3 sessions and a line speed of 33600, the average is 28800, the share
  // 85.71% and the bar 34 glyphs with 6 blanks.
  const long double average = static_cast<long double>(speed_sum) / (n == 0 ? 1 : n);
  const int32_t nominal = leading_int(line_speed);
  ShortStr s = format_fixed(average, 5, 2);
  s.append("bps, ");
  if (nominal <= 0) {
    // No nominal speed to measure against: the average alone, no share and
    // an empty bar.
    s.append("n/a    0[").repeat(' ', 40);
  } else {
    const long double share = average / nominal;
    s.append(format_fixed(share * 100, 3, 2)).append("%    0[");
    const int64_t glyphs = bar_glyphs(share);
    if (glyphs > 0) s.repeat(glyph::kLightShade, glyphs);
    // The blanks fill the bar to 40 columns, which keeps the bracket in place; an average above
    // the nominal speed pushes it to the right.
    if (glyphs < 40) s.repeat(' ', 40 - glyphs);
  }
  s.append("] ").append(line_speed);
  return s;
}

namespace {

// The body of each histogram under its caption box: the axis line, the
// switched-on bars and the closing axis with its scale.
void write_time_bars(ReportFile& out, const SummaryOptions& opt, const SummaryTotals& t,
                     int32_t period, SummaryVariant v) {
  // The first bar is measured against the period, the others against the busy time. With 120 busy
  // minutes in a period of 1440 and 60 of them outgoing, the bars show 8.33% and 50.00%.
  const int32_t busy = t.busy_divisor();
  out.write_line(kAxis);
  write_bar(out, kBusyLabel, glyph::kFullBlock, t.busy_minutes(), period, t.n, opt.bar_spacing);
  if (v == SummaryVariant::kFull && opt.bbs_row)
    write_bar(out, kBbsLabel, glyph::kLightShade, minsec_to_seconds(t.bbs_time), busy, t.bbs,
              opt.bar_spacing);
  if (opt.incoming_row)
    write_bar(out, kIncomingLabel, glyph::kMediumShade, minsec_to_seconds(t.incoming_only_time()),
              busy, t.incoming, opt.bar_spacing);
  if (opt.outgoing_row)
    write_bar(out, kOutgoingLabel, glyph::kDarkShade, minsec_to_seconds(t.outgoing_time), busy,
              wrap32(int64_t{t.n} - t.incoming - t.aborted), opt.bar_spacing);
  write_closing_axis(out);
}

void write_session_bars(ReportFile& out, const SummaryOptions& opt, const SummaryTotals& t,
                        SummaryVariant v) {
  // Without sessions the counts are 0 as well, so a divisor of 1 gives shares of 0%.
  const int32_t n = t.n == 0 ? 1 : t.n;
  // BBS calls that carry the incoming bit are counted in t.incoming too: 10 incoming with 4 such
  // calls leave 6 for this bar.
  const int32_t incoming = wrap32(int64_t{t.incoming} - t.bbs);
  out.write_line(kAxis);
  if (opt.aborted_row)
    write_bar(out, kAbortedLabel, glyph::kFullBlock, t.aborted, n, t.aborted, opt.bar_spacing);
  if (v == SummaryVariant::kFull && opt.bbs_row)
    write_bar(out, kBbsLabel, glyph::kLightShade, t.bbs, n, t.bbs, opt.bar_spacing);
  if (opt.incoming_row)
    write_bar(out, kIncomingLabel, glyph::kMediumShade, incoming, n, incoming, opt.bar_spacing);
  if (opt.outgoing_row)
    write_bar(out, kOutgoingLabel, glyph::kDarkShade, t.outgoing, n, t.outgoing, opt.bar_spacing);
  write_closing_axis(out);
}

}  // namespace

void write_time_histogram(ReportFile& out, const TemplateStore& captions, const SummaryOptions& opt,
                          const SummaryTotals& t, int32_t period, SummaryVariant v) {
  write_caption_box(out, captions, "Summary time histogram");
  write_time_bars(out, opt, t, period, v);
}

void write_session_histogram(ReportFile& out, const TemplateStore& captions,
                             const SummaryOptions& opt, const SummaryTotals& t, SummaryVariant v) {
  write_caption_box(out, captions, "Summary session histogram");
  write_session_bars(out, opt, t, v);
}

void write_speed_line(ReportFile& out, const TemplateStore& captions, const SummaryTotals& t,
                      const ShortStr& line_speed) {
  out.write_line("");
  write_caption_box(out, captions, "Averadge DCE Speed line");
  // speed_sum is filled for the full variant alone, so this section has meaning only with totals
  // read that way.
  out.write_line(speed_line_text(t.speed_sum, t.n, line_speed));
}

}  // namespace dodove
