#include "report/frame.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace dodove {
namespace {

// Frame lines as text, with the default glyphs spelled as ASCII stand-ins
// so the expectations read like the drawing they describe.
std::string ascii(const ShortStr& s) {
  std::string r;
  for (int i = 0; i < s.size(); ++i) {
    switch (s.at(i)) {
      case 201:
        r += "<";
        break;  // top left
      case 187:
        r += ">";
        break;  // top right
      case 200:
        r += "[";
        break;  // bottom left
      case 188:
        r += "]";
        break;  // bottom right
      case 205:
        r += "=";
        break;
      case 209:
        r += "T";
        break;
      case 207:
        r += "U";
        break;
      case 186:
        r += "H";
        break;
      case 179:
        r += "|";
        break;
      case 199:
        r += "{";
        break;
      case 182:
        r += "}";
        break;
      case 196:
        r += "-";
        break;
      case 197:
        r += "+";
        break;
      default:
        r += static_cast<char>(s.at(i));
    }
  }
  return r;
}

TEST(TableFrame, TwoColumnsAndARow) {
  FrameSet g = default_frames();
  const Column cols[] = {{" 1 ", 3}, {"  FTN Address   ", 16}};
  TableFrame f(g, cols);
  EXPECT_EQ(f.width(), 19);
  EXPECT_EQ(ascii(f.top()), "<===T================>");
  EXPECT_EQ(ascii(f.header()), "H 1 |  FTN Address   H");
  EXPECT_EQ(ascii(f.separator()), "{---+----------------}");
  EXPECT_EQ(ascii(f.bottom()), "[===U================]");
  ShortStr row("left from the row before");
  const std::string_view cells[] = {"  I", "2:123/45        "};
  f.build_row(row, cells, [](ShortStr& r, std::string_view cell) { r.append(cell); });
  EXPECT_EQ(ascii(row), "H  I|2:123/45        H");
}

TEST(TableFrame, NoColumnShown) {
  FrameSet g = default_frames();
  TableFrame f(g, {});
  EXPECT_EQ(ascii(f.top()), "<");
  EXPECT_EQ(ascii(f.header()), "H");
  EXPECT_EQ(ascii(f.separator()), "}");
  EXPECT_EQ(ascii(f.bottom()), "]");
  ShortStr row;
  f.build_row(row, std::span<const int>(), [](ShortStr&, int) {});
  EXPECT_EQ(ascii(row), "H");
}

TEST(TableFrame, SharedGlyphsFollowTheDerivation) {
  // One glyph for the top line and the top cross: the separator's passes
  // turn the first W of them into slot 7 and slot 12 in turn.
  FrameSet g = default_frames();
  g[kTopCross] = g[kTopLine];
  const Column cols[] = {{"ab", 2}, {"c", 1}};
  TableFrame f(g, cols);
  EXPECT_EQ(ascii(f.top()), "<====>");
  EXPECT_EQ(ascii(f.separator()), "{-+-+}");
  // The bottom border's 79 passes take every top line for a cross.
  EXPECT_EQ(ascii(f.bottom()), "[UUUU]");
}

TEST(TableFrame, FewerSeparatorPasses) {
  FrameSet g = default_frames();
  const Column cols[] = {{"ab", 2}, {"cd", 2}};
  TableFrame f(g, cols, FrameLayout{1});
  EXPECT_EQ(ascii(f.separator()), "{-=+==}");
}

TEST(TableFrame, CountedWidthsAndExtraPasses) {
  // The inner cross drawn as the top line: each cross turned in a pass adds
  // one more top line to replace, so the pass count decides how many stay.
  FrameSet g = default_frames();
  g[kIntCross] = g[kTopLine];
  const Column plain[] = {{"ab", 2}, {"cd", 2}};
  EXPECT_EQ(ascii(TableFrame(g, plain).separator()), "{----=}");
  const Column counted[] = {{"ab", 2, 1}, {"cd", 2}};
  EXPECT_EQ(ascii(TableFrame(g, counted).separator()), "{---==}");
  EXPECT_EQ(ascii(TableFrame(g, counted, FrameLayout{.extra_passes = 2}).separator()), "{-----}");
}

struct Switches {
  bool a = true, b = true, c = true;
};

TEST(ShownColumns, InTheTablesOrderBySwitchOrPick) {
  using Col = TableColumn<char, Switches>;
  constexpr std::array<Col, 4> all = {{
      {{"A", 1}, &Switches::a, 'a'},
      {{"always", 6}, nullptr, '-'},
      {{"B", 1}, &Switches::b, 'b'},
      {{"C", 1}, &Switches::c, 'c'},
  }};
  auto cells = [](const auto& shown) {
    std::string s;
    for (const Col& e : shown.entries()) s += e.cell;
    return s;
  };
  Switches opt;
  opt.b = false;
  ShownColumns by_switch(all, opt);
  EXPECT_EQ(cells(by_switch), "a-c");
  ASSERT_EQ(by_switch.columns().size(), 3u);
  EXPECT_EQ(by_switch.columns()[1].caption, "always");
  EXPECT_EQ(cells(ShownColumns(all, Switches{false, false, false})), "-");
  EXPECT_EQ(cells(ShownColumns(all, [](const Col& c) { return c.cell != '-'; })), "abc");
}

}  // namespace
}  // namespace dodove
