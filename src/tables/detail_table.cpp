/*
 * Writes a table with one row per session, followed by a legend of the status letters. The three
 * public functions differ in their column list, record reader and legend, and leave the work to
 * make_session_table. That opens the files, writes the head, then reads and writes session by
 * session before it closes the frame. A row can be made in two ways, by put_cell at fixed places
 * in a laid row or by append_cell on a growing one, and both must yield the same text.
 */
#include "tables/detail_table.h"

#include <algorithm>
#include <array>
#include <span>

#include "dodove.h"
#include "report/cells.h"
#include "report/frame.h"
#include "report/records.h"
#include "text/format.h"
#include "text/glyphs.h"
#include "text/pair_text.h"

namespace dodove {

namespace {

// Some values have two cell kinds because their layout differs between tables. A new kind needs a
// case in both append_cell and put_cell.
enum class Cell {
  kStatus,
  kLineNumber,
  kAddress,  // padded to the column's width
  kDce,
  kSend,
  kRece,
  kAll,
  kCps,
  kWideCps,  // the I variant's: right-aligned in 9, "n/a" without a blank
  kIn,       // a blank on either side of the clock time
  kOut,
  kBareIn,  // the numbered tables': the clock time alone
  kBareOut,
  kOnLine,
};

using DetailColumn = TableColumn<Cell, DetailOptions>;
using O = DetailOptions;

// Each entry holds the heading, its width, the option that switches the column and the cell kind.
// The heading must fill the width exactly, and the cells have to match it, or the rows no longer
// line up with the head.
constexpr DetailColumn kStatus = {{" 1 ", 3}, &O::status, Cell::kStatus};
// The null pointer means that no option belongs to this column.
constexpr DetailColumn kLineNumber = {{" # ", 3}, nullptr, Cell::kLineNumber};
constexpr DetailColumn kAddress = {{"  FTN Address   ", 16}, &O::address, Cell::kAddress};
// Shares its cell kind with the narrower address column, since the address cell takes its width
// from the column and not from a constant.
constexpr DetailColumn kWideAddress = {{"   FTN Address    ", 18}, &O::address, Cell::kAddress};
constexpr DetailColumn kDce = {{" DCE ", 5}, &O::dce, Cell::kDce};
constexpr DetailColumn kSend = {{" Send ", 6}, &O::send, Cell::kSend};
constexpr DetailColumn kRece = {{" Rece ", 6}, &O::receive, Cell::kRece};
constexpr DetailColumn kAll = {{" All  ", 6}, &O::all, Cell::kAll};
constexpr DetailColumn kCps = {{" CPS ", 5}, &O::cps, Cell::kCps};
constexpr DetailColumn kWideCps = {{"   CPS   ", 9}, &O::cps, Cell::kWideCps};
// Seven columns are a blank, five characters of clock time and a blank; the bare columns below
// drop both blanks.
constexpr DetailColumn kIn = {{"  In   ", 7}, &O::in, Cell::kIn};
constexpr DetailColumn kOut = {{"  Out  ", 7}, &O::out, Cell::kOut};
constexpr DetailColumn kBareIn = {{" In  ", 5}, &O::in, Cell::kBareIn};
constexpr DetailColumn kBareOut = {{" Out ", 5}, &O::out, Cell::kBareOut};
constexpr DetailColumn kOnLine = {{"On Line", 7}, &O::on_line, Cell::kOnLine};

// The order here is the order on the page. The widths add up to 68, 67 and 68 for 10, 11 and 10
// columns, so with one border glyph on either side of each column all three tables come to 79. The
// bare clock columns make up for the line number column.
constexpr std::array kDetailColumns = {kStatus, kAddress, kDce, kSend, kRece,
                                       kAll,    kCps,     kIn,  kOut,  kOnLine};
constexpr std::array kNumberedColumns = {kStatus, kLineNumber, kAddress, kDce,     kSend,  kRece,
                                         kAll,    kCps,        kBareIn,  kBareOut, kOnLine};
constexpr std::array kIColumns = {kStatus, kLineNumber, kWideAddress, kSend,    kRece,
                                  kAll,    kWideCps,    kBareIn,      kBareOut, kOnLine};

// These widths repeat those of the columns above (6, 5 and 9) and have to change together with
// them. The dashes take the place of figures for BBS calls.
constexpr NumberCell kBytes = {6, Align::kLeft, " --"};
constexpr NumberCell kCpsCell = {5, Align::kLeft, " --", " n/a"};
constexpr NumberCell kWideCpsCell = {9, Align::kRight, " --", "n/a"};

enum class Legend { kDetail, kNumbered, kI };

// The status letters of a session, at most five.
class StatusLetters {
 public:
  // The flags are tested independently and in a fixed order, so an incoming, aborted session gives
  // "IA" whatever else is known of it. Four or five letters outgrow the status column of 3.
  explicit StatusLetters(int32_t flags) {
    if (has_flag(flags, kIncoming)) letters_[n_++] = 'I';
    if (has_flag(flags, kBbsCall)) letters_[n_++] = 'B';
    if (has_flag(flags, kAborted)) letters_[n_++] = 'A';
    if (has_flag(flags, kTcpIp)) letters_[n_++] = 'T';
    if (has_flag(flags, kRestricted)) letters_[n_++] = 'R';
  }
  // The view points into this object, so it must be used while the object lives; a temporary lasts
  // until the end of the call it is passed to.
  std::string_view view() const { return {letters_, n_}; }

 private:
  char letters_[32];  // five, and room for the 16-byte blocks copy_short reads
  size_t n_ = 0;
};

// The status letters, right-aligned in 3.
void append_status(ShortStr& row, int32_t flags) {
  append_field(row, StatusLetters(flags).view(), 3, Align::kRight);
}

void write_legend(ReportFile& out, Legend legend, int32_t host_kind) {
  out.write_line(ShortStr("  ").push(glyph::kDiamond).append("  Legend:"));
  out.write_line("            1 - Status");
  // The plain detail table has no line number column, so its legend leaves this line out.
  if (legend != Legend::kDetail) out.write_line("            # - Line number");
  if (legend == Legend::kI) {
    out.write_line("            I - Incoming session");
    out.write_line("            A - Session aborted");
    out.write_line("            R - Address restriction applied");
    return;
  }
  out.write_line("            I - Incoming call");
  out.write_line("            B - BBS external call");
  out.write_line("            A - Session aborted");
  out.write_line("            R - Address restriction applied");
  if (host_kind == DODOVE_HOSTKIND_TCPIP) out.write_line("            T - TCP/IP Session");
}

// A blank, the text, a blank: made whole, then appended.
void append_between_blanks(ShortStr& row, std::string_view text) {
  char cell[32];
  // Two bytes are set aside for the blanks, so up to 30 characters go through the buffer; longer
  // text is appended in three steps with the same result.
  if (text.size() > sizeof cell - 2) {
    row.push(' ').append(text).push(' ');
    return;
  }
  cell[0] = ' ';
  copy_short(cell + 1, text.data(), text.size());
  // For "23:10" the text takes bytes 1 to 5, this blank byte 6, and 7 bytes are appended. It is
  // set after the copy, so that a copy in whole blocks cannot leave something else there.
  cell[text.size() + 1] = ' ';
  row.append(std::string_view(cell, text.size() + 2));
}

// The clock time between blanks.
void append_clock(ShortStr& row, std::string_view clock) {
  append_between_blanks(row, clock);
}

// The time from start to end between blanks.
void append_on_line(ShortStr& row, const SessionRecord& r) {
  const PairText d(
      clock_diff(parse_pair(clock_of(r.start_time)), parse_pair(clock_of(r.end_time))));
  append_between_blanks(row, d.view());
}

// Appends the column's cell of r to the row.
void append_cell(ShortStr& row, const DetailColumn& c, const SessionRecord& r, bool bbs) {
  switch (c.cell) {
    case Cell::kStatus:
      append_status(row, r.flags);
      break;
    case Cell::kLineNumber:
      append_int(row, r.line_number, 3);
      break;
    case Cell::kAddress:
      // A BBS call shows this fixed text instead of an address; the same flag is passed on to the
      // traffic and CPS cells.
      append_field(row, bbs ? std::string_view("BBS Call") : r.address.view(), c.column.width);
      break;
    case Cell::kDce:
      append_field(row, r.dce_speed, c.column.width);
      break;
    case Cell::kSend:
      append_bytes(row, kBytes, r.bytes_sent, bbs);
      break;
    case Cell::kRece:
      append_bytes(row, kBytes, r.bytes_received, bbs);
      break;
    case Cell::kAll:
      append_bytes(row, kBytes, add32(r.bytes_sent, r.bytes_received), bbs);
      break;
    case Cell::kCps:
      append_cps(row, kCpsCell, r.cps, bbs);
      break;
    case Cell::kWideCps:
      append_cps(row, kWideCpsCell, r.cps, bbs);
      break;
    case Cell::kIn:
      append_clock(row, clock_of(r.start_time));
      break;
    case Cell::kOut:
      append_clock(row, clock_of(r.end_time));
      break;
    case Cell::kBareIn:
      // Nothing is padded here: the cell fills its column when the clock text has five characters,
      // which put_cell checks for the same cell.
      row.append(clock_of(r.start_time));
      break;
    case Cell::kBareOut:
      row.append(clock_of(r.end_time));
      break;
    case Cell::kOnLine:
      append_on_line(row, r);
      break;
  }
}

// The same cells put into a laid row at `at`; false when the cell is not
// its column's width there.
bool put_cell(char* at, const DetailColumn& c, const SessionRecord& r, bool bbs) {
  // A false result is no error in the data, just a sign that the cell does not fit its fixed
  // place, such as line number 1000 in a column of 3.
  switch (c.cell) {
    case Cell::kStatus:
      return put_field(at, StatusLetters(r.flags).view(), 3, Align::kRight);
    case Cell::kLineNumber:
      return put_field(at, IntText(r.line_number).view(), 3, Align::kRight);
    case Cell::kAddress:
      return put_field(at, bbs ? std::string_view("BBS Call") : r.address.view(), c.column.width);
    case Cell::kDce:
      return put_field(at, r.dce_speed, c.column.width);
    case Cell::kSend:
      return put_bytes(at, kBytes, r.bytes_sent, bbs);
    case Cell::kRece:
      return put_bytes(at, kBytes, r.bytes_received, bbs);
    case Cell::kAll:
      return put_bytes(at, kBytes, add32(r.bytes_sent, r.bytes_received), bbs);
    case Cell::kCps:
      return put_cps(at, kCpsCell, r.cps, bbs);
    case Cell::kWideCps:
      return put_cps(at, kWideCpsCell, r.cps, bbs);
    case Cell::kIn:
      // The blanks around the time are not written here, so the laid row must already hold them at
      // both ends of the seven columns.
      return put_exact(at + 1, clock_of(r.start_time), 5);
    case Cell::kOut:
      return put_exact(at + 1, clock_of(r.end_time), 5);
    case Cell::kBareIn:
      return put_exact(at, clock_of(r.start_time), 5);
    case Cell::kBareOut:
      return put_exact(at, clock_of(r.end_time), 5);
    case Cell::kOnLine: {
      // The duration has to be worked out just as in append_on_line, or the two ways of making a
      // row would differ.
      const PairText d(
          clock_diff(parse_pair(clock_of(r.start_time)), parse_pair(clock_of(r.end_time))));
      return put_exact(at + 1, d.view(), 5);
    }
  }
  // Reached only with a value outside the enumeration, as every case above returns.
  return false;
}

// What the rows show of a session: the I variant has no DCE column.
constexpr unsigned kShown = kAddressText | kDceText | kStartText | kEndText | kAllValues;
// Goes with kIColumns: a DCE column added to that list would need this text to be read as well.
constexpr unsigned kShownByI = kShown & ~kDceText;

// The span passed to make_session_table no longer carries its size at compile time, so the longest
// list, now 11 columns, sets the capacity. A further column list has to be added here.
constexpr size_t kMostColumns =
    std::max({kDetailColumns.size(), kNumberedColumns.size(), kIColumns.size()});

int32_t make_session_table(const ReportRequestValues& req, const DetailOptions& opt,
                           const FrameSet& frames, std::span<const DetailColumn> columns,
                           void (*read)(TextFileReader&, SessionRecord&), Legend legend) {
  ReportFiles call(req);
  // A failed open returns its code before anything of the table is written.
  if (int32_t rc = call.open(OpenOrder::kReportFirst)) return rc;

  const ShownColumns<Cell, DetailOptions, kMostColumns> shown(columns, opt);
  const TableFrame frame(frames, shown.columns());
  ReportFile& out = call.report;
  frame.write_head(out);

  // Made once from the same frame and columns as the head, so that the loop only has to fill in
  // cells.
  const RowTemplate laid(frame, shown.columns());
  SessionRecord r;
  ShortStr row;
  while (!call.data.at_end()) {
    // The session is read before the BBS test because its flags come with it, and because a
    // skipped call must still be consumed for the loop to move on.
    read(call.data, r);
    const bool bbs = has_flag(r.flags, kBbsCall);
    if (bbs && !opt.bbs_rows) continue;
    laid.write_row(
        out, frame, row, shown.entries(),
        [&](char* at, const DetailColumn& c) { return put_cell(at, c, r, bbs); },
        [&](ShortStr& line, const DetailColumn& c) { append_cell(line, c, r, bbs); });
  }
  // Written outside the loop, so a data file without sessions still gives a closed table of head
  // and bottom.
  out.write_centred(frame.bottom());
  // The legend explains the status letters, so it goes when their column is switched off, its line
  // number entry included.
  if (opt.status) write_legend(out, legend, req.host_kind);
  return call.finish();
}

}  // namespace

int32_t make_detail_table(const ReportRequestValues& req, const DetailOptions& opt,
                          const FrameSet& frames) {
  return make_session_table(req, opt, frames, kDetailColumns, read_session<kShown>,
                            Legend::kDetail);
}

int32_t make_detail_table_m(const ReportRequestValues& req, const DetailOptions& opt,
                            const FrameSet& frames) {
  // The numbered column list needs the numbered reader, since the line number cell prints
  // r.line_number.
  return make_session_table(req, opt, frames, kNumberedColumns, read_numbered_session<kShown>,
                            Legend::kNumbered);
}

int32_t make_detail_table_i(const ReportRequestValues& req, const DetailOptions& opt,
                            const FrameSet& frames) {
  return make_session_table(req, opt, frames, kIColumns, read_numbered_session<kShownByI>,
                            Legend::kI);
}

}  // namespace dodove
