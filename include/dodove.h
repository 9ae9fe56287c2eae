/* dodove.h -- the public interface of the dodove report library.

   A host reduces a mailer's logs to data files, sets the library up once
   with ExtDLLNfo (or SetDllPluginNfo when a plug-in drives it) and then
   calls one export per report.  Each report export reads its data file and
   appends a box-drawn table or chart, in code page 437 with CR LF line
   ends, to the report file the host names.

   This header is the whole contract: every record the library reads or
   writes is declared here, packed, with its size and field offsets checked
   at compile time.  A host written in C or C++ includes only this file.

   Windows: DODove.dll, 32-bit, every export undecorated and __stdcall
   (the callee removes its arguments), by name and by ordinal.
   Linux: libdodove.so, the same names with C linkage.

   All calls come from one thread, one at a time; the library keeps a small
   module state (the two set-up paths, the frame set, the loaded caption
   template) for the life of the process.
*/
#ifndef DODOVE_H
#define DODOVE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(DODOVE_BUILDING)
#    define DODOVE_API __declspec(dllexport)
#  else
#    define DODOVE_API __declspec(dllimport)
#  endif
#  define DODOVE_CALL __stdcall
#else
#  if defined(DODOVE_BUILDING)
#    define DODOVE_API __attribute__((visibility("default")))
#  else
#    define DODOVE_API
#  endif
#  define DODOVE_CALL
#endif

#if defined(__cplusplus)
#  define DODOVE_STATIC_ASSERT(c, m) static_assert(c, m)
extern "C" {
#else
#  define DODOVE_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

#define DODOVE_OFFSET_IS(type, field, off) \
  DODOVE_STATIC_ASSERT(offsetof(type, field) == (off), #type "." #field " offset")
#define DODOVE_SIZE_IS(type, size) DODOVE_STATIC_ASSERT(sizeof(type) == (size), #type " size")

/* The version GetDLLVersionInfo reports: VersionText is the major and the
   minor version, two digits each; VersionCode counts the builds. */
#define DODOVE_VERSION_MAJOR 27
#define DODOVE_VERSION_MINOR 0
#define DODOVE_VERSION_CODE 22
#define DODOVE_VERSION_TEXT "2700"
#define DODOVE_VERSION_DESCRIPTION "Main Quenda DLL"

/* Result codes of the report exports. */
#define DODOVE_OK 21        /* the table or chart was written */
#define DODOVE_NO_REPORT 48 /* the report file could not be opened (or written) */
#define DODOVE_NO_DATA 96   /* the data file could not be opened (or was cut short) */

/* While a report export appends to its report file it holds an exclusive
   lock on the one byte at DODOVE_REPORT_LOCK_OFFSET of that file, far past
   the end of any report (LockFileEx on Windows; on Linux an open file
   description lock, fcntl F_OFD_SETLKW), and waits while another handle
   holds it: reports appended at once by several processes follow each
   other whole.  A host that wants several reports to stay together locks
   another byte of the file the same way for as long as it makes them (the
   dodove command locks DODOVE_REPORT_LOCK_OFFSET + 1); it must never hold
   the library's byte itself while it calls an export, which would wait
   for it forever.  A report file that cannot be locked is not written
   (DODOVE_NO_REPORT). */
#define DODOVE_REPORT_LOCK_OFFSET 0x4000000000000000LL

/* The HostKind values that change what a report does; any other value
   changes nothing. */
/* The host keeps its own period: the summary tables take its length as the
   hours ToHour and FromHour write one after the other, never write the
   speed line, and MakeSummaryTableI sums the busy time past 24 hours. */
#define DODOVE_HOSTKIND_JOINED_HOURS 8194
/* TCP/IP sessions: the legends of MakeDetailTable and MakeDetailTableM
   explain the T status letter; the summary tables take the period and
   leave out the speed line as for DODOVE_HOSTKIND_JOINED_HOURS. */
#define DODOVE_HOSTKIND_TCPIP 8197
/* The summary tables take the period's length in hours from PeriodHours. */
#define DODOVE_HOSTKIND_PERIOD_HOURS 4128
/* Deprecated: the same values by their numbers. */
#define DODOVE_HOSTKIND_8194 DODOVE_HOSTKIND_JOINED_HOURS
#define DODOVE_HOSTKIND_8197 DODOVE_HOSTKIND_TCPIP
#define DODOVE_HOSTKIND_4128 DODOVE_HOSTKIND_PERIOD_HOURS

/* The status bits of a session: the first line of its record in the
   session data files. */
#define DODOVE_SESSION_ABORTED 0x10       /* status letter A */
#define DODOVE_SESSION_INCOMING 0x100     /* I: the remote called */
#define DODOVE_SESSION_BBS 0x1000         /* B: a BBS call, without an FTN session */
#define DODOVE_SESSION_OUTGOING 0x2000    /* this side called */
#define DODOVE_SESSION_RESTRICTED 0x10000 /* R: an address restriction was applied */
#define DODOVE_SESSION_TCPIP 0x20000      /* T: over TCP/IP rather than a line */

/* ---- The files the library reads -------------------------------------

   Text files: the four text data files, the frame character file and the
   caption template file are read by the same rules.

     - A line ends at CR (13); a LF (10) right after the CR belongs to the
       line end, a LF alone is an ordinary character.  A byte 26 is the end
       of the file: nothing after it is read.
     - Before each record (each line of the frame and template files), every
       byte of 32 or less is skipped: blanks, tabs, empty lines.
     - An integer line: bytes of 32 or less in front are skipped, line ends
       included, so an empty integer line is passed over and the number
       comes from the next line that has one.  The number is the run up to
       the next byte of 32 or less (at most 32 characters), signed 32-bit
       decimal, or hexadecimal after "$" or "0x"; the rest of its line is
       skipped.  Anything else reads as 0.
     - A text line: at most 255 characters; the rest of a longer line is
       skipped.
     - A file that ends inside a record still gives that record, with 0 and
       empty texts for its missing lines.

   Records follow each other without a separator, one field a line:

   The session data file (MakeDetailTable, MakeSummaryTable,
   MakeSummaryTableI, MakeBusyHistogram), twelve lines a session:
      1  Flags          integer  DODOVE_SESSION_* bits
      2  Address        text     the remote's FTN address
      3  AkaList        text     its addresses, separated by blanks
      4  StationName    text
      5  SysopName      text
      6  Mailer         text
      7  DceSpeed       text     the line (DCE) speed, decimal digits
      8  BytesSent      integer
      9  BytesReceived  integer
     10  Cps            integer  0 when there is none
     11  StartTime      text     "DD Mon YYYY HH:MM:SS": characters 13 to 17
     12  EndTime        text     are the clock time HH:MM, the only part read

   The numbered session data file (MakeDetailTableM, MakeDetailTableI),
   thirteen lines: Flags, then LineNumber (integer, the " # " column), then
   lines 2 to 12 of the session record.

   The link data file (MakeLinkTable, MakeExtendedTable, MakeLinkHistogram),
   thirteen lines a link: lines 1 to 12 of the session record, with line
   11 the link's total time on line as MM:SS (the minutes may pass 59) and
   line 12 the end of its last session, then
     13  SessionCount   integer

   The transfer data file (MakeTransferTable), seventeen lines a link:
      1  the link's FTN address                      text
      2  netmail bytes received   3  netmail bytes sent
      4  echomail bytes received  5  echomail bytes sent
      6  file bytes received (first part)   7  file bytes sent (first part)
      8  file bytes received (second part)  9  file bytes sent (second part)
     10  netmail count (first part)   11  echomail count (first part)
     12  file count (first part)      13  file count (second part)
     14  netmail count (second part)  15  echomail count (second part)
     16  file count (third part)      17  file count (fourth part)
   Lines 2 to 17 are integers; the table shows each kind's parts summed.

   The lines data file (MakeLinesTable) is binary: LineRecords below, one
   after the other.

   The frame character file (FramePath of DllNfo) overrides slots of
   FrameChars.  A line starting with ";" is a comment; any other holds a
   key, a blank (32) and a value.  The key is compared without regard to
   the case of a to z; a key not in the list is ignored.  Every blank of
   the value is removed and it is cut before its first ";".  "#" and an
   integer (as on an integer line) gives the slot the integer's low 8
   bits; any other value gives its first byte.  The last line of a key
   wins.  The keys, their slots and the built-in glyphs (code page 437):
      0 LEFTTOPANGLE     201    10 TOPCROSS         209
      1 LEFTLINE         186    11 INTVLINE         179
      2 RIGHTCROSS       199    12 INTCROSS         197
      4 LEFTBOTTOMANGLE  200    14 BOTTOMCROSS      207
      5 TOPLINE          205    18 FCHARTTTABLE     249  (link histogram)
      6 TOPTRDIV         194    20 RIGHTTOPANGLE    187
      7 INTHLINE         196    21 RIGHTLINE        186
      8 LEFTTRDIV        195    22 LEFTCROSS        182
      9 BOTTOMLINE       205    24 RIGHTBOTTOMANGLE 188
   Slots 3, 15 and 23 hold 186, 205 and 186 and have no key; slots 13, 16,
   17 and 19 hold 0.  No table draws those seven.  The names tell the
   glyph's shape, not its side: RIGHTCROSS starts a separator line at the
   left edge, LEFTCROSS ends it at the right.
*/

/* The operating-system file handle WritePluginCaption writes to: a HANDLE
   on Windows, a file descriptor on Linux (4 bytes on the 32-bit DLL). */
#if defined(_WIN32)
typedef void* DodoveHandle;
#else
typedef int DodoveHandle;
#endif

#pragma pack(push, 1)

/* A length byte followed by up to 255 bytes of text (no terminating NUL). */
typedef struct ShortStr {
  uint8_t len;
  char text[255];
} ShortStr;

/* The first argument of every report export; the library reads 520 bytes. */
typedef struct ReportRequest {
  ShortStr DataPath;      /* the data file to read */
  ShortStr ReportPath;    /* the report file to append to */
  int32_t HostKind;       /* DODOVE_HOSTKIND_* above; any other value changes nothing */
  int32_t CaptionVariant; /* 0..3: summary caption block TBLHSTCAPTION, DIALUPTHC, IPTHC, GTHC */
} ReportRequest;

/* The set-up record of ExtDLLNfo and SetDllPluginNfo. The library reads
   bytes 0..511 and writes Reply (bytes 512..518) only. */
typedef struct DllNfo {
  ShortStr FramePath;    /* frame character file */
  ShortStr TemplatePath; /* caption template file */
  uint8_t ReplyLen;      /* written: 6 */
  char Reply[6];         /* written: "ExtDLL" */
} DllNfo;

/* The constant version record returned by GetDLLVersionInfo. */
typedef struct DllVersionInfo {
  ShortStr VersionText; /* DODOVE_VERSION_TEXT */
  ShortStr Description; /* DODOVE_VERSION_DESCRIPTION */
  int32_t VersionCode;  /* DODOVE_VERSION_CODE */
} DllVersionInfo;

/* The 25 frame character slots (code page 437 bytes) returned by SetCharsCh. */
typedef struct FrameChars {
  uint8_t slot[25];
} FrameChars;

/* One-byte switches: 0 is off, any other value on. */
typedef struct DetailTableOptions {
  uint8_t AddressColumn; /* 0 */
  uint8_t SendColumn;    /* 1 */
  uint8_t ReceiveColumn; /* 2 */
  uint8_t AllColumn;     /* 3 */
  uint8_t CpsColumn;     /* 4 */
  uint8_t DceColumn;     /* 5 (not read by MakeDetailTableI) */
  uint8_t InColumn;      /* 6 */
  uint8_t OnLineColumn;  /* 7 */
  uint8_t OutColumn;     /* 8 */
  uint8_t StatusColumn;  /* 9: the status column and the legend */
  uint8_t BbsRows;       /* 10: write the rows of BBS calls */
} DetailTableOptions;

typedef struct LinkTableOptions {
  uint8_t AddressColumn;   /* 0 */
  uint8_t SessionsColumn;  /* 1 */
  uint8_t SendColumn;      /* 2 */
  uint8_t ReceiveColumn;   /* 3 */
  uint8_t AllColumn;       /* 4 */
  uint8_t OnLineColumn;    /* 5 */
  uint8_t TimeShareColumn; /* 6 */
  uint8_t MailerColumn;    /* 7 */
} LinkTableOptions;

typedef struct ExtendedTableOptions {
  uint8_t SysopColumn;     /* 0 */
  uint8_t SecondAkaColumn; /* 1 */
  uint8_t StationColumn;   /* 2 */
} ExtendedTableOptions;

/* A ShortStr of at most two characters: an hour of day as decimal text. */
typedef struct HourStr {
  uint8_t len;
  char text[2];
} HourStr;

/* The summary tables' rows, columns and sections. Both exports write
   SpeedLine (cleared for HostKind 8194 and 8197, and always by
   MakeSummaryTableI) and nothing else of the record. */
typedef struct SummaryOptions {
  uint8_t TotalRow;           /* 0: also the label column */
  uint8_t BbsRow;             /* 1 (not read by the I variant) */
  uint8_t IncomingRow;        /* 2 */
  uint8_t OutgoingRow;        /* 3 */
  uint8_t AbortedRow;         /* 4 */
  uint8_t SendColumn;         /* 5 */
  uint8_t ReceiveColumn;      /* 6 */
  uint8_t AllColumn;          /* 7 */
  uint8_t CpsColumn;          /* 8 */
  uint8_t OnLineColumn;       /* 9 */
  uint8_t TimeHistogram;      /* 10 */
  uint8_t SessionHistogram;   /* 11 */
  uint8_t SpeedLine;          /* 12: see above */
  uint8_t SessionShareColumn; /* 13 */
  uint8_t TimeShareColumn;    /* 14 */
  uint8_t BarSpacing;         /* 15: an axis line after every bar */
  HourStr FromHour;           /* 16: hour of day the period begins */
  HourStr ToHour;             /* 19: hour of day the period ends */
  ShortStr LineSpeed;         /* 22: nominal line speed in bps */
  ShortStr PeriodHours;       /* 278: period length in hours (HostKind 4128) */
} SummaryOptions;

typedef struct BusyOptions {
  int32_t StartHour; /* 0..23 */
  int32_t HourCount; /* 1..48 */
} BusyOptions;

typedef struct LinkHistogramOptions {
  uint8_t SpacerLines; /* 0: a spacer line after each row */
  uint8_t SkipEmpty;   /* 1: leave out links whose two bars are empty */
  uint8_t FillBars;    /* 2: fill bars with frame slot 18 instead of blanks */
} LinkHistogramOptions;

typedef struct TransferTableOptions {
  uint8_t AddressColumn; /* 0 */
  uint8_t Unused1;       /* 1 */
  uint8_t Unused2;       /* 2 */
  uint8_t NetmailGroup;  /* 3 */
  uint8_t EchomailGroup; /* 4 */
  uint8_t FilesGroup;    /* 5 */
  uint8_t Unused6;       /* 6 */
  uint8_t Table;         /* 7: 0 draws nothing but an empty line */
} TransferTableOptions;

/* The layout of a Windows SYSTEMTIME, little-endian. */
typedef struct LineStamp {
  uint16_t Year;
  uint16_t Month;
  uint16_t DayOfWeek;
  uint16_t Day;
  uint16_t Hour;
  uint16_t Minute;
  uint16_t Second;
  uint16_t Milliseconds;
} LineStamp;

/* One record of the binary lines data file (291 bytes, little-endian). */
typedef struct LineRecord {
  ShortStr Name;
  uint8_t HoursFlag; /* nonzero: the Time cell shows "..." */
  LineStamp From;
  LineStamp To;
  uint16_t LineNumber;
} LineRecord;

#pragma pack(pop)

DODOVE_SIZE_IS(ShortStr, 256);
DODOVE_SIZE_IS(ReportRequest, 520);
DODOVE_OFFSET_IS(ReportRequest, ReportPath, 256);
DODOVE_OFFSET_IS(ReportRequest, HostKind, 512);
DODOVE_OFFSET_IS(ReportRequest, CaptionVariant, 516);
DODOVE_SIZE_IS(DllNfo, 519);
DODOVE_OFFSET_IS(DllNfo, TemplatePath, 256);
DODOVE_OFFSET_IS(DllNfo, ReplyLen, 512);
DODOVE_OFFSET_IS(DllNfo, Reply, 513);
DODOVE_SIZE_IS(DllVersionInfo, 516);
DODOVE_OFFSET_IS(DllVersionInfo, Description, 256);
DODOVE_OFFSET_IS(DllVersionInfo, VersionCode, 512);
DODOVE_SIZE_IS(FrameChars, 25);
DODOVE_SIZE_IS(DetailTableOptions, 11);
DODOVE_OFFSET_IS(DetailTableOptions, DceColumn, 5);
DODOVE_OFFSET_IS(DetailTableOptions, StatusColumn, 9);
DODOVE_OFFSET_IS(DetailTableOptions, BbsRows, 10);
DODOVE_SIZE_IS(LinkTableOptions, 8);
DODOVE_OFFSET_IS(LinkTableOptions, MailerColumn, 7);
DODOVE_SIZE_IS(ExtendedTableOptions, 3);
DODOVE_SIZE_IS(HourStr, 3);
DODOVE_SIZE_IS(SummaryOptions, 534);
DODOVE_OFFSET_IS(SummaryOptions, TotalRow, 0);
DODOVE_OFFSET_IS(SummaryOptions, BbsRow, 1);
DODOVE_OFFSET_IS(SummaryOptions, IncomingRow, 2);
DODOVE_OFFSET_IS(SummaryOptions, OutgoingRow, 3);
DODOVE_OFFSET_IS(SummaryOptions, AbortedRow, 4);
DODOVE_OFFSET_IS(SummaryOptions, SendColumn, 5);
DODOVE_OFFSET_IS(SummaryOptions, ReceiveColumn, 6);
DODOVE_OFFSET_IS(SummaryOptions, AllColumn, 7);
DODOVE_OFFSET_IS(SummaryOptions, CpsColumn, 8);
DODOVE_OFFSET_IS(SummaryOptions, OnLineColumn, 9);
DODOVE_OFFSET_IS(SummaryOptions, TimeHistogram, 10);
DODOVE_OFFSET_IS(SummaryOptions, SessionHistogram, 11);
DODOVE_OFFSET_IS(SummaryOptions, SpeedLine, 12);
DODOVE_OFFSET_IS(SummaryOptions, SessionShareColumn, 13);
DODOVE_OFFSET_IS(SummaryOptions, TimeShareColumn, 14);
DODOVE_OFFSET_IS(SummaryOptions, BarSpacing, 15);
DODOVE_OFFSET_IS(SummaryOptions, FromHour, 16);
DODOVE_OFFSET_IS(SummaryOptions, ToHour, 19);
DODOVE_OFFSET_IS(SummaryOptions, LineSpeed, 22);
DODOVE_OFFSET_IS(SummaryOptions, PeriodHours, 278);
DODOVE_SIZE_IS(BusyOptions, 8);
DODOVE_OFFSET_IS(BusyOptions, HourCount, 4);
DODOVE_SIZE_IS(LinkHistogramOptions, 3);
DODOVE_SIZE_IS(TransferTableOptions, 8);
DODOVE_OFFSET_IS(TransferTableOptions, Table, 7);
DODOVE_SIZE_IS(LineStamp, 16);
DODOVE_SIZE_IS(LineRecord, 291);
DODOVE_OFFSET_IS(LineRecord, HoursFlag, 256);
DODOVE_OFFSET_IS(LineRecord, From, 257);
DODOVE_OFFSET_IS(LineRecord, To, 273);
DODOVE_OFFSET_IS(LineRecord, LineNumber, 289);

/* ---- Set-up and lookups ------------------------------------------------ */

/* Ordinal 17. Stores both paths, prints the banner, builds the module frame
   set from the defaults and the frame file, writes Reply. Always 0. */
DODOVE_API int32_t DODOVE_CALL ExtDLLNfo(DllNfo* nfo);

/* Ordinal 3. Builds a fresh frame set from the defaults and the stored
   frame file; stores the address of the library-owned 25-byte table. */
DODOVE_API int32_t DODOVE_CALL SetCharsCh(const FrameChars** table);

/* Ordinal 15. The constant version record, at a stable address. */
DODOVE_API const DllVersionInfo* DODOVE_CALL GetDLLVersionInfo(void);

/* Ordinals 19, 16, 18: English month (1..12), weekday (0 = Sunday) and
   report title; an unknown number yields the empty string. */
DODOVE_API void DODOVE_CALL GetStMonth(ShortStr* out, int32_t month);
DODOVE_API void DODOVE_CALL GetStDayOfWeek(ShortStr* out, int32_t day);
DODOVE_API void DODOVE_CALL _stNma(ShortStr* out, int32_t caption);

/* ---- Plug-in captions ------------------------------------------------- */

/* Ordinal 2. The set-up call of the plug-in path: stores both paths, prints
   its banner and loads the caption block TBLHSTCAPTION from the template
   file; builds no frame set. Writes Reply. Always 0. A template with a
   malformed "##" escape ends the process with exit code 101. */
DODOVE_API int32_t DODOVE_CALL SetDllPluginNfo(DllNfo* nfo);

/* Ordinal 4. Writes a caption to a file the caller opened, one write per
   line: the loaded template block expanded with caption in place of
   @@TABLENAME, or, when no block is loaded, a shadowed box around the
   caption, centred and padded to 79 columns. A malformed block ends the
   process with exit code 101 after its message on standard output. */
DODOVE_API void DODOVE_CALL WritePluginCaption(DodoveHandle handle, const ShortStr* caption);

/* ---- Reports (each returns DODOVE_OK, DODOVE_NO_REPORT or DODOVE_NO_DATA) */

/* Ordinal 9. The summary table and its two histograms, without BBS calls
   and without the speed line. */
DODOVE_API int32_t DODOVE_CALL MakeSummaryTableI(const ReportRequest* request,
                                                 SummaryOptions* options);

/* Ordinal 10. Totals by kind of session, then the time histogram, the
   session histogram and the average line speed line, each when switched on.
   SpeedLine is cleared before any file is opened, whatever the result. */
DODOVE_API int32_t DODOVE_CALL MakeSummaryTable(const ReportRequest* request,
                                                SummaryOptions* options);

/* Ordinal 14. One row per session of a session data file. */
DODOVE_API int32_t DODOVE_CALL MakeDetailTable(const ReportRequest* request,
                                               const DetailTableOptions* options);

/* Ordinal 13. The detail table with a line number column, over a numbered
   session data file. */
DODOVE_API int32_t DODOVE_CALL MakeDetailTableM(const ReportRequest* request,
                                                const DetailTableOptions* options);

/* Ordinal 12. The numbered detail table without DCE, with a wider address,
   a right-aligned CPS and a shorter legend; DceColumn is not read. */
DODOVE_API int32_t DODOVE_CALL MakeDetailTableI(const ReportRequest* request,
                                                const DetailTableOptions* options);

/* Ordinal 1. One row per link of a link data file, with the share of the
   total time on line; the data file is read twice. On DODOVE_NO_DATA the
   report file keeps the three head lines already written. */
DODOVE_API int32_t DODOVE_CALL MakeLinkTable(const ReportRequest* request,
                                             const LinkTableOptions* options);

/* Ordinal 11. Sysop, second AKA and station per link of a link data file.
   The data file is opened first: when it is missing the report file is
   not touched. */
DODOVE_API int32_t DODOVE_CALL MakeExtendedTable(const ReportRequest* request,
                                                 const ExtendedTableOptions* options);
/* Ordinal 7. Netmail, echomail and file traffic per link of a transfer
   data file (seventeen lines per link), under a two-level header. With
   Table off only an empty line is appended and no data file is read. */
DODOVE_API int32_t DODOVE_CALL MakeTransferTable(const ReportRequest* request,
                                                 const TransferTableOptions* options);

/* Ordinal 8. One row per LineRecord of a binary lines data file; it takes
   no options record. DODOVE_NO_DATA also when the file ends inside a
   record (the rows before it stay, without the bottom border). */
DODOVE_API int32_t DODOVE_CALL MakeLinesTable(const ReportRequest* request);
/* Ordinal 5. Per link of a link data file, its share of all traffic and of
   all time on line as two bars; the data file is read twice (with
   SkipEmpty, usually once). */
DODOVE_API int32_t DODOVE_CALL MakeLinkHistogram(const ReportRequest* request,
                                                 const LinkHistogramOptions* options);

/* Ordinal 6. How busy the mailer was over HourCount hours from StartHour,
   from a session data file. The data file is read before the report file is
   opened; a missing report file is created (48 only when that fails too). */
DODOVE_API int32_t DODOVE_CALL MakeBusyHistogram(const ReportRequest* request,
                                                 const BusyOptions* options);

#if defined(__cplusplus)
}
#endif

#endif /* DODOVE_H */
