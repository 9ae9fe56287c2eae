// The summary tables: totals by kind of session (all, incoming, BBS,
// outgoing, aborted) with traffic, average CPS, time on line and shares,
// followed by the time histogram, the session histogram and the average
// line speed line. The I variant leaves out BBS calls and the speed line.
#pragma once

#include <cstdint>
#include <string_view>

#include "captions/template_store.h"
#include "host/frame_chars.h"
#include "report/records.h"
#include "report/report_call.h"
#include "text/pair_text.h"
#include "text/short_str.h"

namespace dodove {

enum class SummaryVariant { kFull, kI };

struct SummaryOptions {
  bool total_row = true;  // also the label column
  bool bbs_row = true;
  bool incoming_row = true;
  bool outgoing_row = true;
  bool aborted_row = true;
  bool send = true;
  bool receive = true;
  bool all = true;
  bool cps = true;
  bool on_line = true;
  bool session_share = true;
  bool time_share = true;
  bool time_histogram = true;
  bool session_histogram = true;
  bool speed_line = true;
  bool bar_spacing = false;
  ShortStr from_hour;  // decimal hour texts of at most two characters
  ShortStr to_hour;
  ShortStr line_speed;    // nominal speed in bps, decimal text
  ShortStr period_hours;  // period length in hours (DODOVE_HOSTKIND_PERIOD_HOURS)
};

// A running sum_minsec of the sessions' durations, kept in its seconds: the
// pair it stands for is the pair of those seconds, as a running sum of the
// pairs would be, without a division by 60 for each session.
struct MinSecSum {
  int32_t seconds = 0;
  void add(int32_t s) { seconds = add32(seconds, s); }
  operator TimePair() const { return seconds_to_minsec_pair(seconds); }  // NOLINT
};

// The totals of one pass over a session data file. Times are HH:MM pairs,
// {} standing for "00:00": the text each would be is pair_text of it. Every
// time is a plain sum of the sessions' durations: a busy mailer's sessions
// overlap and a report may span days, so a time never wraps at 24 hours.
struct SummaryTotals {
  int32_t n = 0;
  int32_t bbs = 0;
  int32_t incoming = 0;  // BBS calls with the incoming bit included
  int32_t outgoing = 0;
  int32_t aborted = 0;  // the restriction bit counts as a second abort
  // Sums are kept in 64 bits: a busy month passes 2 GiB of traffic, and the
  // CPS and speed sums of many fast sessions pass 2^31 long before that.
  struct Group {
    int64_t sent = 0, received = 0, cps_sum = 0;
    int32_t cps_count = 0;
  } all, in, out;
  int64_t speed_sum = 0;  // the full variant only
  MinSecSum total_time;
  MinSecSum bbs_time;
  MinSecSum incoming_time;
  MinSecSum outgoing_time;
  MinSecSum aborted_time;

  void add(const SessionRecord& r, SummaryVariant v);
  // The time of the incoming calls other than BBS calls: the incoming time
  // less the BBS time, a plain difference (below 0 when BBS calls lack the
  // incoming bit).
  TimePair incoming_only_time() const;
  // T, the busy time in minutes, and T' (never 0).
  int32_t busy_minutes() const;
  int32_t busy_divisor() const;
};

// The block CaptionVariant 0 to 3 chooses; empty for any other value.
std::string_view summary_caption_block(int32_t caption_variant);

// Whether the call clears the speed line switch (before it opens any file,
// whatever it then returns).
bool summary_clears_speed_line(SummaryVariant v, int32_t host_kind);

// P, the length of the reported period in minutes; never 0.
int32_t period_minutes(SummaryVariant v, int32_t host_kind, std::string_view from_hour,
                       std::string_view to_hour, std::string_view period_hours);

// A row's first cell: a blank, the label and the count right-aligned in
// count_width, padded to 24; a longer count widens the cell, never cut.
ShortStr summary_label_cell(std::string_view label, int32_t count, int count_width);

// MakeSummaryTable and MakeSummaryTableI. First loads the block
// summary_caption_block names into captions, for the captions of the
// sections (any other CaptionVariant keeps what the store holds; throws
// TemplateError on a malformed template file), and clears opt.speed_line
// where summary_clears_speed_line says so, for the caller to hand back.
// Then opens the data file and the report file and writes the table and
// the switched-on sections.
int32_t make_summary_table(const ReportRequestValues& req, SummaryOptions& opt,
                           const FrameSet& frames, Captions& captions, SummaryVariant v);

}  // namespace dodove
