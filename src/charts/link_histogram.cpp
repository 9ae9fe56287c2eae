#include "charts/link_histogram.h"

#include <algorithm>
#include <cstdint>

#include "report/records.h"
#include "text/decimal.h"
#include "text/format.h"
#include "text/glyphs.h"
#include "text/pair_text.h"
#include "text/ratio.h"

namespace dodove {

LinkBars link_bars(int64_t bytes, int64_t byte_total, int32_t seconds, int32_t second_total) {
  // A zero total becomes 1, so the divisions below stay defined when the data file holds no
  // records or only zeros.
  const int64_t bt = byte_total == 0 ? 1 : byte_total;
  const int64_t st = second_total == 0 ? 1 : second_total;
  // Each the real quotient rounded, taken in integers away from its ties.
  int64_t percent = 0;
  if (!ratio_round(bytes, bt, 100, &percent))
    percent = round_even(static_cast<long double>(bytes) / static_cast<long double>(bt) * 100);
  LinkBars b;
  // The second rounding can change the length: 16 of 1000 is 1.6%, rounded to 2%, and 0.56 gives 1
  // character, while the time bar takes 0.448 straight to 0.
  if (!ratio_round(percent, 100, 28, &b.traffic))
    b.traffic = round_even(static_cast<long double>(percent) * 28 / 100);
  if (!ratio_round(seconds, st, 28, &b.time))
    b.time =
        round_even(static_cast<long double>(seconds) / static_cast<long double>(st) * 2800 / 100);
  return b;
}

namespace {

constexpr int kBarWidth = 28;

// Sent and received together; 64-bit so that the totals of a busy period
// do not wrap.
int64_t link_bytes(const SessionRecord& r) {
  return int64_t{r.bytes_sent} + r.bytes_received;
}

// 18 blanks, │, 29 blanks, │: the second title line and the spacer line.
ShortStr spacer_line() {
  ShortStr s;
  s.repeat(' ', 18).push(glyph::kVertical).repeat(' ', 29).push(glyph::kVertical);
  return s;
}

void add_bar(ShortStr& line, uint8_t glyph, int64_t length, uint8_t filler) {
  line.repeat(glyph, length);
  // A negative length counts as 0 here, so the filler is at most 28 characters; a bar of 28 or
  // more gets none.
  if (length < kBarWidth) line.repeat(filler, kBarWidth - std::max<int64_t>(length, 0));
}

ShortStr axis_line() {
  ShortStr s;
  s.repeat(' ', 18).push(glyph::kVerticalRight);
  for (int half = 0; half < 2; ++half) {
    if (half == 1) s.push(' ').push(glyph::kUpRight);
    // Four steps of 7 characters make up the 28 of a bar, so each tick marks 25%.
    for (int i = 0; i < 3; ++i) s.repeat(glyph::kHorizontal, 6).push(glyph::kDownHorizontal);
    s.repeat(glyph::kHorizontal, 6).push(glyph::kDownLeft);
  }
  return s;
}

// The links that may show when links without a bar are left out: those
// of the most traffic and those of the most time on line, 96 of each, in
// two heaps (the least on top). A bar grows with the link's figure, and
// fewer than 67 links can have a traffic bar (1.5 % of the total each) or,
// while the time total has not wrapped, 57 a time bar; so when the least
// kept in each has no bar, no link let go has one, and the report is made
// from one read of the data file, in memory of a fixed size. Otherwise
// (or once a figure was negative) the rows take a second read.
class ShownLinks {
 public:
  struct Link {
    ShortStr address;
    int64_t bytes;
    int32_t seconds;
    int64_t order;  // the link's place in the file
  };

  // Keeps the link when it is among the most of either; false once a
  // figure was negative, from then on.
  bool add(const SessionRecord& r, int32_t seconds) {
    const int64_t bytes = link_bytes(r);
    if (bytes < 0 || seconds < 0) return false;
    if (traffic_.takes(bytes)) traffic_.put(bytes, {r.address, bytes, seconds, order_});
    if (time_.takes(seconds)) time_.put(seconds, {r.address, bytes, seconds, order_});
    ++order_;
    return true;
  }
  // Whether every link with a bar against these totals was kept.
  bool complete(int64_t byte_total, int32_t second_total) const {
    return (!traffic_.full() || link_bars(traffic_.least(), byte_total, 0, 1).traffic == 0) &&
           (!time_.full() ||
            link_bars(0, 1, static_cast<int32_t>(time_.least()), second_total).time == 0);
  }
  // The links kept, each once, in the order of the file.
  template <class Row>
  void each(Row row) {
    const int n = traffic_.sort(), m = time_.sort();
    const Link* a = traffic_.links();
    const Link* b = time_.links();
    int i = 0, j = 0;
    while (i < n || j < m) {
      if (j == m || (i < n && a[i].order < b[j].order)) {
        row(a[i++]);
      } else {
        if (i < n && a[i].order == b[j].order) ++i;  // in both
        row(b[j++]);
      }
    }
  }

 private:
  // The 96 links of the most of one figure: a heap of the figures (the
  // least on top), each naming the slot that holds its link.
  class Most {
   public:
    static constexpr int kRoom = 96;
    bool full() const { return count_ == kRoom; }
    int64_t least() const { return keys_[0].value; }
    // Whether a link of this figure is kept: the least goes for it.
    bool takes(int64_t value) const { return !full() || value > keys_[0].value; }
    void put(int64_t value, const Link& link) {
      if (!full()) {
        links_[count_] = link;
        keys_[count_] = {value, count_};
        rise(count_++);
      } else {
        links_[keys_[0].slot] = link;
        keys_[0].value = value;
        sink(0);
      }
    }
    // The links in the order of the file (the heap is gone); their count.
    int sort() {
      std::sort(links_, links_ + count_,
                [](const Link& x, const Link& y) { return x.order < y.order; });
      return count_;
    }
    const Link* links() const { return links_; }

   private:
    struct Key {
      int64_t value;
      int slot;
    };
    void rise(int i) {
      for (int up; i > 0 && keys_[up = (i - 1) / 2].value > keys_[i].value; i = up)
        std::swap(keys_[up], keys_[i]);
    }
    void sink(int i) {
      for (;;) {
        int low = i;
        for (int c = 2 * i + 1; c <= 2 * i + 2 && c < count_; ++c)
          if (keys_[c].value < keys_[low].value) low = c;
        if (low == i) return;
        std::swap(keys_[low], keys_[i]);
        i = low;
      }
    }
    int count_ = 0;
    Key keys_[kRoom];
    Link links_[kRoom];  // 27 KB
  };

  int64_t order_ = 0;
  Most traffic_, time_;
};

void write_title(ReportFile& out, const ShortStr& spacer) {
  ShortStr line;
  line.repeat(' ', 27).push(glyph::kDiamond).append(" Traffic ").push(glyph::kDiamond);
  line.repeat(' ', 21).push(glyph::kDiamond).append(" Time ").push(glyph::kDiamond);
  out.write_line(line);
  out.write_line(spacer);
}

// One link's row (and its spacer line), unless it is left out.
void write_row(ReportFile& out, const LinkHistogramSwitches& opt, uint8_t filler,
               const ShortStr& spacer, const ShortStr& address, const LinkBars& bars) {
  if (opt.skip_empty && bars.traffic == 0 && bars.time == 0) return;
  ShortStr line = address;
  line.pad_left(17);
  line.push(' ').push(glyph::kVertical);
  add_bar(line, glyph::kMediumShade, bars.traffic, filler);
  line.push(' ').push(glyph::kVertical);
  add_bar(line, glyph::kFullBlock, bars.time, filler);
  out.write_line(line);
  if (opt.spacer_lines) out.write_line(spacer);
}

}  // namespace

int32_t make_link_histogram(const ReportRequestValues& req, const LinkHistogramSwitches& opt,
                            const FrameSet& frames) {
  ReportFiles call(req);
  if (int32_t rc = call.open(OpenOrder::kReportFirst)) return rc;

  SessionRecord r;
  int64_t byte_total = 0;
  // Summed in seconds, as the link table sums its total time: the same
  // value as a running sum_minsec, whose MM:SS text reads back unchanged.
  int32_t second_total = 0;
  // With links left out, the few that may show are kept from the one read.
  ShownLinks shown;
  bool one_read = opt.skip_empty;
  while (!call.data.at_end()) {
    if (one_read) {
      read_link<kAddressText | kStartText | kBytesValues>(call.data, r);
      const int32_t seconds = minsec_to_seconds(r.start_time);
      second_total = add32(seconds, second_total);
      byte_total += link_bytes(r);
      one_read = shown.add(r, seconds);
    } else {
      read_link<kStartText | kBytesValues>(call.data, r);
      second_total = add32(minsec_to_seconds(r.start_time), second_total);
      byte_total += link_bytes(r);
    }
  }
  const uint8_t filler = opt.fill_bars ? frames[kFillChar] : ' ';
  const ShortStr spacer = spacer_line();
  ReportFile& out = call.report;
  if (one_read && shown.complete(byte_total, second_total)) {
    if (call.data.read_failed()) return call.open_data();
    write_title(out, spacer);
    shown.each([&](const ShownLinks::Link& l) {
      write_row(out, opt, filler, spacer, l.address,
                link_bars(l.bytes, byte_total, l.seconds, second_total));
    });
  } else {
    if (int32_t rc = call.open_data()) return rc;
    write_title(out, spacer);
    while (!call.data.at_end()) {
      read_link<kAddressText | kStartText | kBytesValues>(call.data, r);
      write_row(
          out, opt, filler, spacer, r.address,
          link_bars(link_bytes(r), byte_total, minsec_to_seconds(r.start_time), second_total));
    }
  }
  out.write_line(axis_line());
  out.write_line("                  0     25%    50%    75%   100% 0    25%    50%    75%    100%");
  return call.finish();
}

}  // namespace dodove
