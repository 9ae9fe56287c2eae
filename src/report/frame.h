// The column table frame every framed table is drawn with: top border,
// header line, header separator, data rows and bottom border, built from
// the shown columns and the frame set.
//
// The lines are derived step by step from one another (the separator and
// the bottom border from the top border, by replacing the first matching
// glyph pass after pass), so a frame file that gives two slots one glyph
// changes them exactly as the reports expect; the steps are kept as they are.
#pragma once

#include <span>
#include <string_view>

#include "host/frame_chars.h"
#include "text/report_file.h"
#include "text/short_str.h"

namespace dodove {

struct Column {
  std::string_view caption;
  int width;  // slot-5 glyphs in the top border
  // What the column adds to the separator's pass count when that is not its
  // width (the link table counts its address as 16 and its mailer as 19);
  // negative: its width.
  int separator_count = -1;
};

struct FrameLayout {
  // Replacement passes that make the separator; a negative value means the
  // sum of the shown columns' counts (W unless a column says otherwise)
  // plus extra_passes.
  int separator_passes = -1;
  int extra_passes = 0;
  // The bottom border gets its last glyph (slot 24) after slot 5 has become
  // slot 9, not before; differs only when a frame file gives slots 5 and 24
  // one glyph. The lines table draws it so.
  bool bottom_corner_last = false;
  // Slot-5 glyphs between the top border's first character and its first
  // column; the separator and the bottom border inherit them, the header
  // line has none. The summary table's frame starts with one.
  int top_lead = 0;
};

class TableFrame {
 public:
  TableFrame(const FrameSet& glyphs, std::span<const Column> shown, FrameLayout layout = {});

  const ShortStr& top() const { return top_; }
  const ShortStr& header() const { return header_; }
  const ShortStr& separator() const { return separator_; }
  const ShortStr& bottom() const { return bottom_; }
  int width() const { return width_; }

  // The top border, header line and separator, each centred.
  void write_head(ReportFile& out) const {
    out.write_centred(top_);
    out.write_centred(header_);
    out.write_centred(separator_);
  }

  // A data row: slot 1, each cell followed by slot 11, the last slot 11
  // turned into slot 21.
  void start_row(ShortStr& row) const;
  void add_cell(ShortStr& row, std::string_view cell) const { row.append(cell).push(g(kIntVLine)); }
  void close_row(ShortStr& row) const;

 private:
  uint8_t g(int slot) const { return glyphs_[static_cast<size_t>(slot)]; }
  const FrameSet& glyphs_;
  int width_ = 0;
  ShortStr top_, header_, separator_, bottom_;
};

// Replaces the first from-glyph (0-based, at or after pos 0) by to; false
// when there is none.
bool replace_first(ShortStr& s, uint8_t from, uint8_t to);

}  // namespace dodove
