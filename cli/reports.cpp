// The table of reports: the detail tables, the summary tables, the link
// tables, the charts, the lines and the transfer table, each a subcommand
// and a step of every run, in the order a host makes them.
#include "reports.h"

#include <memory>
#include <stdexcept>

#include "commands.h"
#include "library_console.h"
#include "log_line.h"

namespace cli {

namespace {

using datafiles::DataFolder;

// Shared by the three detail tables. The parser keeps references to the fields of o, so o must
// outlive the parse; detail_flags sees to that with a shared pointer. Without with_dce there is no
// switch for the DCE column and its field keeps the value it came with.
void add_detail_switches(CLI::App* sub, DetailTableOptions& o, bool with_dce) {
  add_switch(sub, o.AddressColumn, "address", "the FTN Address column");
  add_switch(sub, o.SendColumn, "send", "the Send column");
  add_switch(sub, o.ReceiveColumn, "rece", "the Rece column");
  add_switch(sub, o.AllColumn, "all", "the All column");
  add_switch(sub, o.CpsColumn, "cps", "the CPS column");
  if (with_dce) add_switch(sub, o.DceColumn, "dce", "the DCE column");
  add_switch(sub, o.InColumn, "in", "the In column");
  add_switch(sub, o.OnLineColumn, "online", "the On Line column");
  add_switch(sub, o.OutColumn, "out", "the Out column");
  add_switch(sub, o.StatusColumn, "status", "the status column and its legend");
  add_switch(sub, o.BbsRows, "bbs", "the rows of BBS calls");
}

// The calling convention is part of the type, so a library function can be passed as a template
// argument or a pointer and still be called correctly.
template <typename Options>
using Export = int32_t(DODOVE_CALL*)(const ReportRequest*, const Options*);

// The call of an export with options that live as long as the call does.
template <typename Options>
ReportCall call_with(Export<Options> make, std::shared_ptr<Options> o) {
  // Holds the options by shared pointer, not by copy: the call is built before the command line is
  // parsed, and must see the values the switches write into the same object afterwards.
  return [make, o](const ReportRequest* r) { return make(r, o.get()); };
}

// For fixed options: the temporary a caller passes is gone when the call is made, so a copy goes
// into an object of its own.
template <typename Options>
ReportCall call_with(Export<Options> make, const Options& o) {
  return call_with(make, std::make_shared<Options>(o));
}

// A detail table's flags, and its run with every column on over TCP/IP,
// whose legend says so.
template <Export<DetailTableOptions> Make, bool kDce>
ReportCall detail_flags(CLI::App* sub, ReportArgs&) {
  // One object with two users: the parser writes to it through the switches, and the returned call
  // owns it and reads it when the report is made.
  auto o = std::make_shared<DetailTableOptions>();
  add_detail_switches(sub, *o, kDce);
  return call_with(Make, o);
}

template <Export<DetailTableOptions> Make>
ReportCall detail_every(const RunSettings&, ReportArgs& args) {
  // Written into the caller's args, not into the options. This works because ReportRun::append
  // asks for the call first and hands the same args to call_report afterwards.
  args.host_kind = DODOVE_HOSTKIND_TCPIP;
  // Eleven ones, as many as add_detail_switches has switches with the DCE column. The numbered
  // table without DCE takes the same values, since this function does not know about kDce.
  return call_with(Make, DetailTableOptions{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
}

ReportCall link_flags(CLI::App* sub, ReportArgs&) {
  auto o = std::make_shared<LinkTableOptions>();
  add_switch(sub, o->AddressColumn, "address", "the FTN Address column");
  add_switch(sub, o->SessionsColumn, "sessions", "the N (session count) column");
  add_switch(sub, o->SendColumn, "send", "the Send column");
  add_switch(sub, o->ReceiveColumn, "rece", "the Rece column");
  add_switch(sub, o->AllColumn, "all", "the All column");
  add_switch(sub, o->OnLineColumn, "online", "the On Line column");
  add_switch(sub, o->TimeShareColumn, "time-share", "the %Time column");
  add_switch(sub, o->MailerColumn, "mailer", "the Mailer column");
  return call_with(MakeLinkTable, o);
}

// Eight ones for the eight columns link_flags has switches for. The values go by position, so a
// field added to the struct needs one here too, or it stays off in a full run.
ReportCall link_every(const RunSettings&, ReportArgs&) {
  return call_with(MakeLinkTable, LinkTableOptions{1, 1, 1, 1, 1, 1, 1, 1});
}

ReportCall extended_flags(CLI::App* sub, ReportArgs&) {
  auto o = std::make_shared<ExtendedTableOptions>();
  add_switch(sub, o->SysopColumn, "sysop", "the Sysop name column");
  add_switch(sub, o->SecondAkaColumn, "second-aka", "the Second AKA column");
  add_switch(sub, o->StationColumn, "station", "the Station name column");
  return call_with(MakeExtendedTable, o);
}

ReportCall extended_every(const RunSettings&, ReportArgs&) {
  return call_with(MakeExtendedTable, ExtendedTableOptions{1, 1, 1});
}

ReportCall busy_flags(CLI::App* sub, ReportArgs&) {
  // Starts from the whole day, not from an empty struct, so that leaving out either option gives
  // the default its help text names.
  auto o = std::make_shared<BusyOptions>(BusyOptions{0, 24});
  sub->add_option("--start", o->StartHour, "hour of day the chart begins at (default 0)")
      ->check(whole_number(0, 23))
      ->type_name("HOUR");
  // Each range is checked on its own, so the chart may run past midnight: --start 18 --hours 12
  // passes both checks and ends at hour 30, which is 6 the next morning.
  sub->add_option("--hours", o->HourCount, "hours the chart spans (default 24)")
      ->check(whole_number(1, 48))
      ->type_name("N");
  return call_with(MakeBusyHistogram, o);
}

ReportCall busy_every(const RunSettings&, ReportArgs&) {
  return call_with(MakeBusyHistogram, BusyOptions{0, 24});
}

ReportCall link_histogram_flags(CLI::App* sub, ReportArgs&) {
  // These flags can only turn a field on; one that is not given leaves its field as it was made.
  // Each callback holds the shared pointer, since it runs during the parse, after this function
  // has returned.
  auto o = std::make_shared<LinkHistogramOptions>();
  sub->add_flag_callback(
      "--spacers", [o] { o->SpacerLines = 1; }, "a spacer line after each link's row");
  sub->add_flag_callback(
      "--skip-empty", [o] { o->SkipEmpty = 1; }, "no row for a link whose two bars are empty");
  sub->add_flag_callback(
      "--fill", [o] { o->FillBars = 1; },
      "fill the rest of each bar with the frames' FCHARTTTABLE glyph");
  return call_with(MakeLinkHistogram, o);
}

ReportCall link_histogram_every(const RunSettings&, ReportArgs&) {
  return call_with(MakeLinkHistogram, LinkHistogramOptions{1, 1, 1});
}

// This export takes no options, so a small lambda gives it the shape of the other calls. The table
// uses it for the subcommand and for the full run alike.
ReportCall lines_call() {
  return [](const ReportRequest* r) { return MakeLinesTable(r); };
}

ReportCall transfer_flags(CLI::App* sub, ReportArgs&) {
  auto o = std::make_shared<TransferTableOptions>();
  add_switch(sub, o->AddressColumn, "address", "the FTN Address column");
  add_switch(sub, o->NetmailGroup, "netmail", "the Netmail columns");
  add_switch(sub, o->EchomailGroup, "echomail", "the Echomail columns");
  add_switch(sub, o->FilesGroup, "files", "the Files & TICs columns");
  add_switch(sub, o->Table, "table", "the whole table (only an empty line is appended)");
  return call_with(MakeTransferTable, o);
}

// Eight values by position, though transfer_flags has switches for only five fields; three stay 0.
// The order must follow the struct's declaration, as the compiler would accept a swapped pair.
ReportCall transfer_every(const RunSettings&, ReportArgs&) {
  return call_with(MakeTransferTable, TransferTableOptions{1, 0, 0, 1, 1, 1, 0, 1});
}

}  // namespace

// The one list that the subcommands, the --reports names and the full run are all made from: a new
// row appears in each of them. The order of the rows is the order in which a run appends its
// reports.
const std::vector<ReportKind>& report_kinds() {
  // Made at the first call and kept until the program ends, so the pointers and references the
  // functions below give out stay valid. The three truth values in a row are detail, lines_file
  // and loads_caption_block; the last two functions make the call for the subcommand and for a
  // full run.
  static const std::vector<ReportKind> kinds = {
      {"detail", "append the detail table of a session data file", &DataFolder::sessions, true,
       false, false, detail_flags<MakeDetailTable, true>, detail_every<MakeDetailTable>},
      {"summary", "append the summary table, its histograms and the average line speed",
       &DataFolder::sessions, false, false, true,
       [](CLI::App* sub, ReportArgs& a) { return add_summary_flags(sub, a, false); },
       [](const RunSettings& s, ReportArgs& a) { return every_summary(s, a, false); }},
      {"summary-i", "append the summary table and histograms without BBS calls and the speed line",
       &DataFolder::sessions, false, false, true,
       [](CLI::App* sub, ReportArgs& a) { return add_summary_flags(sub, a, true); },
       [](const RunSettings& s, ReportArgs& a) { return every_summary(s, a, true); }},
      {"detail-numbered",
       "append the detail table with line numbers of a numbered session data file",
       &DataFolder::numbered_sessions, true, false, false, detail_flags<MakeDetailTableM, true>,
       detail_every<MakeDetailTableM>},
      {"detail-i", "append the numbered detail table without DCE, with a right-aligned CPS",
       &DataFolder::numbered_sessions, true, false, false, detail_flags<MakeDetailTableI, false>,
       detail_every<MakeDetailTableI>},
      {"links", "append the link table of a link data file", &DataFolder::links, false, false,
       false, link_flags, link_every},
      {"links-extended",
       "append the extended link table (sysop, second AKA, station) of a link data file",
       &DataFolder::links, false, false, false, extended_flags, extended_every},
      {"busy", "append the busy histogram (hour by hour) of a session data file",
       &DataFolder::sessions, false, false, false, busy_flags, busy_every},
      {"link-histogram", "append the traffic and time histogram of a link data file",
       &DataFolder::links, false, false, false, link_histogram_flags, link_histogram_every},
      {"lines", "append the lines table of a binary lines data file", &DataFolder::lines, false,
       true, false, [](CLI::App*, ReportArgs&) { return lines_call(); },
       [](const RunSettings&, ReportArgs&) { return lines_call(); }},
      {"transfer", "append the netmail, echomail and file traffic per link of a transfer data file",
       &DataFolder::transfer, false, false, false, transfer_flags, transfer_every},
  };
  return kinds;
}

std::string report_names() {
  std::string names;
  for (const ReportKind& k : report_kinds())
    names += (names.empty() ? "" : ", ") + std::string(k.name);
  return names;
}

// For names written in the code: an unknown one is a logic_error, a mistake in the program. Names
// typed by the user go through reports_named, which answers with exit code 2.
const ReportKind& report_kind(std::string_view name) {
  for (const ReportKind& k : report_kinds())
    if (name == k.name) return k;
  throw std::logic_error("no report " + std::string(name));
}

std::vector<const ReportKind*> every_report() {
  std::vector<const ReportKind*> kinds;
  for (const ReportKind& k : report_kinds()) kinds.push_back(&k);
  return kinds;
}

// Takes the names between commas and marks each one's row, then collects the marked rows. The
// result is therefore in table order without repeats, whatever was typed: "links,detail,links"
// gives detail, then links.
std::vector<const ReportKind*> reports_named(const std::string& list) {
  std::vector<bool> chosen(report_kinds().size());
  size_t at = 0;
  for (;;) {
    size_t comma = list.find(',', at);
    // The last name has no comma after it and runs to the end of the list. Nothing is trimmed, so
    // "detail, busy" fails at " busy" with its blank.
    std::string name = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    size_t i = 0;
    while (i < report_kinds().size() && name != report_kinds()[i].name) ++i;
    // An empty name matches no row either, so an empty list, a doubled comma and a comma at the
    // end are all refused here.
    if (i == report_kinds().size())
      throw Failure{2,
                    "--reports: \"" + name + "\" is no report; the reports are " + report_names()};
    chosen[i] = true;
    if (comma == std::string::npos) break;
    // May equal the list's length after a final comma; substr allows that and gives an empty name,
    // which the next round refuses. In "links,busy" the comma is at 5 and the next name starts at
    // 6.
    at = comma + 1;
  }
  std::vector<const ReportKind*> kinds;
  for (size_t i = 0; i < chosen.size(); ++i)
    if (chosen[i]) kinds.push_back(&report_kinds()[i]);
  return kinds;
}

// The callbacks keep a reference to setup, so it must live until the parse is over, as parsing is
// what runs them.
void add_report_commands(CLI::App& app, const SetUp& setup) {
  for (const ReportKind& kind : report_kinds()) {
    // Each subcommand has arguments of its own. The parser writes into them and the callback
    // shares them, so they outlive this loop.
    auto args = std::make_shared<ReportArgs>();
    args->lines_file = kind.lines_file;
    CLI::App* sub = app.add_subcommand(kind.name, kind.help);
    add_report_options(sub, *args);
    // Adds the kind's own options and returns the call bound to them; the call is not made until
    // the callback runs, when the options have their values.
    ReportCall call = kind.add_flags(sub, *args);
    sub->callback([args, call, &setup] { run_report(setup, *args, call); });
  }
}

ReportRun::ReportRun(const SetUp& setup, std::string report)
    : setup_(setup), report_(std::move(report)) {
  // Done once for the whole run, before any caption or report, which both need the library set up.
  set_up_library(setup_);
}

void ReportRun::caption(const std::string& text) {
  // Needed before the first caption and again after a report that has put its own caption block in
  // place; captions that follow one another share one set-up.
  if (!caption_block_) set_up_plugin(setup_);
  caption_block_ = true;
  write_plugin_caption(setup_.verbose, report_, text);
}

void ReportRun::append(const ReportKind& kind, const std::string& data,
                       const RunSettings& settings) {
  // Fresh arguments for each report, so a host kind or caption variant that one kind sets does not
  // carry over to the next.
  ReportArgs args;
  args.data = data;
  args.report = report_;
  args.lines_file = kind.lines_file;
  // Must come before the two uses of args below: besides returning the call, it may fill in fields
  // of args, such as the host kind of the detail tables.
  ReportCall call = kind.every(settings, args);
  // A variant from 0 to 3 means this report loads a caption block in place of the one caption()
  // set up, so the next caption must set it up again. With any other variant the block stays and
  // the flag with it.
  if (kind.loads_caption_block && args.caption_variant >= 0 && args.caption_variant <= 3)
    caption_block_ = false;
  call_report(setup_.verbose, args, call);
}

namespace {

// "Wednesday, 30 December 2026", in the library's names of the weekday and
// the month.
std::string day_caption(bool verbose, int64_t day) {
  const ftn::Date d = ftn::civil_from_days(day);
  // Texts with a length field, filled in by the library; the strings below are built from that
  // length and do not look for a closing zero byte.
  ShortStr weekday{}, month{};
  call_library(verbose, [&] {
    GetStDayOfWeek(&weekday, ftn::day_of_week(day));
    GetStMonth(&month, d.month);
  });
  return std::string(weekday.text, weekday.len) + ", " + std::to_string(d.day) + " " +
         std::string(month.text, month.len) + " " + std::to_string(d.year);
}

}  // namespace

// One general caption, then the kinds in the order given. With three days and all eleven kinds,
// the three detail tables are made once a day and the other eight once: 17 reports under 10
// captions.
void append_reports(ReportRun& run, const DataFolder& folder,
                    const std::vector<const ReportKind*>& kinds, const RunSettings& settings,
                    const std::vector<ReportDay>& days) {
  // Exactly 24 hours still counts as the day; from 25 on the caption does not speak of one.
  run.caption(settings.period_hours > 24 ? "Mailer sessions" : "Mailer sessions of the day");
  for (const ReportKind* kind : kinds) {
    // Only detail tables are split by day. Other kinds, and detail tables when no days are given,
    // are made once from the data of the whole period.
    if (!kind->detail || days.empty()) {
      // kind->data points to a member function of DataFolder that gives the path for this kind;
      // the loop below calls the same function on the day's own folder.
      run.append(*kind, (folder.*kind->data)(), settings);
      continue;
    }
    for (const ReportDay& day : days) {
      // Written before each table, as the caption is what tells one day's table from the next. If
      // a summary has loaded its own block in between, caption() first sets the block up again.
      run.caption(day_caption(run.verbose(), day.day));
      run.append(*kind, (day.folder.*kind->data)(), settings);
    }
  }
}

}  // namespace cli
