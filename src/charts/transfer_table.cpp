#include "charts/transfer_table.h"

#include <array>
#include <string_view>

#include "report/frame.h"
#include "report/records.h"
#include "text/format.h"

namespace dodove {

namespace {

enum Group { kNetmail, kEchomail, kFiles, kGroups };

constexpr std::string_view kNoCaption = "                 ";  // 17 blanks
constexpr Column kAddressColumn = {kNoCaption, 17};
constexpr std::string_view kAddressCaption = "    FTN Address  ";
constexpr std::array<Column, kGroups> kGroupColumns = {{
    {"       Netmail     ", 19},
    {"      Echomail     ", 19},
    {"    Files & TIC`s  ", 19},
}};
constexpr std::array<Column, 3> kSubColumns = {{{"  N  ", 5}, {" Send ", 6}, {" Rece ", 6}}};

struct GroupValues {
  int32_t count, sent, received;
};

GroupValues values(const TransferRecord& r, int group) {
  switch (group) {
    case kNetmail:
      return {add32(r.netmail_count[0], r.netmail_count[1]), r.netmail_sent, r.netmail_received};
    case kEchomail:
      return {add32(r.echomail_count[0], r.echomail_count[1]), r.echomail_sent,
              r.echomail_received};
    default:
      return {add32(add32(r.files_count[0], r.files_count[1]),
                    add32(r.files_count[2], r.files_count[3])),
              add32(r.files_sent[0], r.files_sent[1]),
              add32(r.files_received[0], r.files_received[1])};
  }
}

ShortStr count_cell(int32_t v, bool with_unit, int width) {
  ShortStr s = format_bytes(v, with_unit);
  s.pad_left(width);  // a longer text widens its row
  return s;
}

// The middle header line: the address caption, then each group's line
// that divides it into its three sub-columns.
ShortStr split_line(const FrameSet& g, bool address, const bool (&shown)[kGroups]) {
  ShortStr s;
  s.push(g[kLeftLine]);
  if (address) s.append(kAddressCaption).push(g[kLeftTrDiv]);
  for (int k = 0; k < kGroups; ++k) {
    if (!shown[k]) continue;
    for (const Column& c : kSubColumns) s.repeat(g[kIntHLine], c.width).push(g[kTopTrDiv]);
    if (s.back() == g[kTopTrDiv]) s.set_back(g[kIntCross]);
  }
  if (s.back() == g[kIntCross]) s.set_back(g[kLeftCross]);
  return s;
}

}  // namespace

int32_t make_transfer_table(const ReportRequestValues& req, const TransferOptions& opt,
                            const FrameSet& frames) {
  ReportFiles call(req);
  if (int32_t rc = call.open_report()) return rc;
  ReportFile& out = call.report;
  if (!opt.table) {
    out.write_line("");
    return call.finish();
  }

  const bool shown[kGroups] = {opt.netmail, opt.echomail, opt.files};
  // Two frames side by side: the groups give the top border and the group
  // captions; the sub-columns give the sub-captions, the separator, the
  // rows and the bottom border. The sub-column border ends in slot 24
  // where a top border ends in slot 20, but both lines made from it
  // overwrite their last glyph, so the frame's own top serves.
  std::array<Column, 1 + kGroups> groups;
  std::array<Column, 1 + 3 * kGroups> subs;
  size_t ng = 0, ns = 0;
  if (opt.address) groups[ng++] = subs[ns++] = kAddressColumn;
  for (int k = 0; k < kGroups; ++k) {
    if (!shown[k]) continue;
    groups[ng++] = kGroupColumns[static_cast<size_t>(k)];
    for (const Column& c : kSubColumns) subs[ns++] = c;
  }
  const TableFrame top(frames, std::span(groups.data(), ng));
  // One separator pass more than the width, counting 19 for each group.
  const TableFrame frame(frames, std::span(subs.data(), ns),
                         FrameLayout{.separator_passes = top.width() + 1});

  out.write_centred(top.top());
  out.write_centred(top.header());
  out.write_centred(split_line(frames, opt.address, shown));
  out.write_centred(frame.header());
  out.write_centred(frame.separator());

  if (int32_t rc = call.open_data()) return rc;
  TransferRecord r;
  ShortStr row, cell;
  while (!call.data.at_end()) {
    read_transfer(call.data, r);
    frame.start_row(row);
    if (opt.address) {
      cell.assign(" ");
      cell.append(ShortStr(r.address).fit(16));
      frame.add_cell(row, cell);
    }
    for (int k = 0; k < kGroups; ++k) {
      if (!shown[k]) continue;
      GroupValues v = values(r, k);
      frame.add_cell(row, count_cell(v.count, false, 5));
      frame.add_cell(row, count_cell(v.sent, true, 6));
      frame.add_cell(row, count_cell(v.received, true, 6));
    }
    frame.close_row(row);
    out.write_centred(row);
  }
  out.write_centred(frame.bottom());
  out.write_line("");
  return call.finish();
}

}  // namespace dodove
