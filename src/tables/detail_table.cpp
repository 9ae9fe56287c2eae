#include "tables/detail_table.h"

#include <array>
#include <span>

#include "report/frame.h"
#include "report/records.h"
#include "text/format.h"

namespace dodove {

ShortStr status_letters(int32_t flags) {
  ShortStr s;
  if (has_flag(flags, kIncoming)) s.push('I');
  if (has_flag(flags, kBbsCall)) s.push('B');
  if (has_flag(flags, kAborted)) s.push('A');
  if (has_flag(flags, kTcpIp)) s.push('T');
  if (has_flag(flags, kRestricted)) s.push('R');
  s.pad_left(3);
  return s;
}

ShortStr byte_cell(int32_t bytes, bool bbs_call) {
  ShortStr s = bbs_call ? ShortStr(" --") : format_bytes(bytes, true);
  s.pad_right(6);
  return s;
}

ShortStr cps_cell(int32_t cps, bool bbs_call) {
  ShortStr s = bbs_call ? ShortStr(" --") : cps == 0 ? ShortStr(" n/a") : format_int(cps, 0);
  s.pad_right(5);
  return s;
}

namespace {

enum class Cell {
  kStatus,
  kLineNumber,
  kAddress,  // padded to the column's width
  kDce,
  kSend,
  kRece,
  kAll,
  kCps,
  kCpsRight,  // the I variant's: right-aligned in 9, "n/a" without a blank
  kIn,        // a blank on either side of the clock time
  kOut,
  kBareIn,  // the numbered tables': the clock time alone
  kBareOut,
  kOnLine,
};

struct DetailColumn {
  Column column;
  bool DetailOptions::*shown;  // nullptr: always shown
  Cell cell;
};

using O = DetailOptions;

constexpr DetailColumn kDetailColumns[] = {
    {{" 1 ", 3}, &O::status, Cell::kStatus},
    {{"  FTN Address   ", 16}, &O::address, Cell::kAddress},
    {{" DCE ", 5}, &O::dce, Cell::kDce},
    {{" Send ", 6}, &O::send, Cell::kSend},
    {{" Rece ", 6}, &O::receive, Cell::kRece},
    {{" All  ", 6}, &O::all, Cell::kAll},
    {{" CPS ", 5}, &O::cps, Cell::kCps},
    {{"  In   ", 7}, &O::in, Cell::kIn},
    {{"  Out  ", 7}, &O::out, Cell::kOut},
    {{"On Line", 7}, &O::on_line, Cell::kOnLine},
};

constexpr DetailColumn kNumberedColumns[] = {
    {{" 1 ", 3}, &O::status, Cell::kStatus},
    {{" # ", 3}, nullptr, Cell::kLineNumber},
    {{"  FTN Address   ", 16}, &O::address, Cell::kAddress},
    {{" DCE ", 5}, &O::dce, Cell::kDce},
    {{" Send ", 6}, &O::send, Cell::kSend},
    {{" Rece ", 6}, &O::receive, Cell::kRece},
    {{" All  ", 6}, &O::all, Cell::kAll},
    {{" CPS ", 5}, &O::cps, Cell::kCps},
    {{" In  ", 5}, &O::in, Cell::kBareIn},
    {{" Out ", 5}, &O::out, Cell::kBareOut},
    {{"On Line", 7}, &O::on_line, Cell::kOnLine},
};

constexpr DetailColumn kIColumns[] = {
    {{" 1 ", 3}, &O::status, Cell::kStatus},
    {{" # ", 3}, nullptr, Cell::kLineNumber},
    {{"   FTN Address    ", 18}, &O::address, Cell::kAddress},
    {{" Send ", 6}, &O::send, Cell::kSend},
    {{" Rece ", 6}, &O::receive, Cell::kRece},
    {{" All  ", 6}, &O::all, Cell::kAll},
    {{"   CPS   ", 9}, &O::cps, Cell::kCpsRight},
    {{" In  ", 5}, &O::in, Cell::kBareIn},
    {{" Out ", 5}, &O::out, Cell::kBareOut},
    {{"On Line", 7}, &O::on_line, Cell::kOnLine},
};

constexpr size_t kMaxColumns = 11;

enum class Legend { kDetail, kNumbered, kI };

struct Variant {
  std::span<const DetailColumn> columns;
  void (*read)(TextFileReader&, SessionRecord&);
  Legend legend;
};

ShortStr right_cps_cell(int32_t cps, bool bbs_call) {
  ShortStr s = bbs_call ? ShortStr(" --") : cps == 0 ? ShortStr("n/a") : format_int(cps, 0);
  s.pad_left(9);
  return s;
}

void write_legend(ReportFile& out, Legend legend, int32_t host_kind) {
  out.write_line("  \x04  Legend:");
  out.write_line("            1 - Status");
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
  if (host_kind == 8197) out.write_line("            T - TCP/IP Session");
}

// text, then blanks up to width: a cell made straight in its row, which is
// the row with the padded cell appended (both cut at 255 alike), without a
// copy through a cell of its own.
void append_padded(ShortStr& row, std::string_view text, int width) {
  row.append(text);
  row.repeat(' ', width - std::min<int>(static_cast<int>(text.size()), ShortStr::kMax));
}

// A blank, the clock time, a blank.
void append_clock(ShortStr& row, std::string_view clock) {
  row.push(' ').append(clock).push(' ');
}

// Appends the column's cell of r to the row.
void append_cell(ShortStr& row, const DetailColumn& c, const SessionRecord& r, bool bbs) {
  switch (c.cell) {
    case Cell::kStatus:
      row.append(status_letters(r.flags));
      break;
    case Cell::kLineNumber:
      row.append(format_int(r.line_number, 3));
      break;
    case Cell::kAddress:
      append_padded(row, bbs ? std::string_view("BBS Call") : r.address.view(), c.column.width);
      break;
    case Cell::kDce:
      append_padded(row, r.dce_speed, 5);
      break;
    case Cell::kSend:
      row.append(byte_cell(r.bytes_sent, bbs));
      break;
    case Cell::kRece:
      row.append(byte_cell(r.bytes_received, bbs));
      break;
    case Cell::kAll:
      row.append(byte_cell(add32(r.bytes_sent, r.bytes_received), bbs));
      break;
    case Cell::kCps:
      row.append(cps_cell(r.cps, bbs));
      break;
    case Cell::kCpsRight:
      row.append(right_cps_cell(r.cps, bbs));
      break;
    case Cell::kIn:
      append_clock(row, clock_of(r.start_time));
      break;
    case Cell::kOut:
      append_clock(row, clock_of(r.end_time));
      break;
    case Cell::kBareIn:
      row.append(clock_of(r.start_time));
      break;
    case Cell::kBareOut:
      row.append(clock_of(r.end_time));
      break;
    case Cell::kOnLine:
      append_clock(row, clock_diff(clock_of(r.start_time), clock_of(r.end_time)));
      break;
  }
}

int32_t make_session_table(const ReportRequestValues& req, const DetailOptions& opt,
                           const FrameSet& frames, const Variant& v) {
  ReportFiles call(req);
  if (int32_t rc = call.open(OpenOrder::kReportFirst)) return rc;

  std::array<const DetailColumn*, kMaxColumns> shown;
  std::array<Column, kMaxColumns> cols;
  size_t n = 0;
  for (const DetailColumn& c : v.columns)
    if (!c.shown || opt.*c.shown) {
      shown[n] = &c;
      cols[n++] = c.column;
    }
  TableFrame frame(frames, std::span(cols.data(), n));
  ReportFile& out = call.report;
  frame.write_head(out);

  SessionRecord r;
  ShortStr row;
  while (!call.data.at_end()) {
    v.read(call.data, r);
    const bool bbs = has_flag(r.flags, kBbsCall);
    if (bbs && !opt.bbs_rows) continue;
    frame.start_row(row);
    for (size_t i = 0; i < n; ++i) {
      append_cell(row, *shown[i], r, bbs);
      frame.add_cell(row, {});  // the cell is in the row already; its border
    }
    frame.close_row(row);
    out.write_centred(row);
  }
  out.write_centred(frame.bottom());
  if (opt.status) write_legend(out, v.legend, req.host_kind);
  return call.finish();
}

}  // namespace

int32_t make_detail_table(const ReportRequestValues& req, const DetailOptions& opt,
                          const FrameSet& frames) {
  return make_session_table(req, opt, frames, {kDetailColumns, read_session, Legend::kDetail});
}

int32_t make_detail_table_m(const ReportRequestValues& req, const DetailOptions& opt,
                            const FrameSet& frames) {
  return make_session_table(req, opt, frames,
                            {kNumberedColumns, read_numbered_session, Legend::kNumbered});
}

int32_t make_detail_table_i(const ReportRequestValues& req, const DetailOptions& opt,
                            const FrameSet& frames) {
  return make_session_table(req, opt, frames, {kIColumns, read_numbered_session, Legend::kI});
}

}  // namespace dodove
