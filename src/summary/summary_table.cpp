#include "summary/summary_table.h"

#include <array>
#include <iterator>

#include "captions/template.h"
#include "dodove.h"
#include "report/cells.h"
#include "report/frame.h"
#include "summary/histograms.h"
#include "text/format.h"
#include "text/pair_text.h"
#include "text/ratio.h"

namespace dodove {

namespace {

// The hosts that give the period as the hours ToHour and FromHour write
// one after the other, and never have the speed line.
bool joined_hours(int32_t host_kind) {
  return host_kind == DODOVE_HOSTKIND_JOINED_HOURS || host_kind == DODOVE_HOSTKIND_TCPIP;
}

}  // namespace

void SummaryTotals::add(const SessionRecord& r, SummaryVariant v) {
  // Each kind a session is of adds 1 (or its figures), any other 0: no
  // branch on the flags, which vary from session to session as they come.
  const int32_t f = r.flags;
  const int32_t bbs_call = has_flag(f, kBbsCall), in_call = has_flag(f, kIncoming),
                out_call = has_flag(f, kOutgoing), aborted_call = has_flag(f, kAborted);
  n = add32(n, 1);
  bbs = add32(bbs, bbs_call);
  incoming = add32(incoming, in_call);
  outgoing = add32(outgoing, out_call);
  // The restriction bit counts as a second abort.
  aborted = add32(aborted, aborted_call + has_flag(f, kRestricted));
  if (v == SummaryVariant::kFull) speed_sum += leading_int(r.dce_speed);

  const int32_t with_cps = r.cps != 0;
  auto add_to = [&r, with_cps](Group& g, int32_t on) {
    const int64_t mask = -int64_t{on};
    g.sent += int64_t{r.bytes_sent} & mask;
    g.received += int64_t{r.bytes_received} & mask;
    g.cps_sum += int64_t{r.cps} & mask;
    g.cps_count = add32(g.cps_count, with_cps & on);
  };
  add_to(all, 1);
  add_to(in, in_call);
  add_to(out, out_call);

  TimePair start, end;
  if (!usual_clock(r.start_time, &start) || !usual_clock(r.end_time, &end)) {
    start = parse_pair(clock_of(r.start_time));
    end = parse_pair(clock_of(r.end_time));
  }
  const int32_t d = minsec_to_seconds(clock_diff(start, end));
  total_time.add(d);
  bbs_time.add(d & -bbs_call);
  incoming_time.add(d & -in_call);
  outgoing_time.add(d & -out_call);
  aborted_time.add(d & -aborted_call);
}

TimePair SummaryTotals::incoming_only_time() const {
  return seconds_to_minsec_pair(wrap32(int64_t{incoming_time.seconds} - bbs_time.seconds));
}

int32_t SummaryTotals::busy_minutes() const {
  return total_time.seconds;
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
  return v == SummaryVariant::kI || joined_hours(host_kind);
}

int32_t period_minutes(SummaryVariant v, int32_t host_kind, std::string_view from_hour,
                       std::string_view to_hour, std::string_view period_hours) {
  int32_t p;
  if (v == SummaryVariant::kI || joined_hours(host_kind)) {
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
  if (host_kind == DODOVE_HOSTKIND_PERIOD_HOURS) {
    ShortStr hours(period_hours);
    hours.append(":00");
    p = minsec_to_seconds(hours);
  }
  return p == 0 ? 1440 : p;
}

namespace {

enum class SummaryCell { kLabel, kSend, kRece, kAll, kCps, kOnLine, kSessionShare, kTimeShare };
using SummaryColumn = TableColumn<SummaryCell, SummaryOptions>;
using S = SummaryOptions;

// The label column counts 24 in W but draws 23 glyphs of its own: the top
// border always starts with one glyph before the first column.
constexpr std::array<SummaryColumn, 8> kColumns = {{
    {{"                        ", 23}, &S::total_row, SummaryCell::kLabel},
    {{" Send ", 6}, &S::send, SummaryCell::kSend},
    {{" Rece ", 6}, &S::receive, SummaryCell::kRece},
    {{" All  ", 6}, &S::all, SummaryCell::kAll},
    {{"Av. CPS", 7}, &S::cps, SummaryCell::kCps},
    {{"On Line", 7}, &S::on_line, SummaryCell::kOnLine},
    {{" % Ses ", 7}, &S::session_share, SummaryCell::kSessionShare},
    {{" % Time", 7}, &S::time_share, SummaryCell::kTimeShare},
}};
constexpr int kLabelWidth = 24;

constexpr NumberCell kBytes = {6, Align::kLeft, "  --"};
// After a blank: the average CPS with one decimal.
constexpr NumberCell kAverageCps = {6, Align::kLeft, " --", " n/a"};

struct Row {
  std::string_view label;
  int32_t count;
  int count_width;
  const SummaryTotals::Group* group;  // nullptr: dashes
  TimePair time;
  int32_t sessions;    // for % Ses; ignored in the first row
  bool first = false;  // the total row: its shares are of the whole period
};

// Appends the column's cell of the row to the line.
void summary_cell(ShortStr& line, SummaryCell cell, const Row& row, const SummaryTotals& t,
                  int32_t period) {
  const SummaryTotals::Group* g = row.group;
  switch (cell) {
    case SummaryCell::kLabel:
      line.append(summary_label_cell(row.label, row.count, row.count_width));
      break;
    case SummaryCell::kSend:
      append_bytes(line, kBytes, g ? g->sent : 0, !g);
      break;
    case SummaryCell::kRece:
      append_bytes(line, kBytes, g ? g->received : 0, !g);
      break;
    case SummaryCell::kAll:
      append_bytes(line, kBytes, g ? g->sent + g->received : 0, !g);
      break;
    case SummaryCell::kCps:
      line.push(' ');
      if (g && g->cps_count != 0) {
        const int start = line.size();
        append_ratio(line, g->cps_sum, g->cps_count, 1, 4, 1);
        pad_cell(line, start, kAverageCps.width);
      } else
        append_number(line, kAverageCps, kAverageCps.zero, !g);
      break;
    case SummaryCell::kOnLine: {
      const int start = line.push(' ').size();
      append_pair(line, row.time);
      pad_cell(line, start, 6);
      break;
    }
    case SummaryCell::kSessionShare:
      if (row.first) {
        line.append("100.00%");
        break;
      }
      if (t.n == 0) {
        append_int(line, 0, 6);
        line.push('%');
      } else {
        append_percent(line, row.sessions, t.n);
      }
      break;
    case SummaryCell::kTimeShare:
      if (row.first)
        append_percent(line, t.busy_minutes(), period);
      else
        append_percent(line, minsec_to_seconds(row.time), t.busy_divisor());
      break;
  }
}

// The frame of the switched-on columns, its separator made with one pass
// more than their widths, the label column counting 24.
TableFrame summary_frame(const FrameSet& frames, const SummaryOptions& opt) {
  const ShownColumns shown(kColumns, opt);
  int w = 0;
  for (const SummaryColumn& c : shown.entries())
    w += c.cell == SummaryCell::kLabel ? kLabelWidth : c.column.width;
  return TableFrame(frames, shown.columns(), FrameLayout{.separator_passes = w + 1, .top_lead = 1});
}

SummaryTotals read_totals(TextFileReader& in, SummaryVariant v) {
  SummaryTotals t;
  SessionRecord r;
  while (!in.at_end()) {
    read_session<kDceText | kStartText | kEndText | kAllValues>(in, r);
    t.add(r, v);
  }
  return t;
}

// The switched-on rows. Every row starts with its label, whether the label
// column is shown or not.
void write_rows(ReportFile& out, const TableFrame& frame, const SummaryOptions& opt,
                const SummaryTotals& t, int32_t period, SummaryVariant v) {
  const int32_t incoming = wrap32(int64_t{t.incoming} - t.bbs);
  const Row rows[] = {
      {"Total Sessions ", t.n, 7, &t.all, t.total_time, 0, true},
      {"Incoming calls ", incoming, 7, &t.in, t.incoming_only_time(), incoming},
      {"Total BBS calls ", t.bbs, 6, nullptr, t.bbs_time, t.bbs},
      {"Outgoing calls ", t.outgoing, 7, &t.out, t.outgoing_time, t.outgoing},
      {"Aborted session ", t.aborted, 6, nullptr, t.aborted_time, t.aborted},
  };
  const bool row_on[] = {opt.total_row, opt.incoming_row, v == SummaryVariant::kFull && opt.bbs_row,
                         opt.outgoing_row, opt.aborted_row};
  const ShownColumns cells(kColumns, [&opt](const SummaryColumn& c) {
    return c.cell == SummaryCell::kLabel || opt.*c.shown;
  });
  ShortStr line;
  for (size_t i = 0; i < std::size(rows); ++i) {
    if (!row_on[i]) continue;
    frame.write_row(out, line, cells.entries(), [&](ShortStr& into, const SummaryColumn& c) {
      summary_cell(into, c.cell, rows[i], t, period);
    });
  }
  out.write_centred(frame.bottom());
}

// The histograms and the speed line that follow the table, each when switched on.
void write_sections(ReportFile& out, const TemplateStore& captions, const SummaryOptions& opt,
                    const SummaryTotals& t, int32_t period, SummaryVariant v) {
  if (opt.time_histogram) write_time_histogram(out, captions, opt, t, period, v);
  if (opt.session_histogram) write_session_histogram(out, captions, opt, t, v);
  if (opt.speed_line && v == SummaryVariant::kFull)
    write_speed_line(out, captions, t, opt.line_speed);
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
  const TableFrame frame = summary_frame(frames, opt);
  frame.write_head(call.report);

  const SummaryTotals t = read_totals(call.data, v);
  const int32_t period =
      period_minutes(v, req.host_kind, opt.from_hour, opt.to_hour, opt.period_hours);
  write_rows(call.report, frame, opt, t, period, v);
  write_sections(call.report, captions.store, opt, t, period, v);
  return call.finish();
}

}  // namespace dodove
