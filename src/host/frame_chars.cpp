/*
 * Builds the glyph set that tables are drawn with, from built-in defaults and an optional text
 * file of "KEY value" lines. The reader starts from the defaults and applies the file line by
 * line, so whatever the file leaves out or gets wrong keeps its default, and a key given twice
 * ends with its later value.
 */
#include "host/frame_chars.h"

#include <string_view>

#include "host/console.h"
#include "text/format.h"
#include "text/text_reader.h"

namespace dodove {

namespace {

struct Key {
  std::string_view name;
  int slot;
};

// Slots 3, 15 and 23 have default glyphs but no key here, so a file cannot change them.
constexpr Key kKeys[] = {
    {"LEFTTOPANGLE", kLeftTopAngle},
    {"LEFTLINE", kLeftLine},
    {"RIGHTCROSS", kRightCross},
    {"LEFTBOTTOMANGLE", kLeftBottomAngle},
    {"TOPLINE", kTopLine},
    {"TOPTRDIV", kTopTrDiv},
    {"INTHLINE", kIntHLine},
    {"LEFTTRDIV", kLeftTrDiv},
    {"BOTTOMLINE", kBottomLine},
    {"TOPCROSS", kTopCross},
    {"INTVLINE", kIntVLine},
    {"INTCROSS", kIntCross},
    {"BOTTOMCROSS", kBottomCross},
    {"FCHARTTTABLE", kFillChar},
    {"RIGHTTOPANGLE", kRightTopAngle},
    {"RIGHTLINE", kRightLine},
    {"LEFTCROSS", kLeftCross},
    {"RIGHTBOTTOMANGLE", kRightBottomAngle},
};

// Applies one line of the file; malformed lines change nothing.
void apply_line(FrameSet& set, const ShortStr& line) {
  if (line.empty() || line.at(0) == ';') return;
  int blank = line.find(uint8_t{' '});
  if (blank == ShortStr::npos) return;
  // Folding to upper case lets the file spell keys in either case; the names in kKeys must
  // therefore stay upper case.
  ShortStr key = fold_upper(line.view().substr(0, static_cast<size_t>(blank)));
  ShortStr value;
  // A ';' ends the value, so that glyph can only be given by number, as #59.
  for (int i = blank + 1; i < line.size() && line.at(i) != ';'; ++i)
    if (line.at(i) != ' ') value.push(line.at(i));
  // A key with no value keeps the slot as it is.
  if (value.empty()) return;
  uint8_t c = value.at(0);
  if (c == '#') {
    auto n = parse_int(value.view().substr(1));
    if (!n) return;
    // Only the low byte is kept: "#205" gives 205, "#300" gives 44.
    c = static_cast<uint8_t>(static_cast<uint32_t>(*n) & 0xFF);
  }
  for (const Key& k : kKeys)
    if (key.view() == k.name) set[static_cast<size_t>(k.slot)] = c;
}

}  // namespace

FrameSet default_frames() {
  FrameSet s{};
  s[0] = 201;
  s[1] = 186;
  s[2] = 199;
  s[3] = 186;
  s[4] = 200;
  s[5] = 205;
  s[6] = 194;
  s[7] = 196;
  s[8] = 195;
  s[9] = 205;
  s[10] = 209;
  s[11] = 179;
  s[12] = 197;
  s[14] = 207;
  s[15] = 205;
  s[18] = 249;
  s[20] = 187;
  s[21] = 186;
  s[22] = 182;
  s[23] = 186;
  s[24] = 188;
  return s;
}

FrameSet read_frame_file(const ShortStr& path) {
  FrameSet set = default_frames();
  TextFileReader in;
  if (!in.open(path)) return set;
  console_line("DODOVE: Reading table template data ... ");
  ShortStr line;
  while (!in.at_end()) {
    in.read_line(line);
    apply_line(set, line);
  }
  return set;
}

}  // namespace dodove
