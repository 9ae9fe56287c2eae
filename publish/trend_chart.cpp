/*
 * Builds one HTML figure by appending to a single string: the caption, then an SVG for each of two
 * series, then the closing tag. Both drawings share one routine, steered by a pointer to member
 * that picks the count to plot. Each series is scaled to its own largest value, so bar heights
 * cannot be compared between the two.
 */
#include "trend_chart.h"

#include <algorithm>
#include <cstdio>

#include "html.h"

namespace publish {

namespace {

// SVG units, with y growing downward. Seven bars give a width of 70 + 7 * 18 + 4 = 200; the height
// is 16 + 100 + 14 = 130.
constexpr int kBarWidth = 14, kGap = 4, kPlotHeight = 100, kLabelWidth = 70, kTop = 16, kTicks = 14;

// The decimal sign follows the C locale, and SVG accepts only a point, so LC_NUMERIC must keep
// one.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

// One chart of one series: a label at the left, the bars along a base
// line, the ticks under them.
void chart(std::string& out, const std::string& series, const std::string& unit,
           const std::vector<TrendBar>& bars, int64_t TrendBar::*value) {
  // Starting at 0 covers an empty list.
  int64_t top = 0;
  for (const TrendBar& b : bars) top = std::max(top, b.*value);
  const int width = kLabelWidth + static_cast<int>(bars.size()) * (kBarWidth + kGap) + kGap;
  const int height = kTop + kPlotHeight + kTicks;
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"" + series + "\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
         std::to_string(width) + " " + std::to_string(height) +
         "\" role=\"img\" font-family=\"DejaVu Sans,Verdana,sans-serif\" font-size=\"10\">\n";
  out += "<title>";
  append_escaped(out, series);
  out += "</title>\n<text x=\"0\" y=\"" + std::to_string(kTop + kPlotHeight / 2) + "\">";
  append_escaped(out, series);
  out += "</text>\n<text x=\"0\" y=\"" + std::to_string(kTop + kPlotHeight / 2 + 12) +
         "\" fill=\"#555\">max " + std::to_string(top) + "</text>\n";
  const int base = kTop + kPlotHeight;
  out += "<line x1=\"" + std::to_string(kLabelWidth) + "\" y1=\"" + std::to_string(base) +
         "\" x2=\"" + std::to_string(width) + "\" y2=\"" + std::to_string(base) +
         "\" stroke=\"#000\" stroke-width=\"1\"/>\n";
  for (size_t i = 0; i < bars.size(); ++i) {
    const TrendBar& b = bars[i];
    const int x = kLabelWidth + kGap + static_cast<int>(i) * (kBarWidth + kGap);
    // Converting before multiplying keeps large byte counts from overflowing int64_t, and the test
    // avoids dividing zero by zero. With a top of 200, a value of 50 gives h = 25 and y = 116 - 25
    // = 91.
    const double h =
        top > 0 ? static_cast<double>(b.*value) * kPlotHeight / static_cast<double>(top) : 0.0;
    out += "<rect class=\"bar\" x=\"" + std::to_string(x) + "\" y=\"" + number(base - h) +
           "\" width=\"" + std::to_string(kBarWidth) + "\" height=\"" + number(h) +
           "\" fill=\"#3465a4\"><title>";
    append_escaped(out, b.label);
    out += ": " + std::to_string(b.*value) + " " + unit + "</title></rect>\n";
    if (!b.tick.empty()) {
      out += "<text x=\"" + std::to_string(x + kBarWidth / 2) + "\" y=\"" +
             std::to_string(base + kTicks - 3) + "\" text-anchor=\"middle\" font-size=\"8\">";
      append_escaped(out, b.tick);
      out += "</text>\n";
    }
  }
  out += "</svg>\n";
}

}  // namespace

std::string trend_chart(const std::string& id, const std::string& caption,
                        const std::vector<TrendBar>& bars) {
  std::string out = "<figure id=\"";
  append_escaped(out, id);
  out += "\" style=\"margin:0 0 1.5em\">\n<figcaption style=\"font-weight:bold\">";
  append_escaped(out, caption);
  out += "</figcaption>\n";
  // The class name and the unit enter the markup unescaped, so both must stay plain words.
  chart(out, "Sessions", "sessions", bars, &TrendBar::sessions);
  out += "<br>\n";
  chart(out, "Traffic", "bytes", bars, &TrendBar::bytes);
  out += "</figure>\n";
  return out;
}

}  // namespace publish
