// The sections that follow the summary table: the time histogram, the
// session histogram and the average line speed line. Their lines stand at
// the left margin and use fixed code-page-437 glyphs, not the frame set.
#pragma once

#include <cstdint>
#include <string_view>

#include "captions/template_store.h"
#include "summary/summary_table.h"
#include "text/report_file.h"

namespace dodove {

// What follows a bar's label: Round(x / y * 40) glyphs (one when that is 0
// but c is not), a blank, the share x / y in percent and "%"; cut at 255.
ShortStr bar_text(uint8_t glyph, int32_t x, int32_t y, int32_t c);

// The speed line: the average DceSpeed of n sessions against the nominal
// line_speed, with a bar of 40 columns for 100 %; cut at 255.
ShortStr speed_line_text(int64_t speed_sum, int32_t n, const ShortStr& line_speed);

// Each section whole, its caption box first; the caller checks the switch.
// The caption boxes are drawn with the templates of captions.
void write_time_histogram(ReportFile& out, const TemplateStore& captions, const SummaryOptions& opt,
                          const SummaryTotals& t, int32_t period, SummaryVariant v);
void write_session_histogram(ReportFile& out, const TemplateStore& captions,
                             const SummaryOptions& opt, const SummaryTotals& t, SummaryVariant v);
void write_speed_line(ReportFile& out, const TemplateStore& captions, const SummaryTotals& t,
                      const ShortStr& line_speed);

}  // namespace dodove
