// dodove summary and summary-i: the summary table of a session data file
// with its histograms (and, for summary, the average line speed line).
#include <cstring>
#include <memory>
#include <string>

#include "reports.h"

namespace cli {

namespace {

struct SummaryArgs {
  SummaryOptions options{};
  std::string from = "00", to = "00", line_speed = "33600", period_hours;
};

// The record's hour fields hold two characters, its texts 255 bytes; a
// longer text is refused rather than cut.
CLI::Validator at_most(size_t bytes, const std::string& what) {
  return CLI::Validator(
      [bytes, what](std::string& text) {
        return text.size() <= bytes ? std::string() : what + ": " + text;
      },
      "");
}

void fill_hour(HourStr& out, const std::string& text) {
  out.len = static_cast<uint8_t>(text.size());
  std::memcpy(out.text, text.data(), text.size());
}

// The options record with its texts, at the time of the call.
ReportCall call_of(std::shared_ptr<SummaryArgs> a, bool i_variant) {
  return [a, i_variant](const ReportRequest* r) {
    SummaryOptions& o = a->options;
    fill_hour(o.FromHour, a->from);
    fill_hour(o.ToHour, a->to);
    fill(o.LineSpeed, a->line_speed, "--line-speed");
    fill(o.PeriodHours, a->period_hours, "--period-hours");
    return i_variant ? MakeSummaryTableI(r, &o) : MakeSummaryTable(r, &o);
  };
}

}  // namespace

ReportCall add_summary_flags(CLI::App* sub, ReportArgs& args, bool i_variant) {
  auto a = std::make_shared<SummaryArgs>();
  sub->add_option("--caption-variant", args.caption_variant,
                  "caption block: 0 TBLHSTCAPTION, 1 DIALUPTHC, 2 IPTHC, 3 GTHC, other: none")
      ->check(whole_number(INT32_MIN, INT32_MAX))
      ->type_name("N");
  SummaryOptions& o = a->options;
  add_switch(sub, o.TotalRow, "total", "the label column and the Total Sessions row");
  if (!i_variant) add_switch(sub, o.BbsRow, "bbs", "the Total BBS calls row and the BBS bars");
  add_switch(sub, o.IncomingRow, "incoming", "the Incoming calls row and bars");
  add_switch(sub, o.OutgoingRow, "outgoing", "the Outgoing calls row and bars");
  add_switch(sub, o.AbortedRow, "aborted", "the Aborted session row and bar");
  add_switch(sub, o.SendColumn, "send", "the Send column");
  add_switch(sub, o.ReceiveColumn, "rece", "the Rece column");
  add_switch(sub, o.AllColumn, "all", "the All column");
  add_switch(sub, o.CpsColumn, "cps", "the Av. CPS column");
  add_switch(sub, o.OnLineColumn, "online", "the On Line column");
  add_switch(sub, o.SessionShareColumn, "ses-share", "the % Ses column");
  add_switch(sub, o.TimeShareColumn, "time-share", "the % Time column");
  add_switch(sub, o.TimeHistogram, "time-histogram", "the time histogram");
  add_switch(sub, o.SessionHistogram, "session-histogram", "the session histogram");
  if (!i_variant)
    add_switch(sub, o.SpeedLine, "speed-line",
               "the average line speed line (host kinds 8194 and 8197 never write it)");
  sub->add_flag_callback(
      "--bar-spacing", [&o] { o.BarSpacing = 1; }, "an axis line after every histogram bar");
  const auto hour = at_most(2, "takes at most two characters");
  sub->add_option("--from", a->from, "hour of day the period begins (default 00)")
      ->check(hour)
      ->type_name("HOUR");
  sub->add_option("--to", a->to, "hour of day the period ends (default 00: a whole day)")
      ->check(hour)
      ->type_name("HOUR");
  const auto text = at_most(255, "takes at most 255 bytes");
  if (!i_variant)
    sub->add_option("--line-speed", a->line_speed, "nominal line speed (default 33600)")
        ->check(text)
        ->type_name("BPS");
  sub->add_option("--period-hours", a->period_hours,
                  "length of the period in hours (host kind 4128)")
      ->check(text)
      ->type_name("N");
  return call_of(a, i_variant);
}

ReportCall every_summary(const RunSettings& run, ReportArgs& args, bool i_variant) {
  // Every row, column and section, the bars spaced, under a caption block
  // of its own (GTHC, and IPTHC for the I variant).
  auto a = std::make_shared<SummaryArgs>();
  args.caption_variant = i_variant ? 2 : 3;
  a->options = SummaryOptions{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, {}, {}, {}, {}};
  a->options.SpeedLine = run.speed_line ? 1 : 0;
  a->line_speed = run.line_speed;
  if (run.period_hours > 24) {
    // A period of several days: this host kind takes its length in hours.
    args.host_kind = DODOVE_HOSTKIND_PERIOD_HOURS;
    a->period_hours = std::to_string(run.period_hours);
  }
  return call_of(a, i_variant);
}

}  // namespace cli
