// dodove summary and summary-i: the summary table of a session data file
// with its histograms (and, for summary, the average line speed line).
#include <cstring>
#include <string>

#include "commands.h"

namespace cli {

namespace {

// What one summary subcommand parses into. The last four fields stay plain strings while options
// are read, because the record's own text fields have a fixed size; fill_texts moves them over
// once they are final.
struct SummaryArgs {
  ReportArgs report;
  SummaryOptions options{};
  std::string from = "00", to = "00", line_speed = "33600", period_hours;
};

// The hour fields of the record hold two characters; a longer text is
// refused rather than cut.
void fill_hour(HourStr& out, const std::string& text, const char* what) {
  if (text.size() > sizeof out.text)
    throw Failure{2, std::string(what) + " takes at most two characters: " + text};
  // The size check above bounds both the length byte and the copy. The text is not padded: "7" is
  // stored with length 1, "00" with length 2.
  out.len = static_cast<uint8_t>(text.size());
  std::memcpy(out.text, text.data(), text.size());
}

// Has to run after the strings have their final values and before the record goes to the library;
// a text that does not fit ends the command here, before a report is begun.
void fill_texts(SummaryArgs& a) {
  fill_hour(a.options.FromHour, a.from, "--from");
  fill_hour(a.options.ToHour, a.to, "--to");
  fill(a.options.LineSpeed, a.line_speed, "--line-speed");
  fill(a.options.PeriodHours, a.period_hours, "--period-hours");
}

void add_summary_subcommand(CLI::App& app, const SetUp& setup, bool i_variant) {
  auto args = std::make_shared<SummaryArgs>();
  auto* sub = i_variant ? app.add_subcommand("summary-i",
                                             "append the summary table and histograms without BBS "
                                             "calls and the speed line")
                        : app.add_subcommand("summary",
                                             "append the summary table, its histograms and the "
                                             "average line speed");
  add_report_options(sub, args->report);
  sub->add_option("--caption-variant", args->report.caption_variant,
                  "caption block: 0 TBLHSTCAPTION, 1 DIALUPTHC, 2 IPTHC, 3 GTHC, other: none")
      ->check(whole_number(INT32_MIN, INT32_MAX))
      ->type_name("N");
  // A reference into the shared object, not a copy: the switches and the --bar-spacing callback
  // write through it during the parse, when this function has long returned. The subcommand's
  // callback holds the pointer that keeps it valid.
  SummaryOptions& o = args->options;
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
  sub->add_option("--from", args->from, "hour of day the period begins (default 00)")
      ->type_name("HOUR");
  sub->add_option("--to", args->to, "hour of day the period ends (default 00: a whole day)")
      ->type_name("HOUR");
  if (!i_variant)
    sub->add_option("--line-speed", args->line_speed, "nominal line speed (default 33600)")
        ->type_name("BPS");
  sub->add_option("--period-hours", args->period_hours,
                  "length of the period in hours (host kind 4128)")
      ->type_name("N");
  // The arguments are captured by shared pointer, but setup only by reference, so the caller's
  // SetUp must live until the parse is over. main declares it beside the app for that reason or
  // not, the lifetime is what counts.
  sub->callback([args, &setup, i_variant] {
    fill_texts(*args);
    run_report(setup, args->report, [&](const ReportRequest* r) {
      return i_variant ? MakeSummaryTableI(r, &args->options) : MakeSummaryTable(r, &args->options);
    });
  });
}

}  // namespace

void add_summary_command(CLI::App& app, const SetUp& setup) {
  add_summary_subcommand(app, setup, false);
  add_summary_subcommand(app, setup, true);
}

void append_summary_report(const ReportFolder& folder) {
  // A whole day of every kind of session, every row, column and section,
  // the bars spaced; then the I variant of the same, under its own caption
  // block (GTHC, then IPTHC).
  for (bool i_variant : {false, true}) {
    // Fresh arguments for each pass, so that nothing set for the first report carries over into
    // the second.
    SummaryArgs a;
    a.report.data = folder.sessions();
    a.report.report = folder.report;
    a.report.caption_variant = i_variant ? 2 : 3;
    // The values go by position: sixteen ones for the rows, columns, sections and bar spacing,
    // then four empty text fields that fill_texts fills below. A field added to or moved within
    // SummaryOptions changes what this line means.
    a.options = SummaryOptions{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, {}, {}, {}, {}};
    // A folder of 48 hours gets the text "48" and the other host kind; one of 24 hours or less
    // keeps the default kind and an empty period text.
    if (folder.period_hours > 24) {
      // A period of several days: this host kind takes its length in hours.
      a.report.host_kind = DODOVE_HOSTKIND_PERIOD_HOURS;
      a.period_hours = std::to_string(folder.period_hours);
    }
    // Must follow both the assignment of options, which would wipe the texts again, and the choice
    // of period_hours above.
    fill_texts(a);
    run_report(folder.setup, a.report, [&](const ReportRequest* r) {
      return i_variant ? MakeSummaryTableI(r, &a.options) : MakeSummaryTable(r, &a.options);
    });
  }
}

}  // namespace cli
