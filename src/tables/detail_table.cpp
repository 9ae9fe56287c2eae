#include "tables/detail_table.h"

#include <array>

#include "tables/frame.h"
#include "tables/records.h"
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

enum Col { kStatus, kAddress, kDce, kSend, kRece, kAll, kCps, kIn, kOut, kOnLine, kCols };

constexpr std::array<Column, kCols> kColumns = {{
    {" 1 ", 3},
    {"  FTN Address   ", 16},
    {" DCE ", 5},
    {" Send ", 6},
    {" Rece ", 6},
    {" All  ", 6},
    {" CPS ", 5},
    {"  In   ", 7},
    {"  Out  ", 7},
    {"On Line", 7},
}};

ShortStr clock_cell(std::string_view clock) {
  ShortStr s(" ");
  s.append(clock).push(' ');
  return s;
}

void write_legend(ReportFile& out, int32_t host_kind) {
  out.write_line("  \x04  Legend:");
  out.write_line("            1 - Status");
  out.write_line("            I - Incoming call");
  out.write_line("            B - BBS external call");
  out.write_line("            A - Session aborted");
  out.write_line("            R - Address restriction applied");
  if (host_kind == 8197) out.write_line("            T - TCP/IP Session");
}

}  // namespace

int32_t make_detail_table(const ReportRequestValues& req, const DetailOptions& opt,
                          const FrameSet& frames) {
  ReportFiles files;
  if (int32_t rc = files.open(req, OpenOrder::kReportFirst)) return rc;

  const bool shown[kCols] = {opt.status, opt.address, opt.dce, opt.send, opt.receive,
                             opt.all,    opt.cps,     opt.in,  opt.out,  opt.on_line};
  std::array<Column, kCols> cols;
  int n = 0;
  for (int c = 0; c < kCols; ++c)
    if (shown[c]) cols[static_cast<size_t>(n++)] = kColumns[static_cast<size_t>(c)];
  TableFrame frame(frames, std::span(cols.data(), static_cast<size_t>(n)));
  ReportFile& out = files.report;
  out.write_centred(frame.top());
  out.write_centred(frame.header());
  out.write_centred(frame.separator());

  SessionRecord r;
  ShortStr row, cell;
  while (!files.data.at_end()) {
    read_session(files.data, r);
    const bool bbs = has_flag(r.flags, kBbsCall);
    if (bbs && !opt.bbs_rows) continue;
    frame.start_row(row);
    for (int c = 0; c < kCols; ++c) {
      if (!shown[c]) continue;
      switch (c) {
        case kStatus:
          cell = status_letters(r.flags);
          break;
        case kAddress:
          cell = bbs ? ShortStr("BBS Call") : r.address;
          cell.pad_right(16);
          break;
        case kDce:
          cell = r.dce_speed;
          cell.pad_right(5);
          break;
        case kSend:
          cell = byte_cell(r.bytes_sent, bbs);
          break;
        case kRece:
          cell = byte_cell(r.bytes_received, bbs);
          break;
        case kAll:
          cell = byte_cell(add32(r.bytes_sent, r.bytes_received), bbs);
          break;
        case kCps:
          cell = cps_cell(r.cps, bbs);
          break;
        case kIn:
          cell = clock_cell(clock_of(r.start_time));
          break;
        case kOut:
          cell = clock_cell(clock_of(r.end_time));
          break;
        case kOnLine:
          cell = clock_cell(clock_diff(clock_of(r.start_time), clock_of(r.end_time)));
          break;
      }
      frame.add_cell(row, cell);
    }
    frame.close_row(row);
    out.write_centred(row);
  }
  out.write_centred(frame.bottom());
  if (opt.status) write_legend(out, req.host_kind);
  return files.finish();
}

}  // namespace dodove
