#include "tables/transfer_table.h"

#include <array>
#include <span>
#include <string_view>

#include "report/cells.h"
#include "report/frame.h"
#include "report/records.h"
#include "text/format.h"

namespace dodove {

namespace {

enum Group { kNetmail, kEchomail, kFiles, kNoGroup };

enum class Figure { kAddress, kCount, kSent, kReceived };
struct TransferCell {
  Figure figure;
  Group group;
};
using TransferColumn = TableColumn<TransferCell, TransferOptions>;
using GroupColumn = TableColumn<Group, TransferOptions>;
using T = TransferOptions;

constexpr std::string_view kNoCaption = "                 ";  // 17 blanks
constexpr std::string_view kAddressCaption = "    FTN Address  ";
constexpr Column kAddress = {kNoCaption, 17};
constexpr Column kCount = {"  N  ", 5};
constexpr Column kSent = {" Send ", 6};
constexpr Column kReceived = {" Rece ", 6};
constexpr Column kSubColumns[] = {kCount, kSent, kReceived};

// The groups' frame: the top border and the group captions.
constexpr std::array<GroupColumn, 4> kGroupColumns = {{
    {kAddress, &T::address, kNoGroup},
    {{"       Netmail     ", 19}, &T::netmail, kNetmail},
    {{"      Echomail     ", 19}, &T::echomail, kEchomail},
    {{"    Files & TIC`s  ", 19}, &T::files, kFiles},
}};

// The sub-columns' frame: the sub-captions, the separator, the rows and the
// bottom border.
constexpr std::array<TransferColumn, 10> kColumns = {{
    {kAddress, &T::address, {Figure::kAddress, kNoGroup}},
    {kCount, &T::netmail, {Figure::kCount, kNetmail}},
    {kSent, &T::netmail, {Figure::kSent, kNetmail}},
    {kReceived, &T::netmail, {Figure::kReceived, kNetmail}},
    {kCount, &T::echomail, {Figure::kCount, kEchomail}},
    {kSent, &T::echomail, {Figure::kSent, kEchomail}},
    {kReceived, &T::echomail, {Figure::kReceived, kEchomail}},
    {kCount, &T::files, {Figure::kCount, kFiles}},
    {kSent, &T::files, {Figure::kSent, kFiles}},
    {kReceived, &T::files, {Figure::kReceived, kFiles}},
}};

// A longer text widens its row.
constexpr NumberCell kCountCell = {5, Align::kRight, {}, {}, false};
constexpr NumberCell kBytes = {6, Align::kRight};

struct GroupValues {
  int32_t count, sent, received;
};

GroupValues values(const TransferRecord& r, Group group) {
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

// Appends the column's cell of r to the row.
void append_transfer_cell(ShortStr& row, TransferCell c, const TransferRecord& r) {
  switch (c.figure) {
    case Figure::kAddress:
      append_field(row.push(' '), r.address, 16, Align::kLeft, Overflow::kCut);
      break;
    case Figure::kCount:
      append_bytes(row, kCountCell, values(r, c.group).count);
      break;
    case Figure::kSent:
      append_bytes(row, kBytes, values(r, c.group).sent);
      break;
    case Figure::kReceived:
      append_bytes(row, kBytes, values(r, c.group).received);
      break;
  }
}

// The same cell put into a laid row at `at`; false when it is not its
// column's width there.
bool put_transfer_cell(char* at, TransferCell c, const TransferRecord& r) {
  switch (c.figure) {
    case Figure::kAddress:
      put_cut(at + 1, r.address, 16);
      return true;
    case Figure::kCount:
      return put_bytes(at, kCountCell, values(r, c.group).count);
    case Figure::kSent:
      return put_bytes(at, kBytes, values(r, c.group).sent);
    case Figure::kReceived:
      return put_bytes(at, kBytes, values(r, c.group).received);
  }
  return false;
}

// The middle header line: the address caption, then each group's line
// that divides it into its three sub-columns.
ShortStr split_line(const FrameSet& g, std::span<const GroupColumn> groups) {
  ShortStr s;
  s.push(g[kLeftLine]);
  for (const GroupColumn& c : groups) {
    if (c.cell == kNoGroup) {
      s.append(kAddressCaption).push(g[kLeftTrDiv]);
      continue;
    }
    for (const Column& sub : kSubColumns) s.repeat(g[kIntHLine], sub.width).push(g[kTopTrDiv]);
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

  // Two frames side by side. The sub-column border ends in slot 24 where a
  // top border ends in slot 20, but both lines made from it overwrite their
  // last glyph, so the frame's own top serves.
  const ShownColumns groups(kGroupColumns, opt);
  const ShownColumns shown(kColumns, opt);
  const TableFrame top(frames, groups.columns());
  // One separator pass more than the width, counting 19 for each group.
  const TableFrame frame(frames, shown.columns(), FrameLayout{.separator_passes = top.width() + 1});

  out.write_centred(top.top());
  out.write_centred(top.header());
  out.write_centred(split_line(frames, groups.entries()));
  out.write_centred(frame.header());
  out.write_centred(frame.separator());

  if (int32_t rc = call.open_data()) return rc;
  const RowTemplate laid(frame, shown.columns());
  TransferRecord r;
  ShortStr row;
  while (!call.data.at_end()) {
    read_transfer(call.data, r);
    laid.write_row(
        out, frame, row, shown.entries(),
        [&](char* at, const TransferColumn& c) { return put_transfer_cell(at, c.cell, r); },
        [&](ShortStr& line, const TransferColumn& c) { append_transfer_cell(line, c.cell, r); });
  }
  // A failed read keeps the rows so far, as a cut lines file leaves them.
  if (call.data.read_failed()) return call.cut_short();
  out.write_centred(frame.bottom());
  out.write_line("");
  return call.finish();
}

}  // namespace dodove
