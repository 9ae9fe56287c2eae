/*
 * Builds a framed table's border and header lines from its columns and glyph set, then lays out
 * one blank data row that can be copied whole. The frame must exist first, because the blank row
 * comes from its build_row. The offsets kept beside that row say where each cell's text goes.
 */
#include "report/frame.h"

#include "text/align.h"

namespace dodove {

namespace {

// Replaces the first from-glyph by to; false when there is none.
bool replace_first(ShortStr& s, uint8_t from, uint8_t to) {
  int i = s.find(from);
  if (i == ShortStr::npos) return false;
  s.set(i, to);
  return true;
}

}  // namespace

TableFrame::TableFrame(const FrameSet& glyphs, std::span<const Column> shown, FrameLayout layout)
    : glyphs_(glyphs) {
  top_.push(g(kLeftTopAngle)).repeat(g(kTopLine), layout.top_lead);
  header_.push(g(kLeftLine));
  int counted = layout.extra_passes;
  for (const Column& c : shown) {
    header_.append(c.caption).push(g(kIntVLine));
    top_.repeat(g(kTopLine), c.width).push(g(kTopCross));
    width_ += c.width;
    counted += c.separator_count < 0 ? c.width : c.separator_count;
  }
  if (header_.back() == g(kIntVLine)) header_.set_back(g(kRightLine));
  if (top_.back() == g(kTopCross)) top_.set_back(g(kRightTopAngle));

  separator_ = top_;
  separator_.set(0, g(kRightCross));
  int passes = layout.separator_passes < 0 ? counted : layout.separator_passes;
  // Each pass turns one line glyph and one cross. Columns 3 and 5 wide give 8 passes by default,
  // one for each of their line glyphs; once the crosses run out, that half changes nothing.
  for (int i = 0; i < passes; ++i) {
    replace_first(separator_, g(kTopLine), g(kIntHLine));
    replace_first(separator_, g(kTopCross), g(kIntCross));
  }
  separator_.set_back(g(kLeftCross));

  bottom_ = top_;
  bottom_.set(0, g(kLeftBottomAngle));
  for (int i = 0; i < 79; ++i) replace_first(bottom_, g(kTopCross), g(kBottomCross));
  if (!layout.bottom_corner_last) bottom_.set_back(g(kRightBottomAngle));
  // Line glyphs past the 79th character stay those of the top border.
  for (int i = 0; i < 79 && i < bottom_.size(); ++i)
    if (bottom_.at(i) == g(kTopLine)) bottom_.set(i, g(kBottomLine));
  if (layout.bottom_corner_last) bottom_.set_back(g(kRightBottomAngle));
}

RowTemplate::RowTemplate(const TableFrame& frame, std::span<const Column> shown) {
  // Returning early leaves size_ at 0, so usable() is false and rows are built the usual way.
  if (shown.size() > kMaxColumns) return;
  ShortStr row;
  frame.build_row(row, shown, [](ShortStr& line, const Column& c) { line.repeat(' ', c.width); });
  int width = 1;  // the left line
  for (const Column& c : shown) width += c.width + 1;
  if (row.size() != width) return;  // cut at 255
  const int blanks = centre_offset(row.size());
  std::memset(bytes_, ' ', static_cast<size_t>(blanks));
  std::memcpy(bytes_ + blanks, row.data(), static_cast<size_t>(row.size()));
  size_ = blanks + row.size();
  bytes_[size_++] = '\r';
  bytes_[size_++] = '\n';
  // Rounded up to whole blocks: a size_ of 83 gives 3 blocks, so 96 bytes are copied and commit
  // keeps 83.
  blocks_ = (size_ + kBlock - 1) / kBlock;
  int at = blanks + 1;
  for (size_t i = 0; i < shown.size(); ++i) {
    offsets_[i] = at;
    at += shown[i].width + 1;
  }
}

}  // namespace dodove
