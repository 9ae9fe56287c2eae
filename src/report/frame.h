// The column table frame every framed table is drawn with: top border,
// header line, header separator, data rows and bottom border, built from
// the shown columns and the frame set.
//
// The lines are derived step by step from one another (the separator and
// the bottom border from the top border, by replacing the first matching
// glyph pass after pass), so a frame file that gives two slots one glyph
// changes them exactly as the reports expect; the steps are kept as they are.
#pragma once

#include <array>
#include <cassert>
#include <cstring>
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

// For the columns that have no switch of their own.
struct NoSwitches {};

// A column of a framed table: its frame column, the switch in the table's
// options that shows it (nullptr: always shown) and what its cells hold.
template <typename Cell, typename Options = NoSwitches>
struct TableColumn {
  Column column;
  bool Options::*shown;
  Cell cell;
};

// The shown columns of a table, in the table's order. N is the room for
// all of the table's columns: the array's size when made from an array.
template <typename Cell, typename Options, size_t N>
class ShownColumns {
 public:
  using Entry = TableColumn<Cell, Options>;

  // Those whose switch is on in opt.
  ShownColumns(std::span<const Entry> all, const Options& opt)
      : ShownColumns(all, [&opt](const Entry& c) { return !c.shown || opt.*c.shown; }) {}
  // Those shown(column) picks.
  template <typename Pick>
  ShownColumns(std::span<const Entry> all, Pick shown) {
    assert(all.size() <= N);
    for (const Entry& c : all)
      if (shown(c)) {
        entries_[count_] = c;
        columns_[count_++] = c.column;
      }
  }

  // What the frame is built from.
  std::span<const Column> columns() const { return {columns_.data(), count_}; }
  // What the rows are built from.
  std::span<const Entry> entries() const { return {entries_.data(), count_}; }

 private:
  std::array<Entry, N> entries_{};
  std::array<Column, N> columns_{};
  size_t count_ = 0;
};

template <typename Cell, typename Options, size_t N, typename Pick>
ShownColumns(const std::array<TableColumn<Cell, Options>, N>&, Pick)
    -> ShownColumns<Cell, Options, N>;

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

  // A data row: slot 1, each cell, which append(row, cell) puts into the
  // row, followed by slot 11, the last slot 11 turned into slot 21. row is
  // the caller's, kept from row to row.
  template <typename Cells, typename Append>
  void build_row(ShortStr& row, const Cells& cells, Append&& append) const {
    row.clear();
    row.push(g(kLeftLine));
    for (const auto& cell : cells) {
      append(row, cell);
      row.push(g(kIntVLine));
    }
    if (row.back() == g(kIntVLine)) row.set_back(g(kRightLine));
  }
  // The row, centred on the page.
  template <typename Cells, typename Append>
  void write_row(ReportFile& out, ShortStr& row, const Cells& cells, Append&& append) const {
    build_row(row, cells, append);
    out.write_centred(row);
  }

 private:
  uint8_t g(int slot) const { return glyphs_[static_cast<size_t>(slot)]; }
  const FrameSet& glyphs_;
  int width_ = 0;
  ShortStr top_, header_, separator_, bottom_;
};

// A data row of a frame as write_centred writes it (the blanks in front,
// the row, CR LF) with every cell blank and as wide as its column: laid
// into the report buffer whole, and each cell's text put at its column's
// offset, a row is written without building it piece by piece. That is
// for a row whose every cell is exactly its column's width, as nearly all
// are; a table builds any other row the usual way (build_row, then
// write_centred), which gives the same bytes for these.
class RowTemplate {
 public:
  RowTemplate(const TableFrame& frame, std::span<const Column> shown);

  // False when the rows cannot be laid (a row past 255 characters, which
  // the usual way cuts): every row is then built.
  bool usable() const { return size_ > 0; }
  // The offset of the cell of the i-th shown column in a laid row.
  int cell(size_t i) const { return offsets_[i]; }
  // The blank row laid into the report buffer; its start, or nullptr when
  // it does not fit (the buffer is smaller than a row).
  char* lay(ReportFile& out) const {
    char* row = out.reserve(kRoom);
    if (row) copy_blocks(row);
    return row;
  }
  // Keeps the row laid at row, its cells filled in.
  void commit(ReportFile& out, const char* row) const { out.commit(row + size_); }

  // A data row of cells: laid, each cell put(at, cell) at its offset, and
  // kept when every put says it fits; else built with append(row, cell)
  // and written by frame.write_row. Either way the same bytes.
  template <typename Cells, typename Put, typename Append>
  void write_row(ReportFile& out, const TableFrame& frame, ShortStr& row, const Cells& cells,
                 Put&& put, Append&& append) const {
    if (put_row(out, cells, put)) return;
    frame.write_row(out, row, cells, append);
  }
  template <typename Cells, typename Put>
  bool put_row(ReportFile& out, const Cells& cells, Put&& put) const {
    if (!usable()) return false;
    char* row = lay(out);
    if (!row) return false;
    size_t i = 0;
    for (const auto& cell : cells)
      if (!put(row + offsets_[i++], cell)) return false;
    commit(out, row);
    return true;
  }

 private:
  static constexpr int kBlock = 32;
  // The longest line: 40 blanks, a row of 255 and CR LF, in whole blocks.
  static constexpr int kRoom = (40 + 255 + 2 + kBlock - 1) / kBlock * kBlock;
  static constexpr size_t kMaxColumns = 16;
  void copy_blocks(char* to) const {
    for (int i = 0; i < blocks_; ++i) std::memcpy(to + i * kBlock, bytes_ + i * kBlock, kBlock);
  }
  char bytes_[kRoom] = {};
  int size_ = 0;
  int blocks_ = 0;
  std::array<int, kMaxColumns> offsets_{};
};

}  // namespace dodove
