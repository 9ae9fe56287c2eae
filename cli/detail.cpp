// dodove detail: the detail table of a session data file.
#include "commands.h"

namespace cli {

// Each switch keeps a reference to its byte in o, so o must outlive the parsing of the command
// line. Without with_dce, DceColumn is not touched and keeps the value the caller gave it.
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

void add_detail_command(CLI::App& app, const SetUp& setup) {
  struct Args {
    ReportArgs report;
    DetailTableOptions options{};
  };
  // Shared ownership keeps the bound fields alive: this function returns before parsing starts,
  // and the callback's copy of the pointer holds them until then. setup is captured by reference
  // and must outlive the app.
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand("detail", "append the detail table of a session data file");
  add_report_options(sub, args->report);
  add_detail_switches(sub, args->options, true);
  sub->callback([args, &setup] {
    run_report(setup, args->report,
               [&](const ReportRequest* r) { return MakeDetailTable(r, &args->options); });
  });
}

void append_detail_report(const ReportFolder& folder) {
  ReportArgs detail;
  detail.data = folder.sessions();
  detail.report = folder.report;
  detail.host_kind = DODOVE_HOSTKIND_TCPIP;
  // No add_switch runs on this path to set the defaults, so each of the eleven switches is turned
  // on by hand.
  DetailTableOptions all{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  run_report(folder.setup, detail,
             [&](const ReportRequest* r) { return MakeDetailTable(r, &all); });
}

}  // namespace cli
