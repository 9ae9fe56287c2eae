/* A host of DODove.dll as a Windows host developer builds one, linked with
   an import library of the DLL. It needs no C runtime, only kernel32, so the
   same source links with MinGW's ld and with lld-link under Microsoft's
   conventions, whichever import library it is given.

   It calls all 19 exports by name through the import library, checks that
   each call bound the export GetProcAddress finds by its name and by its
   ordinal, and writes the reports of some golden cases into the current
   folder, which holds the golden data/ files; the test compares the reports.
   Each check that fails is a line on standard output; the exit code is the
   number of them. */
#include <dodove.h>

#define K32 __declspec(dllimport)
typedef void* Handle;
typedef void (*Proc)(void);
K32 Handle __stdcall GetModuleHandleA(const char* name);
K32 Proc __stdcall GetProcAddress(Handle module, const char* name);
K32 Handle __stdcall GetStdHandle(unsigned long which);
K32 int __stdcall WriteFile(Handle file, const void* bytes, unsigned long size,
                            unsigned long* written, void* overlapped);
K32 Handle __stdcall CreateFileA(const char* path, unsigned long access, unsigned long share,
                                 void* security, unsigned long disposition,
                                 unsigned long attributes, Handle model);
K32 int __stdcall CloseHandle(Handle file);
K32 int __stdcall DeleteFileA(const char* path);
K32 void __stdcall ExitProcess(unsigned code);
#define GENERIC_WRITE 0x40000000ul
#define CREATE_ALWAYS 2ul
#define OPEN_EXISTING 3ul
#define NORMAL_FILE 0x80ul
#define NO_FILE ((Handle)(intptr_t)-1)

static unsigned failures;

static size_t length(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

static void say(const char* text) {
  unsigned long written;
  WriteFile(GetStdHandle((unsigned long)-11), text, (unsigned long)length(text), &written, 0);
}

static void check(int ok, const char* what, const char* detail) {
  if (ok) return;
  ++failures;
  say(what);
  if (detail) {
    say(": ");
    say(detail);
  }
  say("\r\n");
}

static void set(ShortStr* s, const char* text) {
  size_t n = length(text);
  s->len = (uint8_t)n;
  for (size_t i = 0; i < n; ++i) s->text[i] = text[i];
}

static int same(const ShortStr* s, const char* text) {
  size_t n = length(text);
  if (s->len != n) return 0;
  for (size_t i = 0; i < n; ++i)
    if (s->text[i] != text[i]) return 0;
  return 1;
}

static int exists(const char* path) {
  Handle h = CreateFileA(path, 0, 7, 0, OPEN_EXISTING, NORMAL_FILE, 0);
  if (h == NO_FILE) return 0;
  CloseHandle(h);
  return 1;
}

/* The library appends; a host makes the report file first. */
static void fresh(const char* path) {
  Handle h = CreateFileA(path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, NORMAL_FILE, 0);
  check(h != NO_FILE, "cannot make the report file", path);
  if (h != NO_FILE) CloseHandle(h);
}

/* The request of one report, into a fresh report file. */
static ReportRequest request;
static const ReportRequest* report(const char* data, const char* path) {
  set(&request.DataPath, data);
  set(&request.ReportPath, path);
  request.HostKind = 0;
  request.CaptionVariant = 0;
  fresh(path);
  return &request;
}

static void wrote(int32_t result, const char* path) {
  check(result == DODOVE_OK, "no report (the result is not 21)", path);
}

static DllNfo nfo;
static void check_reply(int32_t result, const char* call) {
  check(result == 0 && nfo.ReplyLen == 6 && nfo.Reply[0] == 'E' && nfo.Reply[5] == 'L',
        "no ExtDLL reply", call);
}

static void bindings(void) {
  /* In the order of the ordinals, 1 to 19. */
  static const char* const names[] = {
      "MakeLinkTable",      "SetDllPluginNfo",   "SetCharsCh",
      "WritePluginCaption", "MakeLinkHistogram", "MakeBusyHistogram",
      "MakeTransferTable",  "MakeLinesTable",    "MakeSummaryTableI",
      "MakeSummaryTable",   "MakeExtendedTable", "MakeDetailTableI",
      "MakeDetailTableM",   "MakeDetailTable",   "GetDLLVersionInfo",
      "GetStDayOfWeek",     "ExtDLLNfo",         "_stNma",
      "GetStMonth"};
  /* The addresses the import library bound (no static table: a dllimport
     address is known only once the program is loaded). */
  Proc linked[19];
  Handle dll = GetModuleHandleA("DODove.dll");
  uintptr_t i;

  linked[0] = (Proc)MakeLinkTable;
  linked[1] = (Proc)SetDllPluginNfo;
  linked[2] = (Proc)SetCharsCh;
  linked[3] = (Proc)WritePluginCaption;
  linked[4] = (Proc)MakeLinkHistogram;
  linked[5] = (Proc)MakeBusyHistogram;
  linked[6] = (Proc)MakeTransferTable;
  linked[7] = (Proc)MakeLinesTable;
  linked[8] = (Proc)MakeSummaryTableI;
  linked[9] = (Proc)MakeSummaryTable;
  linked[10] = (Proc)MakeExtendedTable;
  linked[11] = (Proc)MakeDetailTableI;
  linked[12] = (Proc)MakeDetailTableM;
  linked[13] = (Proc)MakeDetailTable;
  linked[14] = (Proc)GetDLLVersionInfo;
  linked[15] = (Proc)GetStDayOfWeek;
  linked[16] = (Proc)ExtDLLNfo;
  linked[17] = (Proc)_stNma;
  linked[18] = (Proc)GetStMonth;
  check(dll != 0, "DODove.dll is not loaded", 0);
  for (i = 0; dll && i < 19; ++i) {
    Proc by_name = GetProcAddress(dll, names[i]);
    Proc by_ordinal = GetProcAddress(dll, (const char*)(i + 1));
    check(by_name != 0, "DODove.dll does not export", names[i]);
    check(linked[i] == by_name, "the import library bound another function to", names[i]);
    check(by_ordinal == by_name, "the ordinal is not that of", names[i]);
  }
}

static void set_up_and_lookups(void) {
  const FrameChars* frames = 0;
  const DllVersionInfo* version;
  ShortStr name;

  check_reply(ExtDLLNfo(&nfo), "ExtDLLNfo");
  check(SetCharsCh(&frames) == 0 && frames && frames->slot[0] == 201, "SetCharsCh",
        "no default frame set");
  version = GetDLLVersionInfo();
  check(version && version->VersionCode == DODOVE_VERSION_CODE &&
            same(&version->VersionText, DODOVE_VERSION_TEXT) &&
            same(&version->Description, DODOVE_VERSION_DESCRIPTION),
        "GetDLLVersionInfo", "not this version's record");
  GetStMonth(&name, 3);
  check(same(&name, "March"), "GetStMonth", "3 is not March");
  GetStDayOfWeek(&name, 6);
  check(same(&name, "Saturday"), "GetStDayOfWeek", "6 is not Saturday");
  _stNma(&name, 21);
  check(same(&name, "Traffic and time histogram"), "_stNma", "not the title of 21");
}

static void caption(void) {
  ShortStr text;
  Handle h;
  /* First of all: the plug-in set-up without a template file, whose caption is a box. */
  check_reply(SetDllPluginNfo(&nfo), "SetDllPluginNfo");
  set(&text, "Busy histogram");
  h = CreateFileA("caption_box_busy.txt", GENERIC_WRITE, 0, 0, CREATE_ALWAYS, NORMAL_FILE, 0);
  check(h != NO_FILE, "cannot make the caption file", 0);
  if (h == NO_FILE) return;
  WritePluginCaption(h, &text);
  CloseHandle(h);
}

static void reports(void) {
  static DetailTableOptions detail;
  static LinkTableOptions links;
  static ExtendedTableOptions extended;
  static LinkHistogramOptions histogram;
  static BusyOptions busy;
  static TransferTableOptions transfer;
  static SummaryOptions summary;
  uint8_t* on;
  size_t i;

  for (on = (uint8_t*)&detail, i = 0; i < sizeof detail; ++i) on[i] = 1;
  for (on = (uint8_t*)&links, i = 0; i < sizeof links; ++i) on[i] = 1;
  for (on = (uint8_t*)&extended, i = 0; i < sizeof extended; ++i) on[i] = 1;
  wrote(MakeDetailTable(report("data/sessions_normal.dat", "detail_all.txt"), &detail),
        "detail_all.txt");
  wrote(MakeDetailTableM(report("data/numbered_normal.dat", "detail_m_all.txt"), &detail),
        "detail_m_all.txt");
  wrote(MakeDetailTableI(report("data/numbered_normal.dat", "detail_i_all.txt"), &detail),
        "detail_i_all.txt");
  wrote(MakeLinkTable(report("data/links_normal.dat", "links_all.txt"), &links), "links_all.txt");
  wrote(MakeExtendedTable(report("data/links_normal.dat", "extended_all.txt"), &extended),
        "extended_all.txt");
  wrote(MakeLinkHistogram(report("data/links_shares.dat", "link_plain.txt"), &histogram),
        "link_plain.txt");
  busy.StartHour = 0;
  busy.HourCount = 24;
  wrote(MakeBusyHistogram(report("data/busy_day.dat", "busy_hours_24.txt"), &busy),
        "busy_hours_24.txt");
  wrote(MakeLinesTable(report("data/lines_normal.bin", "lines_all.txt")), "lines_all.txt");
  transfer.AddressColumn = transfer.NetmailGroup = transfer.EchomailGroup = 1;
  transfer.FilesGroup = transfer.Table = 1;
  wrote(MakeTransferTable(report("data/transfer_normal.dat", "transfer_all.txt"), &transfer),
        "transfer_all.txt");

  /* The summaries' caption blocks come from the template file set up. */
  set(&nfo.TemplatePath, "data/summary_templates.tpl");
  check_reply(ExtDLLNfo(&nfo), "ExtDLLNfo with a template file");
  for (on = (uint8_t*)&summary, i = 0; i < 16; ++i) on[i] = 1;
  summary.FromHour.len = summary.ToHour.len = 2;
  summary.FromHour.text[0] = summary.FromHour.text[1] = '0';
  summary.ToHour.text[0] = summary.ToHour.text[1] = '0';
  set(&summary.LineSpeed, "33600");
  report("data/summary_example.dat", "summary_example.txt");
  request.CaptionVariant = 1;
  wrote(MakeSummaryTable(&request, &summary), "summary_example.txt");
  check(summary.SpeedLine == 1, "MakeSummaryTable", "cleared SpeedLine");
  report("data/summary_example.dat", "summary_i_example.txt");
  request.CaptionVariant = 1;
  wrote(MakeSummaryTableI(&request, &summary), "summary_i_example.txt");
  check(summary.SpeedLine == 0, "MakeSummaryTableI", "left SpeedLine on");
}

/* What the results say: a table leaves a missing report file missing (48),
   the busy histogram makes it; a missing data file is 96. */
static void results(void) {
  static LinkTableOptions links;
  static BusyOptions busy;
  DeleteFileA("missing.txt");
  set(&request.DataPath, "data/links_normal.dat");
  set(&request.ReportPath, "missing.txt");
  check(MakeLinkTable(&request, &links) == DODOVE_NO_REPORT && !exists("missing.txt"),
        "MakeLinkTable", "a missing report file is not 48, or was made");
  set(&request.DataPath, "data/busy_day.dat");
  busy.HourCount = 24;
  check(MakeBusyHistogram(&request, &busy) == DODOVE_OK && exists("missing.txt"),
        "MakeBusyHistogram", "did not make the missing report file");
  set(&request.DataPath, "data/no_such_file.dat");
  check(MakeLinkTable(&request, &links) == DODOVE_NO_DATA, "MakeLinkTable",
        "a missing data file is not 96");
}

void host_start(void) {
  /* A call of an export the import library did not bind would end the
     program (Wine's stub aborts): none is made then. */
  bindings();
  if (failures) ExitProcess(failures);
  caption();
  set_up_and_lookups();
  reports();
  results();
  if (!failures) say("all 19 exports bound and called\r\n");
  ExitProcess(failures);
}
