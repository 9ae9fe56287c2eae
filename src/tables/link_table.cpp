#include "tables/link_table.h"

#include <array>
#include <span>

#include "report/cells.h"
#include "report/frame.h"
#include "report/records.h"
#include "text/format.h"
#include "text/pair_text.h"

namespace dodove {

void append_session_count(ShortStr& row, int32_t count) {
  // The column has room for three characters; more sessions show as 999.
  if (count > 999 || count < -99)
    row.append("999");
  else
    append_int(row, count, 3);
}

void append_time_share(ShortStr& row, int32_t seconds, int32_t total_seconds) {
  // With no time at all every share is 0.
  append_percent(row, seconds, total_seconds == 0 ? 1 : total_seconds);
}

std::string_view second_aka(std::string_view aka_list) {
  size_t blank = aka_list.find(' ');
  if (blank != std::string_view::npos) aka_list.remove_prefix(blank + 1);
  blank = aka_list.find(' ');
  if (blank != std::string_view::npos) aka_list = aka_list.substr(0, blank);
  return aka_list;
}

namespace {

enum class LinkCell { kAddress, kSessions, kSend, kRece, kAll, kOnLine, kShare, kMailer };
using LinkColumn = TableColumn<LinkCell, LinkOptions>;
using L = LinkOptions;

// The separator is made with one pass more than the widths give, the
// address counting 16 and the mailer 19.
constexpr std::array<LinkColumn, 8> kLinkColumns = {{
    {{"    FTN Address  ", 17, 16}, &L::address, LinkCell::kAddress},
    {{" N ", 3}, &L::sessions, LinkCell::kSessions},
    {{" Send ", 6}, &L::send, LinkCell::kSend},
    {{" Rece ", 6}, &L::receive, LinkCell::kRece},
    {{" All  ", 6}, &L::all, LinkCell::kAll},
    {{"On Line", 7}, &L::on_line, LinkCell::kOnLine},
    {{" %Time ", 7}, &L::share, LinkCell::kShare},
    {{"      Mailer      ", 18, 19}, &L::mailer, LinkCell::kMailer},
}};

constexpr NumberCell kBytes = {6, Align::kRight};

// Appends the column's cell of r to the row.
void append_link_cell(ShortStr& row, LinkCell cell, const SessionRecord& r, int32_t total_seconds) {
  switch (cell) {
    case LinkCell::kAddress:
      append_field(row.push(' '), r.address, 16, Align::kLeft, Overflow::kCut);
      break;
    case LinkCell::kSessions:
      append_session_count(row, r.session_count);
      break;
    case LinkCell::kSend:
      append_bytes(row, kBytes, r.bytes_sent);
      break;
    case LinkCell::kRece:
      append_bytes(row, kBytes, r.bytes_received);
      break;
    case LinkCell::kAll:
      append_bytes(row, kBytes, add32(r.bytes_sent, r.bytes_received));
      break;
    case LinkCell::kOnLine:
      // A blank and the total time on line (MM:SS), padded to 7.
      append_field(row.push(' '), r.start_time, 6);
      break;
    case LinkCell::kShare:
      append_time_share(row, minsec_to_seconds(r.start_time), total_seconds);
      break;
    case LinkCell::kMailer:
      append_field(row, r.mailer, 18, Align::kLeft, Overflow::kCut);
      break;
  }
}

// The same cells put into a laid row at `at`; false when the cell is not
// its column's width there.
bool put_link_cell(char* at, LinkCell cell, const SessionRecord& r, int32_t total_seconds) {
  switch (cell) {
    case LinkCell::kAddress:
      put_cut(at + 1, r.address, 16);
      return true;
    case LinkCell::kSessions: {
      const IntText count(r.session_count);
      return put_field(at, r.session_count > 999 || r.session_count < -99 ? "999" : count.view(), 3,
                       Align::kRight);
    }
    case LinkCell::kSend:
      return put_bytes(at, kBytes, r.bytes_sent);
    case LinkCell::kRece:
      return put_bytes(at, kBytes, r.bytes_received);
    case LinkCell::kAll:
      return put_bytes(at, kBytes, add32(r.bytes_sent, r.bytes_received));
    case LinkCell::kOnLine:
      return put_field(at + 1, r.start_time, 6);
    case LinkCell::kShare: {
      ShortStr share;
      append_time_share(share, minsec_to_seconds(r.start_time), total_seconds);
      return put_exact(at, share, 7);
    }
    case LinkCell::kMailer:
      put_cut(at, r.mailer, 18);
      return true;
  }
  return false;
}

enum class ExtendedCell { kAddress, kSysop, kSecondAka, kStation };
using ExtendedColumn = TableColumn<ExtendedCell, ExtendedOptions>;
using E = ExtendedOptions;

constexpr std::array<ExtendedColumn, 4> kExtendedColumns = {{
    {{"  FTN Address   ", 16}, nullptr, ExtendedCell::kAddress},
    {{"      Sysop name      ", 22}, &E::sysop, ExtendedCell::kSysop},
    {{"  Second AKA  ", 14}, &E::second_aka, ExtendedCell::kSecondAka},
    {{"     Station name     ", 22}, &E::station, ExtendedCell::kStation},
}};

// Appends the column's cell of r to the row.
void append_extended_cell(ShortStr& row, ExtendedCell cell, const SessionRecord& r) {
  switch (cell) {
    case ExtendedCell::kAddress:
      append_field(row.push(' '), r.address, 15, Align::kLeft, Overflow::kCut);
      break;
    case ExtendedCell::kSysop:
      append_field(row, r.sysop_name, 22, Align::kLeft, Overflow::kCut);
      break;
    case ExtendedCell::kSecondAka:
      append_field(row, second_aka(r.aka_list), 14, Align::kLeft, Overflow::kCut);
      break;
    case ExtendedCell::kStation:
      append_field(row, r.station_name, 22, Align::kLeft, Overflow::kCut);
      break;
  }
}

// Every cell of the extended table is cut to its column: each fits.
bool put_extended_cell(char* at, ExtendedCell cell, const SessionRecord& r) {
  switch (cell) {
    case ExtendedCell::kAddress:
      put_cut(at + 1, r.address, 15);
      break;
    case ExtendedCell::kSysop:
      put_cut(at, r.sysop_name, 22);
      break;
    case ExtendedCell::kSecondAka:
      put_cut(at, second_aka(r.aka_list), 14);
      break;
    case ExtendedCell::kStation:
      put_cut(at, r.station_name, 22);
      break;
  }
  return true;
}

}  // namespace

int32_t make_link_table(const ReportRequestValues& req, const LinkOptions& opt,
                        const FrameSet& frames) {
  ReportFiles call(req);
  if (int32_t rc = call.open_report()) return rc;
  const ShownColumns shown(kLinkColumns, opt);
  const TableFrame frame(frames, shown.columns(), FrameLayout{.extra_passes = 1});
  frame.write_head(call.report);

  // First pass: the total time on line of all links.
  if (int32_t rc = call.open_data()) return rc;
  // The total is summed in seconds: a MM:SS text made by seconds_to_minsec
  // reads back as the same seconds, so this is the running sum_minsec of
  // the times without making and reading the text each record.
  SessionRecord r;
  int32_t total_seconds = 0;
  while (!call.data.at_end()) {
    read_link<kStartText>(call.data, r);
    total_seconds = add32(total_seconds, minsec_to_seconds(r.start_time));
  }

  // Second pass: the rows.
  if (int32_t rc = call.open_data()) return rc;
  const RowTemplate laid(frame, shown.columns());
  ShortStr row;
  while (!call.data.at_end()) {
    read_link<kAddressText | kMailerText | kStartText | kBytesValues | kCountValue>(call.data, r);
    laid.write_row(
        call.report, frame, row, shown.entries(),
        [&](char* at, const LinkColumn& c) { return put_link_cell(at, c.cell, r, total_seconds); },
        [&](ShortStr& line, const LinkColumn& c) {
          append_link_cell(line, c.cell, r, total_seconds);
        });
  }
  call.report.write_centred(frame.bottom());
  return call.finish();
}

int32_t make_extended_table(const ReportRequestValues& req, const ExtendedOptions& opt,
                            const FrameSet& frames) {
  ReportFiles call(req);
  if (int32_t rc = call.open(OpenOrder::kDataFirst)) return rc;
  const ShownColumns shown(kExtendedColumns, opt);
  const TableFrame frame(frames, shown.columns());
  frame.write_head(call.report);

  const RowTemplate laid(frame, shown.columns());
  SessionRecord r;
  ShortStr row;
  while (!call.data.at_end()) {
    read_link<kAddressText | kAkaText | kSysopText | kStationText>(call.data, r);
    laid.write_row(
        call.report, frame, row, shown.entries(),
        [&](char* at, const ExtendedColumn& c) { return put_extended_cell(at, c.cell, r); },
        [&](ShortStr& line, const ExtendedColumn& c) { append_extended_cell(line, c.cell, r); });
  }
  call.report.write_centred(frame.bottom());
  return call.finish();
}

}  // namespace dodove
