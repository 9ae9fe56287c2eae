// The frame character set: 25 one-byte slots of code-page-437 glyphs that
// every framed table is drawn with, and the frame character file that
// overrides eighteen of them.
// dodove.h documents the file and its keys for hosts.
#pragma once

#include <array>
#include <cstdint>

#include "text/short_str.h"

namespace dodove {

using FrameSet = std::array<uint8_t, 25>;

// Slot numbers, named by the keys of the frame file.
enum Slot : int {
  kLeftTopAngle = 0,
  kLeftLine = 1,
  kRightCross = 2,
  kLeftBottomAngle = 4,
  kTopLine = 5,
  kTopTrDiv = 6,
  kIntHLine = 7,
  kLeftTrDiv = 8,
  kBottomLine = 9,
  kTopCross = 10,
  kIntVLine = 11,
  kIntCross = 12,
  kBottomCross = 14,
  kFillChar = 18,
  kRightTopAngle = 20,
  kRightLine = 21,
  kLeftCross = 22,
  kRightBottomAngle = 24,
};

// The built-in glyphs; slots 13, 16, 17 and 19 have none and stay 0.
FrameSet default_frames();

// The defaults overlaid with the frame file at path. A file that cannot be
// opened leaves the defaults and writes nothing; otherwise the console gets
// "DODOVE: Reading table template data ... " first. Malformed lines are
// skipped one by one.
FrameSet read_frame_file(const ShortStr& path);

}  // namespace dodove
