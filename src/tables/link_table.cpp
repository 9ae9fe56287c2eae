#include "tables/link_table.h"

#include <array>
#include <span>

#include "report/frame.h"
#include "report/records.h"
#include "text/format.h"

namespace dodove {

ShortStr session_count_cell(int32_t count) {
  ShortStr s = format_int(count, 3);
  // The column has room for three characters; more sessions show as 999.
  if (s.size() > 3) s.assign("999");
  return s;
}

ShortStr time_share_cell(int32_t seconds, int32_t total_seconds) {
  // With no time at all every share is 0.
  const int32_t d = total_seconds == 0 ? 1 : total_seconds;
  ShortStr s = format_fixed(static_cast<long double>(seconds) / d * 100, 6, 2);
  s.push('%');
  return s;
}

std::string_view second_aka(std::string_view aka_list) {
  size_t blank = aka_list.find(' ');
  if (blank != std::string_view::npos) aka_list.remove_prefix(blank + 1);
  blank = aka_list.find(' ');
  if (blank != std::string_view::npos) aka_list = aka_list.substr(0, blank);
  return aka_list;
}

namespace {

// The text made exactly n long (cut or padded with blanks), appended to the
// row: the same bytes as appending a fitted copy, without making one.
void append_fit(ShortStr& row, std::string_view text, int n) {
  text = text.substr(0, static_cast<size_t>(n));
  row.append(text);
  row.repeat(' ', n - static_cast<int>(text.size()));
}

ShortStr right_bytes(int32_t bytes) {
  ShortStr s = format_bytes(bytes, true);
  s.pad_left(6);
  return s;
}

enum LinkCol { kAddress, kSessions, kSend, kRece, kAll, kOnLine, kShare, kMailer, kLinkCols };

// The separator is made with one pass more than the widths give, the
// address counting 16 and the mailer 19.
constexpr std::array<Column, kLinkCols> kLinkColumns = {{
    {"    FTN Address  ", 17, 16},
    {" N ", 3},
    {" Send ", 6},
    {" Rece ", 6},
    {" All  ", 6},
    {"On Line", 7},
    {" %Time ", 7},
    {"      Mailer      ", 18, 19},
}};

// Appends the column's cell of r to the row.
void append_link_cell(ShortStr& row, int col, const SessionRecord& r, int32_t total_seconds) {
  switch (col) {
    case kAddress:
      append_fit(row.push(' '), r.address, 16);
      break;
    case kSessions:
      row.append(session_count_cell(r.session_count));
      break;
    case kSend:
      row.append(right_bytes(r.bytes_sent));
      break;
    case kRece:
      row.append(right_bytes(r.bytes_received));
      break;
    case kAll:
      row.append(right_bytes(add32(r.bytes_sent, r.bytes_received)));
      break;
    case kOnLine:
      // A blank and the total time on line (MM:SS), padded to 7.
      row.push(' ').append(r.start_time).repeat(' ', 6 - r.start_time.size());
      break;
    case kShare:
      row.append(time_share_cell(minsec_to_seconds(r.start_time), total_seconds));
      break;
    case kMailer:
      append_fit(row, r.mailer, 18);
      break;
  }
}

enum ExtCol { kExtAddress, kSysop, kSecondAka, kStation, kExtCols };

constexpr std::array<Column, kExtCols> kExtColumns = {{
    {"  FTN Address   ", 16},
    {"      Sysop name      ", 22},
    {"  Second AKA  ", 14},
    {"     Station name     ", 22},
}};

// Appends the column's cell of r to the row.
void append_extended_cell(ShortStr& row, int col, const SessionRecord& r) {
  switch (col) {
    case kExtAddress:
      append_fit(row.push(' '), r.address, 15);
      break;
    case kSysop:
      append_fit(row, r.sysop_name, 22);
      break;
    case kSecondAka:
      append_fit(row, second_aka(r.aka_list), 14);
      break;
    case kStation:
      append_fit(row, r.station_name, 22);
      break;
  }
}

// The shown columns of a table whose columns stand in a fixed order.
template <size_t N>
struct ShownColumns {
  std::array<int, N> index{};
  std::array<Column, N> columns{};
  size_t count = 0;

  ShownColumns(const std::array<Column, N>& all, const std::array<bool, N>& shown) {
    for (size_t c = 0; c < N; ++c)
      if (shown[c]) {
        index[count] = static_cast<int>(c);
        columns[count++] = all[c];
      }
  }
  std::span<const Column> span() const { return {columns.data(), count}; }
};

}  // namespace

int32_t make_link_table(const ReportRequestValues& req, const LinkOptions& opt,
                        const FrameSet& frames) {
  ReportFiles call(req);
  if (int32_t rc = call.open_report()) return rc;
  const ShownColumns<kLinkCols> shown(
      kLinkColumns, {opt.address, opt.sessions, opt.send, opt.receive, opt.all, opt.on_line,
                     opt.share, opt.mailer});
  const TableFrame frame(frames, shown.span(), FrameLayout{.extra_passes = 1});
  frame.write_head(call.report);

  // First pass: the total time on line of all links.
  if (int32_t rc = call.open_data()) return rc;
  // The total is summed in seconds: a MM:SS text made by seconds_to_minsec
  // reads back as the same seconds, so this is the running sum_minsec of
  // the times without making and reading the text each record.
  SessionRecord r;
  int32_t total_seconds = 0;
  while (!call.data.at_end()) {
    read_link(call.data, r);
    total_seconds = add32(total_seconds, minsec_to_seconds(r.start_time));
  }

  // Second pass: the rows.
  if (int32_t rc = call.open_data()) return rc;
  ShortStr row;
  while (!call.data.at_end()) {
    read_link(call.data, r);
    frame.start_row(row);
    for (size_t i = 0; i < shown.count; ++i) {
      append_link_cell(row, shown.index[i], r, total_seconds);
      frame.add_cell(row, {});  // the cell is in the row already; its border
    }
    frame.close_row(row);
    call.report.write_centred(row);
  }
  call.report.write_centred(frame.bottom());
  return call.finish();
}

int32_t make_extended_table(const ReportRequestValues& req, const ExtendedOptions& opt,
                            const FrameSet& frames) {
  ReportFiles call(req);
  if (int32_t rc = call.open(OpenOrder::kDataFirst)) return rc;
  const ShownColumns<kExtCols> shown(kExtColumns, {true, opt.sysop, opt.second_aka, opt.station});
  const TableFrame frame(frames, shown.span());
  frame.write_head(call.report);

  SessionRecord r;
  ShortStr row;
  while (!call.data.at_end()) {
    read_link(call.data, r);
    frame.start_row(row);
    for (size_t i = 0; i < shown.count; ++i) {
      append_extended_cell(row, shown.index[i], r);
      frame.add_cell(row, {});  // the cell is in the row already; its border
    }
    frame.close_row(row);
    call.report.write_centred(row);
  }
  call.report.write_centred(frame.bottom());
  return call.finish();
}

}  // namespace dodove
