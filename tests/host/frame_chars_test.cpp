/*
 * Checks how a frame character file turns into a set of glyphs. Each test writes its bytes to a
 * temporary folder, reads them back through the library and compares the result with the default
 * set, so a line that changes a wrong slot shows up as well. The console text is captured during
 * the read, because the progress message is part of what is checked.
 */
#include "host/frame_chars.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/files.h"

namespace dodove {
namespace {

namespace fs = std::filesystem;

// Reads a frame file of the given bytes; returns the set and what the
// console got.
struct Read {
  FrameSet set;
  std::string console;
};

// With create false the path is passed on but no file is made there, which is how the missing-file
// case is reached.
Read read_frames(const std::string& bytes, bool create = true) {
  support::TempFolder folder("dodove-frames");
  const fs::path p = folder.path("frames.txt");
  if (create) support::write_file(p, bytes);
  ::testing::internal::CaptureStdout();
  // The read has to happen between the start and the end of the capture, or its message would be
  // lost to the test.
  Read r{read_frame_file(ShortStr(p.string())), ""};
  r.console = ::testing::internal::GetCapturedStdout();
  return r;
}

TEST(FrameFile, Lines) {
  // A number is reduced to its low byte: -59 gives 256 - 59 = 197, and 457 gives 457 - 256 = 201.
  // A line that is refused leaves its slot at the default.
  struct {
    const char* name;
    std::string file;
    int slot;
    int want;  // -1: every slot keeps its default
  } cases[] = {
      {"lower-case key, number", "intvline #124\r\n", 11, 124},
      {"blanks and comment removed", "TOPLINE   #205 ; double\r\n", 5, 205},
      {"character itself", "LEFTLINE |\r\n", 1, '|'},
      {"low byte of a number", "INTCROSS #-59\r\n", 12, 197},
      {"low byte of 457", "TOPLINE #457\r\n", 5, 201},
      {"hexadecimal", "TOPLINE #$41\r\n", 5, 0x41},
      {"last line wins", "TOPLINE a\r\nTOPLINE b\r\n", 5, 'b'},
      {"leading blanks and empty lines", "\r\n\r\n   RIGHTLINE x\r\n", 21, 'x'},
      {"LF-only lines stay one line", "LEFTLINE a\nRIGHTLINE b\r\n", 1, 'a'},
      {"not a number", "TOPCROSS #abc\r\n", -1, 0},
      {"nothing after #", "TOPCROSS #\r\n", -1, 0},
      {"out of range", "TOPCROSS #99999999999\r\n", -1, 0},
      {"key alone", "TOPCROSS\r\n", -1, 0},
      {"empty value", "TOPCROSS  ; only a comment\r\n", -1, 0},
      {"unknown key", "TOPCROSSX x\r\n", -1, 0},
      {"a tab does not separate", "TOPCROSS\tx\r\n", -1, 0},
      {"comment", "  ; TOPCROSS x\r\n", -1, 0},
      {"slot without a key", "SLOT13 x\r\n", -1, 0},
      {"byte 26 ends the file", "\x1aTOPLINE x\r\n", -1, 0},
  };
  const FrameSet defaults = default_frames();
  for (auto& c : cases) {
    Read r = read_frames(c.file);
    // Starting from the defaults and changing at most one slot makes the comparison cover all the
    // other slots too.
    FrameSet want = defaults;
    if (c.slot >= 0) want[static_cast<size_t>(c.slot)] = static_cast<uint8_t>(c.want);
    EXPECT_EQ(r.set, want) << c.name;
    // The message is expected even when no line of the file is accepted; only a missing file is
    // silent.
    EXPECT_EQ(r.console, "DODOVE: Reading table template data ... \n") << c.name;
  }
}

TEST(FrameFile, MissingFileKeepsTheDefaultsSilently) {
  Read r = read_frames("", false);
  EXPECT_EQ(r.set, default_frames());
  EXPECT_EQ(r.console, "");
  FrameSet d = default_frames();
  EXPECT_EQ(d[0], 201);
  EXPECT_EQ(d[13], 0);
  EXPECT_EQ(d[18], 249);
  EXPECT_EQ(d[24], 188);
}

TEST(FrameFile, EveryKeyNamesItsSlot) {
  const char* keys[] = {"LEFTTOPANGLE", "LEFTLINE",        "RIGHTCROSS",    "LEFTBOTTOMANGLE",
                        "TOPLINE",      "TOPTRDIV",        "INTHLINE",      "LEFTTRDIV",
                        "BOTTOMLINE",   "TOPCROSS",        "INTVLINE",      "INTCROSS",
                        "BOTTOMCROSS",  "FCHARTTTABLE",    "RIGHTTOPANGLE", "RIGHTLINE",
                        "LEFTCROSS",    "RIGHTBOTTOMANGLE"};
  const int slots[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 18, 20, 21, 22, 24};
  std::string file;
  // Each key gets its own value, 1 to 18 in list order, so two keys with swapped slots would fail.
  for (int i = 0; i < 18; ++i) file += std::string(keys[i]) + " #" + std::to_string(i + 1) + "\r\n";
  Read r = read_frames(file);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(r.set[static_cast<size_t>(slots[i])], i + 1) << keys[i];
  // No line written above names slots 3 and 15, so they must not have moved.
  EXPECT_EQ(r.set[3], 186);
  EXPECT_EQ(r.set[15], 205);
}

}  // namespace
}  // namespace dodove
