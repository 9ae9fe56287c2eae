// dodove detail-numbered, detail-i, links and links-extended: the numbered
// detail tables and the two link tables.
#include "commands.h"

namespace cli {

namespace {

// The type of a report export that takes this options record. Since the record and the export
// share one template parameter, pairing an export with another table's record does not compile.
template <typename Options>
using Export = int32_t(DODOVE_CALL*)(const ReportRequest*, const Options*);

// A subcommand of one report export; add_flags adds its --no- flags.
template <typename Options, typename AddFlags>
void add_table_command(CLI::App& app, const SetUp& setup, const std::string& name,
                       const std::string& what, Export<Options> make, AddFlags add_flags) {
  struct Args {
    ReportArgs report;
    Options options{};
  };
  // The options bind to fields inside args, and the callback reads them only when the command line
  // is parsed, after this function has returned. The callback's shared copy keeps the record alive
  // until then. The setup is held by reference, so it must outlive the app.
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand(name, what);
  add_report_options(sub, args->report);
  add_flags(sub, args->options);
  sub->callback([args, &setup, make] {
    run_report(setup, args->report,
               [&](const ReportRequest* r) { return make(r, &args->options); });
  });
}

// The same export call as the subcommand's, but with the request filled from the folder instead of
// the command line. It appends to the folder's report file, so the order of calls is the order of
// the tables.
template <typename Options>
void append_table(const ReportFolder& folder, const std::string& data, int32_t host_kind,
                  Export<Options> make, const Options& options) {
  ReportArgs args;
  args.data = data;
  args.report = folder.report;
  args.host_kind = host_kind;
  run_report(folder.setup, args, [&](const ReportRequest* r) { return make(r, &options); });
}

}  // namespace

void add_tables_commands(CLI::App& app, const SetUp& setup) {
  add_table_command<DetailTableOptions>(
      app, setup, "detail-numbered",
      "append the detail table with line numbers of a numbered session data file", MakeDetailTableM,
      [](CLI::App* sub, DetailTableOptions& o) { add_detail_switches(sub, o, true); });
  // This shares its options record with detail-numbered; only the last argument to
  // add_detail_switches sets their flags apart.
  add_table_command<DetailTableOptions>(
      app, setup, "detail-i",
      "append the numbered detail table without DCE, with a right-aligned CPS", MakeDetailTableI,
      [](CLI::App* sub, DetailTableOptions& o) { add_detail_switches(sub, o, false); });
  add_table_command<LinkTableOptions>(
      app, setup, "links", "append the link table of a link data file", MakeLinkTable,
      [](CLI::App* sub, LinkTableOptions& o) {
        add_switch(sub, o.AddressColumn, "address", "the FTN Address column");
        add_switch(sub, o.SessionsColumn, "sessions", "the N (session count) column");
        add_switch(sub, o.SendColumn, "send", "the Send column");
        add_switch(sub, o.ReceiveColumn, "rece", "the Rece column");
        add_switch(sub, o.AllColumn, "all", "the All column");
        add_switch(sub, o.OnLineColumn, "online", "the On Line column");
        add_switch(sub, o.TimeShareColumn, "time-share", "the %Time column");
        add_switch(sub, o.MailerColumn, "mailer", "the Mailer column");
      });
  add_table_command<ExtendedTableOptions>(
      app, setup, "links-extended",
      "append the extended link table (sysop, second AKA, station) of a link data file",
      MakeExtendedTable, [](CLI::App* sub, ExtendedTableOptions& o) {
        add_switch(sub, o.SysopColumn, "sysop", "the Sysop name column");
        add_switch(sub, o.SecondAkaColumn, "second-aka", "the Second AKA column");
        add_switch(sub, o.StationColumn, "station", "the Station name column");
      });
}

void append_tables_reports(const ReportFolder& folder) {
  // The ones are positional: each turns on the field at its place in the record, so a field added
  // there needs its value here too.
  const DetailTableOptions detail{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // Both detail tables read the one numbered session file under the TCP/IP host kind, while the
  // link tables pass host kind 0.
  append_table(folder, folder.numbered_sessions(), DODOVE_HOSTKIND_TCPIP, MakeDetailTableM, detail);
  append_table(folder, folder.numbered_sessions(), DODOVE_HOSTKIND_TCPIP, MakeDetailTableI, detail);
  append_table(folder, folder.links(), 0, MakeLinkTable, LinkTableOptions{1, 1, 1, 1, 1, 1, 1, 1});
  append_extended_links(folder, folder.links());
}

// The link file is a parameter, so a caller can add this table from a file other than the folder's
// own; the report file and setup still come from the folder.
void append_extended_links(const ReportFolder& folder, const std::string& links) {
  append_table(folder, links, 0, MakeExtendedTable, ExtendedTableOptions{1, 1, 1});
}

}  // namespace cli
