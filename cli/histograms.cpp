// dodove busy and dodove link-histogram: the two charts.
#include <string>

#include "commands.h"

namespace cli {

void add_histograms_commands(CLI::App& app, const SetUp& setup) {
  struct BusyArgs {
    ReportArgs report;
    // The same whole day, from hour 0 for 24 hours, that append_histograms_report asks for; it
    // stands when neither option is given.
    BusyOptions options{0, 24};
  };
  auto busy = std::make_shared<BusyArgs>();
  auto* b =
      app.add_subcommand("busy", "append the busy histogram (hour by hour) of a session data file");
  add_report_options(b, busy->report);
  b->add_option("--start", busy->options.StartHour, "hour of day the chart begins at (default 0)")
      ->check(whole_number(0, 23))
      ->type_name("HOUR");
  // Checked apart from --start, so a chart may run past midnight: --start 20 --hours 12 passes
  // both checks.
  b->add_option("--hours", busy->options.HourCount, "hours the chart spans (default 24)")
      ->check(whole_number(1, 48))
      ->type_name("N");
  b->callback([busy, &setup] {
    run_report(setup, busy->report,
               [&](const ReportRequest* r) { return MakeBusyHistogram(r, &busy->options); });
  });

  struct LinkArgs {
    ReportArgs report;
    bool spacers = false, skip_empty = false, fill = false;
  };
  // The flags write into this record during parsing, after the function has returned; the
  // callback's copy of the pointer keeps it alive.
  auto link = std::make_shared<LinkArgs>();
  auto* l = app.add_subcommand("link-histogram",
                               "append the traffic and time histogram of a link data file");
  add_report_options(l, link->report);
  l->add_flag("--spacers", link->spacers, "a spacer line after each link's row");
  l->add_flag("--skip-empty", link->skip_empty, "no row for a link whose two bars are empty");
  l->add_flag("--fill", link->fill,
              "fill the rest of each bar with the frames' FCHARTTTABLE glyph");
  l->callback([link, &setup] {
    // Built inside the callback because the flags have their final values only after parsing;
    // built outside, it would hold the three defaults.
    LinkHistogramOptions o{link->spacers, link->skip_empty, link->fill};
    run_report(setup, link->report,
               [&](const ReportRequest* r) { return MakeLinkHistogram(r, &o); });
  });
}

// Needs both the session file and the link file in the folder. run_report throws on failure, so
// when the busy chart fails, the link chart is not attempted.
void append_histograms_report(const ReportFolder& folder) {
  ReportArgs busy;
  busy.data = folder.sessions();
  busy.report = folder.report;
  BusyOptions day{0, 24};
  run_report(folder.setup, busy,
             [&](const ReportRequest* r) { return MakeBusyHistogram(r, &day); });

  ReportArgs links;
  links.data = folder.links();
  links.report = folder.report;
  LinkHistogramOptions all{1, 1, 1};
  run_report(folder.setup, links,
             [&](const ReportRequest* r) { return MakeLinkHistogram(r, &all); });
}

}  // namespace cli
