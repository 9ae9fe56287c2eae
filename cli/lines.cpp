// dodove lines and dodove transfer: the lines table of a binary lines data
// file and the transfer table of a transfer data file.
#include "commands.h"

namespace cli {

void add_lines_command(CLI::App& app, const SetUp& setup) {
  auto args = std::make_shared<ReportArgs>();
  auto* sub = app.add_subcommand("lines", "append the lines table of a binary lines data file");
  add_report_options(sub, *args);
  // Set in code, as no option offers it: this subcommand reads no other kind of data file.
  args->lines_file = true;
  sub->callback([args, &setup] { run_report(setup, *args, MakeLinesTable); });
}

void add_transfer_command(CLI::App& app, const SetUp& setup) {
  // One shared object holds the request fields and the switches, so a single capture keeps both
  // alive until the callback runs.
  struct Args {
    ReportArgs report;
    TransferTableOptions options{};
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand(
      "transfer", "append the netmail, echomail and file traffic per link of a transfer data file");
  add_report_options(sub, args->report);
  // The switches write through this reference into the shared object, so the bytes outlive this
  // function.
  TransferTableOptions& o = args->options;
  add_switch(sub, o.AddressColumn, "address", "the FTN Address column");
  add_switch(sub, o.NetmailGroup, "netmail", "the Netmail columns");
  add_switch(sub, o.EchomailGroup, "echomail", "the Echomail columns");
  add_switch(sub, o.FilesGroup, "files", "the Files & TICs columns");
  add_switch(sub, o.Table, "table", "the whole table (only an empty line is appended)");
  sub->callback([args, &setup] {
    // The wrapper adds the options, since run_report passes its call nothing but the request.
    run_report(setup, args->report,
               [&](const ReportRequest* r) { return MakeTransferTable(r, &args->options); });
  });
}

// Makes the same call as the lines subcommand, with the paths taken from folder instead of the
// command line.
void append_lines_report(const ReportFolder& folder) {
  ReportArgs lines;
  lines.data = folder.lines();
  lines.report = folder.report;
  lines.lines_file = true;
  run_report(folder.setup, lines, MakeLinesTable);
}

void append_transfer_report(const ReportFolder& folder) {
  ReportArgs transfer;
  transfer.data = folder.transfer();
  transfer.report = folder.report;
  // Filled by position, so a change in the field order of TransferTableOptions must be followed
  // here.
  TransferTableOptions all{1, 0, 0, 1, 1, 1, 0, 1};
  run_report(folder.setup, transfer,
             [&](const ReportRequest* r) { return MakeTransferTable(r, &all); });
}

}  // namespace cli
