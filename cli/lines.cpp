// dodove lines and dodove transfer: the lines table of a binary lines data
// file and the transfer table of a transfer data file; and the demo's data
// for both.
#include <string>
#include <vector>

#include "commands.h"
#include "demo_data.h"

namespace cli {

void add_lines_command(CLI::App& app, const SetUp& setup) {
  auto args = std::make_shared<ReportArgs>();
  auto* sub = app.add_subcommand("lines", "append the lines table of a binary lines data file");
  add_report_options(sub, *args);
  args->lines_file = true;
  sub->callback([args, &setup] { run_report(setup, *args, MakeLinesTable); });
}

void add_transfer_command(CLI::App& app, const SetUp& setup) {
  struct Args {
    ReportArgs report;
    TransferTableOptions options{};
  };
  auto args = std::make_shared<Args>();
  auto* sub = app.add_subcommand(
      "transfer", "append the netmail, echomail and file traffic per link of a transfer data file");
  add_report_options(sub, args->report);
  TransferTableOptions& o = args->options;
  add_switch(sub, o.AddressColumn, "address", "the FTN Address column");
  add_switch(sub, o.NetmailGroup, "netmail", "the Netmail columns");
  add_switch(sub, o.EchomailGroup, "echomail", "the Echomail columns");
  add_switch(sub, o.FilesGroup, "files", "the Files & TICs columns");
  add_switch(sub, o.Table, "table", "the whole table (only an empty line is appended)");
  sub->callback([args, &setup] {
    run_report(setup, args->report,
               [&](const ReportRequest* r) { return MakeTransferTable(r, &args->options); });
  });
}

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
  TransferTableOptions all{1, 0, 0, 1, 1, 1, 0, 1};
  run_report(folder.setup, transfer,
             [&](const ReportRequest* r) { return MakeTransferTable(r, &all); });
}

namespace {

// The demo's lines over the day of its sessions, Thursday 24 Dec 2026.
std::vector<datafiles::LineData> demo_lines() {
  const datafiles::Stamp day_start{2026, 12, 4, 24, 0, 0, 0, 0};
  const datafiles::Stamp day_end{2026, 12, 4, 24, 23, 59, 59, 999};
  const datafiles::Stamp evening{2026, 12, 4, 24, 22, 0, 0, 0};
  const datafiles::Stamp morning{2026, 12, 4, 24, 7, 0, 0, 0};
  return {
      {"Modem line 1 (V.34, 33600)", false, day_start, day_end, 1},
      {"Modem line 2 (V.32bis, 14400)", false, morning, evening, 2},
      {"TCP/IP channel (binkp)", true, day_start, day_end, 3},
  };
}

int32_t share(int32_t bytes, int percent) {
  return static_cast<int32_t>(int64_t{bytes} * percent / 100);
}

int32_t pieces(int32_t bytes, int32_t piece) {
  return bytes > 0 ? bytes / piece + 1 : 0;
}

// One transfer record per link of the demo's sessions (BBS calls have no
// link): of each session's bytes 5% netmail, 60% echomail, 34% files and
// 1% TIC files. The first part of each count is the received direction.
std::vector<datafiles::TransferData> demo_transfer() {
  std::vector<datafiles::TransferData> links;
  for (const datafiles::SessionData& s : datafiles::demo_sessions()) {
    if (s.address.empty()) continue;
    datafiles::TransferData* t = nullptr;
    for (datafiles::TransferData& l : links)
      if (l.address == s.address) t = &l;
    if (!t) {
      links.push_back(datafiles::TransferData{});
      t = &links.back();
      t->address = s.address;
    }
    t->netmail_received += share(s.received, 5);
    t->netmail_sent += share(s.sent, 5);
    t->echomail_received += share(s.received, 60);
    t->echomail_sent += share(s.sent, 60);
    t->files_received[0] += share(s.received, 34);
    t->files_sent[0] += share(s.sent, 34);
    t->files_received[1] += share(s.received, 1);
    t->files_sent[1] += share(s.sent, 1);
    t->netmail_count[0] += pieces(share(s.received, 5), 1500);
    t->netmail_count[1] += pieces(share(s.sent, 5), 1500);
    t->echomail_count[0] += pieces(share(s.received, 60), 2500);
    t->echomail_count[1] += pieces(share(s.sent, 60), 2500);
    t->files_count[0] += pieces(share(s.received, 34), 65536);
    t->files_count[1] += pieces(share(s.received, 1), 1024);
    t->files_count[2] += pieces(share(s.sent, 34), 65536);
    t->files_count[3] += pieces(share(s.sent, 1), 1024);
  }
  return links;
}

}  // namespace

void write_lines_demo_data(const ReportFolder& folder) {
  datafiles::write_lines_file(folder.lines(), demo_lines());
  datafiles::write_transfer_file(folder.transfer(), demo_transfer());
}

}  // namespace cli
