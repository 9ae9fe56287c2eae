#include "charts/busy_histogram.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "report/records.h"
#include "text/decimal.h"
#include "text/format.h"
#include "text/glyphs.h"
#include "text/pair_text.h"
#include "text/ratio.h"

namespace dodove {

ShortStr group_thousands(int64_t value, int width) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  std::string_view sign = text.substr(0, text.front() == '-' ? 1 : 0);
  std::string_view digits = text.substr(sign.size());
  ShortStr s(sign);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) s.push(',');
    s.push(static_cast<uint8_t>(digits[i]));
  }
  s.pad_left(width);
  return s;
}

BusyGeometry busy_geometry(int32_t hour_count) {
  int n = std::clamp<int32_t>(hour_count, 1, 48);
  while (48 % n != 0) ++n;
  BusyGeometry g{};
  g.two_hours = n > 16;
  g.slots = g.two_hours ? n / 2 : n;
  g.slot_width = 48 / g.slots;
  const int a = g.slot_width;
  switch (a) {
    case 3:
      g.tick = 3;
      break;
    case 4:
    case 6:
      g.tick = a / 2;
      break;
    case 8:
      g.tick = a / 4;
      break;
    case 12:
    case 16:
      g.tick = a / 6;
      break;
    case 24:
    case 48:
      g.tick = a / 12;
      break;
    default:
      g.tick = a;
  }
  g.window_minutes = 60 * n;
  return g;
}

namespace {

// Whether the eight bytes at p hold a colon.
bool has_colon(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  w ^= 0x3A3A3A3A3A3A3A3Au;  // a colon becomes a zero byte
  return ((w - 0x0101010101010101u) & ~w & 0x8080808080808080u) != 0;
}

}  // namespace

StampClock stamp_clock(std::string_view stamp) {
  StampClock c;
  // "DD Mon YYYY HH:MM:SS", nearly every stamp: its first colon is the
  // fifteenth character, found without a search.
  const char* p = stamp.data();
  size_t colon = stamp.size() > 16 && p[14] == ':' && !has_colon(p) && !has_colon(p + 6)
                     ? 14
                     : stamp.find(':');
  if (colon == std::string_view::npos) return c;
  auto digit = [&stamp](size_t i) { return static_cast<unsigned>(stamp[i] - '0') < 10; };
  // HH:MM, as nearly every stamp has it.
  if (colon >= 2 && colon + 2 < stamp.size() && digit(colon - 2) && digit(colon - 1) &&
      digit(colon + 1) && digit(colon + 2)) {
    c.hour = (stamp[colon - 2] - '0') * 10 + (stamp[colon - 1] - '0');
    c.minute = (stamp[colon + 1] - '0') * 10 + (stamp[colon + 2] - '0');
    return c;
  }
  size_t from = colon >= 2 ? colon - 2 : 0;
  c.hour = leading_int(stamp.substr(from, colon - from));
  c.minute = leading_int(stamp.substr(colon + 1, 2));
  return c;
}

bool usual_stamp_clock(const ShortStr& stamp, StampClock* c) {
  TimePair p;
  if (!usual_clock(stamp, &p) || has_colon(stamp.data()) || has_colon(stamp.data() + 6))
    return false;
  *c = {p.high, p.low};
  return true;
}

void MinuteCells::mark_busy(int64_t from, int64_t to) {
  if (to < from) return;
  int64_t lo = std::max<int64_t>(from, 0);
  int64_t hi = std::min<int64_t>(to, kCells - 1);
  if (lo > hi) return;
  std::fill(cells_.begin() + lo, cells_.begin() + hi + 1, uint8_t{1});
  furthest_busy_ = std::max(furthest_busy_, hi);
}

void MinuteCells::add_tcpip(StampClock start, StampClock end) {
  auto position = [this](StampClock c) {
    int64_t hour = c.hour < start_hour_ ? int64_t{c.hour} + 24 : c.hour;
    return (hour - start_hour_) * 60 + c.minute;
  };
  // One that runs past the start hour o'clock ends before it starts and
  // marks nothing.
  mark_busy(position(start), position(end));
}

namespace {

// Hours forward from a to b on the clock.
int64_t hours_forward(int32_t a, int32_t b) {
  return b >= a ? int64_t{b} - a : 24 - int64_t{a} + b;
}

}  // namespace

void MinuteCells::add_line(StampClock start, StampClock end) {
  if (seen_line_ && start.hour != prev_end_hour_)
    start_offset_ += 60 * hours_forward(prev_end_hour_, start.hour);
  if (seen_line_ && end.hour != prev_end_hour_)
    end_offset_ += 60 * hours_forward(prev_end_hour_, end.hour);
  // The stretch since the previous line session is idle. It is left as it
  // is rather than cleared: a TCP/IP session may have been busy there.
  cursor_ = start.minute + start_offset_;
  if (end.hour != start.hour) {
    int64_t across = 60 * hours_forward(start.hour, end.hour);
    start_offset_ += across;
    if (!seen_line_) end_offset_ = across;
  }
  const int64_t end_position = end.minute + end_offset_;
  mark_busy(cursor_, end_position);
  cursor_ = end_position + 1;
  prev_end_hour_ = end.hour;
  seen_line_ = true;
}

namespace {

constexpr int kRows = 12;
constexpr int kHalfColumns = kBusyHalfColumns;
constexpr int kBarWidth = kHalfColumns / 2;

struct Totals {
  int32_t sessions = 0;
  // The busy time as its running sum_minsec, kept in its seconds: a sum's
  // text reads back as the same seconds.
  int32_t busy_seconds = 0;
  int64_t bytes = 0;  // 64-bit: a busy day passes 2 GiB
};

// Reads every session into the totals and the minute cells.
void read_sessions(TextFileReader& in, Totals& t, MinuteCells& cells) {
  SessionRecord r;
  while (!in.at_end()) {
    read_session<kStartText | kEndText | kFlagsValue | kBytesValues>(in, r);
    ++t.sessions;
    StampClock start, end;
    TimePair on_line;
    if (usual_stamp_clock(r.start_time, &start) && usual_stamp_clock(r.end_time, &end)) {
      on_line = clock_diff(TimePair{start.hour, start.minute}, TimePair{end.hour, end.minute});
    } else {
      on_line = clock_diff(parse_pair(clock_of(r.start_time)), parse_pair(clock_of(r.end_time)));
      start = stamp_clock(r.start_time);
      end = stamp_clock(r.end_time);
    }
    t.busy_seconds = add32(t.busy_seconds, minsec_to_seconds(on_line));
    t.bytes += int64_t{r.bytes_sent} + r.bytes_received;
    if (has_flag(r.flags, kTcpIp))
      cells.add_tcpip(start, end);
    else
      cells.add_line(start, end);
  }
}

}  // namespace

BinCells bin_cells(int half_column, int window_minutes) {
  BinCells c;
  c.first = int64_t{half_column} * window_minutes / kHalfColumns + 1;
  c.last = std::max(c.first, int64_t{half_column + 1} * window_minutes / kHalfColumns);
  return c;
}

BarHeights bar_heights(const MinuteCells& cells, int window_minutes) {
  BarHeights heights{};
  const int64_t extent = cells.extent();
  for (int b = 0; b < kHalfColumns; ++b) {
    const BinCells c = bin_cells(b, window_minutes);
    if (c.first - 1 >= extent) break;
    int64_t busy = 0;
    for (int64_t m = c.first; m <= c.last; ++m) busy += cells.busy(m);
    const int64_t n = c.last - c.first + 1;
    int64_t p = round_even(static_cast<long double>(busy) / n * 100);
    int64_t h = round_even(static_cast<long double>(p) * 12 / 100);
    heights[static_cast<size_t>(b)] = static_cast<uint8_t>(std::clamp<int64_t>(h, 0, kRows));
  }
  return heights;
}

namespace {

// The totals column: 20 characters and the axis.
ShortStr label(int row, const Totals& t, int32_t hour_count) {
  ShortStr s;
  switch (row) {
    case 10:
      return ShortStr(glyph::then(" Total busy time    ", glyph::kVertical));
    case 9:
      append_ratio(s, t.busy_seconds, int64_t{hour_count} * 60, 100, 17, 2);
      return s.append(glyph::then("%  ", glyph::kVertical));
    case 8:
    case 5:
      s.push(' ').repeat(glyph::kHorizontal, 18).push(' ').push(glyph::kVertical);
      return s;
    case 7:
      return ShortStr(glyph::then(" Total sessions     ", glyph::kVertical));
    case 6:
      s = format_int(t.sessions, 17);
      return s.append(glyph::then("   ", glyph::kVertical));
    case 4:
      return ShortStr(glyph::then(" Total transfer, b  ", glyph::kVertical));
    case 3:
      s = group_thousands(t.bytes, 17);
      return s.append(glyph::then("   ", glyph::kVertical));
    default:
      s.repeat(' ', 20).push(glyph::kVertical);
      return s;
  }
}

void write_chart(ReportFile& out, const Totals& t, const BarHeights& bars, int32_t start_hour,
                 int32_t hour_count, const BusyGeometry& g) {
  out.write_line(glyph::then("               100% ", glyph::kDownHorizontal));
  ShortStr line;
  for (int row = kRows; row >= 1; --row) {
    line = label(row, t, hour_count);
    for (int k = 0; k < kBarWidth; ++k) {
      const bool left = bars[static_cast<size_t>(2 * k)] >= row;
      const bool right = bars[static_cast<size_t>(2 * k + 1)] >= row;
      line.push(left && right ? glyph::kFullBlock
                : left        ? glyph::kLeftHalf
                : right       ? glyph::kRightHalf
                              : ' ');
    }
    out.write_line(line);
  }

  line.assign(glyph::then("                 0% ", glyph::kCross));
  for (int slot = 0; slot < g.slots; ++slot) {
    for (int k = 1; k < g.slot_width; ++k)
      line.push(k % g.tick == 0 ? glyph::kDownHorizontal : glyph::kHorizontal);
    line.push(glyph::kDownHorizontal);
  }
  line.set_back(glyph::kDownLeft);
  out.write_line(line);

  // Each label begins under the tick of its slot boundary; a label past 10
  // takes a blank off the end so the line grows by one less.
  line.clear();
  line.repeat(' ', 68);
  for (int u = 0; u <= g.slots; ++u) {
    int64_t value = int64_t{start_hour} + (g.two_hours ? 2 * u : u);
    if (value >= 24 && int64_t{start_hour} + g.slots > 16) value -= 24;
    if (value > 10) line.truncate(line.size() - 1);
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, value);
    line.insert(g.slot_width * u + 20,
                std::string_view(digits, static_cast<size_t>(r.ptr - digits)));
  }
  out.write_line(line);
  out.write_line("");
}

}  // namespace

int32_t make_busy_histogram(const ReportRequestValues& req, int32_t start_hour,
                            int32_t hour_count) {
  // Outside 1 to 48 the rounding up to a divisor of 48 would never end.
  hour_count = std::clamp<int32_t>(hour_count, 1, 48);
  const BusyGeometry g = busy_geometry(hour_count);
  // The data file is read whole and closed before the report file is
  // opened; this is the one report that makes its report file when there
  // is none yet.
  ReportFiles call(req, MissingReport::kCreate);
  Totals totals;
  MinuteCells cells(start_hour);
  if (int32_t rc = call.open_data()) return rc;
  read_sessions(call.data, totals, cells);
  if (call.data.read_failed()) return call.cut_short();
  call.data.close();
  const BarHeights bars = bar_heights(cells, g.window_minutes);

  if (int32_t rc = call.open_report()) return rc;
  write_chart(call.report, totals, bars, start_hour, hour_count, g);
  return call.finish();
}

}  // namespace dodove
