#include "summary/summary_table.h"

#include <array>

#include "captions/template.h"
#include "report/frame.h"
#include "summary/histograms.h"
#include "text/format.h"

namespace dodove {

void SummaryTotals::add(const SessionRecord& r, SummaryVariant v, int32_t host_kind) {
  const int32_t f = r.flags;
  const bool in_call = has_flag(f, kIncoming), out_call = has_flag(f, kOutgoing);
  n = add32(n, 1);
  if (has_flag(f, kBbsCall)) bbs = add32(bbs, 1);
  if (in_call) incoming = add32(incoming, 1);
  if (has_flag(f, kAborted)) aborted = add32(aborted, 1);
  if (out_call) outgoing = add32(outgoing, 1);
  if (has_flag(f, kRestricted)) aborted = add32(aborted, 1);
  if (v == SummaryVariant::kFull) speed_sum += leading_int(r.dce_speed);

  auto add_to = [&r](Group& g) {
    g.sent += r.bytes_sent;
    g.received += r.bytes_received;
    g.cps_sum += r.cps;
    if (r.cps != 0) g.cps_count = add32(g.cps_count, 1);
  };
  add_to(all);
  if (in_call) add_to(in);
  if (out_call) add_to(out);

  const ShortStr d = clock_diff(clock_of(r.start_time), clock_of(r.end_time));
  // The I variant sums the busy time as a clock (wrapping at 24 hours)
  // unless the host keeps its own period (HostKind 8194).
  if (v == SummaryVariant::kI && host_kind != 8194)
    total_time = add_clock(total_time, d);
  else
    total_time = sum_minsec(total_time, d);
  if (has_flag(f, kBbsCall)) bbs_time = add_clock(bbs_time, d);
  if (in_call) incoming_time = add_clock(incoming_time, d);
  if (out_call) outgoing_time = add_clock(outgoing_time, d);
  if (has_flag(f, kAborted)) aborted_time = add_clock(aborted_time, d);
}

int32_t SummaryTotals::busy_minutes() const {
  return minsec_to_seconds(total_time);
}

int32_t SummaryTotals::busy_divisor() const {
  int32_t t = busy_minutes();
  return t == 0 ? 1 : t;
}

std::string_view summary_caption_block(int32_t caption_variant) {
  static constexpr std::string_view kBlocks[] = {"TBLHSTCAPTION", "DIALUPTHC", "IPTHC", "GTHC"};
  if (caption_variant < 0 || caption_variant > 3) return {};
  return kBlocks[caption_variant];
}

bool summary_clears_speed_line(SummaryVariant v, int32_t host_kind) {
  return v == SummaryVariant::kI || host_kind == 8194 || host_kind == 8197;
}

int32_t period_minutes(SummaryVariant v, int32_t host_kind, std::string_view from_hour,
                       std::string_view to_hour, std::string_view period_hours) {
  int32_t p;
  if (v == SummaryVariant::kI || host_kind == 8194 || host_kind == 8197) {
    // These hosts put the period's hours into the two fields: the digits of
    // ToHour followed by those of FromHour.
    ShortStr hours(to_hour);
    hours.append(from_hour).append(":00");
    p = minsec_to_seconds(hours);
  } else {
    ShortStr from(from_hour), to(to_hour);
    from.append(":00");
    to.append(":00");
    p = minsec_to_seconds(clock_diff(from, to));
  }
  if (host_kind == 4128) {
    ShortStr hours(period_hours);
    hours.append(":00");
    p = minsec_to_seconds(hours);
  }
  return p == 0 ? 1440 : p;
}

namespace {

enum Col { kLabel, kSend, kRece, kAll, kCps, kOnLine, kSesShare, kTimeShare, kCols };

// The label column counts 24 in W but draws 23 glyphs of its own: the top
// border always starts with one glyph before the first column.
constexpr std::array<Column, kCols> kColumns = {{
    {"                        ", 23},
    {" Send ", 6},
    {" Rece ", 6},
    {" All  ", 6},
    {"Av. CPS", 7},
    {"On Line", 7},
    {" % Ses ", 7},
    {" % Time", 7},
}};
constexpr int kLabelWidth = 24;

struct Row {
  std::string_view label;
  int32_t count;
  int count_width;
  const SummaryTotals::Group* group;  // nullptr: dashes
  ShortStr time;
  int32_t sessions;  // for % Ses; ignored in the first row
};

ShortStr percent(long double x) {
  ShortStr s = format_fixed(x, 6, 2);
  s.push('%');
  return s;
}

void append_cell(ShortStr& cell, std::string_view value, int pad) {
  cell.push(' ');
  ShortStr v(value);
  v.pad_right(pad);
  cell.append(v);
}

}  // namespace

ShortStr summary_label_cell(std::string_view label, int32_t count, int count_width) {
  ShortStr cell(" ");
  cell.append(label).append(format_int(count, count_width));
  cell.pad_right(kLabelWidth);
  return cell;
}

int32_t make_summary_table(const ReportRequestValues& req, SummaryOptions& opt,
                           const FrameSet& frames, Captions& captions, SummaryVariant v) {
  const std::string_view block = summary_caption_block(req.caption_variant);
  if (!block.empty()) load_template(captions, block);
  if (summary_clears_speed_line(v, req.host_kind)) opt.speed_line = false;

  ReportFiles call(req);
  if (int32_t rc = call.open(OpenOrder::kDataFirst)) return rc;

  const bool shown[kCols] = {opt.total_row, opt.send,    opt.receive,       opt.all,
                             opt.cps,       opt.on_line, opt.session_share, opt.time_share};
  std::array<Column, kCols> cols;
  int n = 0, w = 0;
  for (int c = 0; c < kCols; ++c) {
    if (!shown[c]) continue;
    cols[static_cast<size_t>(n++)] = kColumns[static_cast<size_t>(c)];
    w += c == kLabel ? kLabelWidth : kColumns[static_cast<size_t>(c)].width;
  }
  const TableFrame frame(frames, std::span(cols.data(), static_cast<size_t>(n)),
                         FrameLayout{.separator_passes = w + 1, .top_lead = 1});
  ReportFile& out = call.report;
  frame.write_head(out);

  SummaryTotals t;
  SessionRecord r;
  while (!call.data.at_end()) {
    read_session(call.data, r);
    t.add(r, v, req.host_kind);
  }
  const int32_t busy = t.busy_minutes();
  const int32_t period =
      period_minutes(v, req.host_kind, opt.from_hour, opt.to_hour, opt.period_hours);

  const Row rows[] = {
      {"Total Sessions ", t.n, 7, &t.all, t.total_time, 0},
      {"Incoming calls ", wrap32(int64_t{t.incoming} - t.bbs), 7, &t.in,
       clock_diff(t.bbs_time, t.incoming_time), wrap32(int64_t{t.incoming} - t.bbs)},
      {"Total BBS calls ", t.bbs, 6, nullptr, t.bbs_time, t.bbs},
      {"Outgoing calls ", t.outgoing, 7, &t.out, t.outgoing_time, t.outgoing},
      {"Aborted session ", t.aborted, 6, nullptr, t.aborted_time, t.aborted},
  };
  const bool row_on[] = {opt.total_row, opt.incoming_row, v == SummaryVariant::kFull && opt.bbs_row,
                         opt.outgoing_row, opt.aborted_row};
  ShortStr line, cell;
  for (int i = 0; i < 5; ++i) {
    if (!row_on[i]) continue;
    const Row& row = rows[i];
    frame.start_row(line);
    frame.add_cell(line, summary_label_cell(row.label, row.count, row.count_width));
    for (int c = kSend; c < kCols; ++c) {
      if (!shown[c]) continue;
      cell.clear();
      const SummaryTotals::Group* g = row.group;
      switch (c) {
        case kSend:
          cell = g ? format_bytes(g->sent, true) : ShortStr("  --");
          cell.pad_right(6);
          break;
        case kRece:
          cell = g ? format_bytes(g->received, true) : ShortStr("  --");
          cell.pad_right(6);
          break;
        case kAll:
          cell = g ? format_bytes(g->sent + g->received, true) : ShortStr("  --");
          cell.pad_right(6);
          break;
        case kCps:
          if (!g)
            cell.assign("  --   ");
          else if (g->cps_count == 0)
            append_cell(cell, " n/a", 6);
          else
            append_cell(cell,
                        format_fixed(static_cast<long double>(g->cps_sum) / g->cps_count, 4, 1), 6);
          break;
        case kOnLine:
          append_cell(cell, row.time, 6);
          break;
        case kSesShare:
          if (i == 0)
            cell.assign("100.00%");
          else if (t.n == 0)
            (cell = format_int(0, 6)).push('%');
          else
            cell = percent(static_cast<long double>(row.sessions) / t.n * 100);
          break;
        case kTimeShare:
          if (i == 0)
            cell = percent(static_cast<long double>(busy) / period * 100);
          else
            cell = percent(static_cast<long double>(minsec_to_seconds(row.time)) /
                           t.busy_divisor() * 100);
          break;
      }
      frame.add_cell(line, cell);
    }
    frame.close_row(line);
    out.write_centred(line);
  }
  out.write_centred(frame.bottom());

  if (opt.time_histogram) write_time_histogram(out, captions.store, opt, t, period, v);
  if (opt.session_histogram) write_session_histogram(out, captions.store, opt, t, v);
  if (opt.speed_line && v == SummaryVariant::kFull)
    write_speed_line(out, captions.store, t, opt.line_speed);
  return call.finish();
}

}  // namespace dodove
