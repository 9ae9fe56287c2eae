/*
 * Converts text between the PC code pages 437, 850 and 866, several other 8-bit charsets and
 * Unicode. Tables of code points for bytes 128 to 255 are the base: the glyphs of the three pages
 * are built from them at compile time, and TextConverter turns one into a sorted reverse lookup.
 * The two streams take text in pieces and carry a CR or an unfinished sequence over to the next
 * feed, so pieces must come in order. decode_utf8 judges UTF-8 for its callers, and each of them
 * decides what a bad or cut sequence becomes.
 */
#include "codepage.h"

#include <algorithm>
#include <cstdint>

namespace ftn {

namespace {

// What the bytes below 32 draw; the same on every PC code page.
constexpr const char* kControl[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                      "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                      "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
// Byte 127 lies outside both the control table and the high halves, so it has a glyph of its own.
constexpr const char* kDelete = "⌂";

// Bytes 128 to 255 of each charset as code points, as glibc's iconv reads
// them (the unit tests hold them against it); 0 where a byte is undefined.
using HighHalf = std::array<char16_t, 128>;
constexpr HighHalf kCp437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
constexpr HighHalf kCp850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};
constexpr HighHalf kCp866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};
constexpr HighHalf kCp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
constexpr HighHalf kCp1252 = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
constexpr HighHalf kKoi8r = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580,
    0x2584, 0x2588, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7, 0x2550, 0x2551, 0x2552, 0x0451,
    0x2553, 0x2554, 0x2555, 0x2556, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,
    0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565, 0x2566, 0x2567, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x00A9, 0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441,
    0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, 0x0425, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
};
constexpr HighHalf kKoi8u = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580,
    0x2584, 0x2588, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7, 0x2550, 0x2551, 0x2552, 0x0451,
    0x0454, 0x2554, 0x0456, 0x0457, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x0491, 0x255D, 0x255E,
    0x255F, 0x2560, 0x2561, 0x0401, 0x0404, 0x2563, 0x0406, 0x0407, 0x2566, 0x2567, 0x2568, 0x2569,
    0x256A, 0x0490, 0x256C, 0x00A9, 0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441,
    0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, 0x0425, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
};

// ISO-8859-1's high half is U+0080 to U+00FF.
constexpr HighHalf kLatin1 = [] {
  HighHalf h{};
  for (int i = 0; i < 128; ++i) h[i] = static_cast<char16_t>(0x80 + i);
  return h;
}();

// cp437 leaves the switch instead of returning, so the function ends in a valid table for every
// value. Without a default label, compilers can warn when a new charset has no case.
const HighHalf& high_half(Charset set) {
  switch (set) {
    case Charset::cp437:
      break;
    case Charset::cp850:
      return kCp850;
    case Charset::cp866:
      return kCp866;
    case Charset::cp1251:
      return kCp1251;
    case Charset::cp1252:
      return kCp1252;
    case Charset::koi8r:
      return kKoi8r;
    case Charset::koi8u:
      return kKoi8u;
    case Charset::latin1:
      return kLatin1;
  }
  return kCp437;
}

// A code point below U+10000 as UTF-8, its length in the last byte.
using Utf8 = std::array<char, 4>;

// Callers take the length from u[3], never from a terminating zero. U+0416 takes two bytes, D0 96;
// U+2591 takes three, E2 96 91. A char16_t needs at most three, which leaves the fourth place free
// for the length.
constexpr Utf8 utf8_of(char16_t c) {
  Utf8 u{};
  if (c < 0x80) {
    u = {static_cast<char>(c), 0, 0, 1};
  } else if (c < 0x800) {
    u = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0, 2};
  } else {
    u = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
         static_cast<char>(0x80 | (c & 0x3F)), 3};
  }
  return u;
}

// The glyphs of a code page's high half; the no-break space shows as a
// blank, so that text copied from a table holds ordinary blanks.
constexpr std::array<Utf8, 128> glyphs_of(const HighHalf& h) {
  // Meant for pages that define every byte: a 0 entry would become a one-byte NUL glyph. The three
  // pages passed below have none.
  std::array<Utf8, 128> g{};
  for (size_t i = 0; i < 128; ++i) g[i] = utf8_of(h[i] == 0xA0 ? u' ' : h[i]);
  return g;
}

// Static storage is what lets glyph() hand out views instead of strings.
constexpr std::array<Utf8, 128> kGlyphs437 = glyphs_of(kCp437), kGlyphs850 = glyphs_of(kCp850),
                                kGlyphs866 = glyphs_of(kCp866);

// Every ASCII character once, so that a printable byte's glyph can point
// into it.
constexpr std::array<char, 128> kAscii = [] {
  std::array<char, 128> a{};
  for (int i = 0; i < 128; ++i) a[i] = static_cast<char>(i);
  return a;
}();

struct Name {
  std::string_view name;
  Charset set;
};
// The first name of each charset is the one messages use.
constexpr Name kNames[] = {
    {"CP437", Charset::cp437},         {"IBM437", Charset::cp437},
    {"437", Charset::cp437},           {"CP850", Charset::cp850},
    {"IBM850", Charset::cp850},        {"850", Charset::cp850},
    {"CP866", Charset::cp866},         {"IBM866", Charset::cp866},
    {"866", Charset::cp866},           {"CP1251", Charset::cp1251},
    {"WINDOWS-1251", Charset::cp1251}, {"CP1252", Charset::cp1252},
    {"WINDOWS-1252", Charset::cp1252}, {"KOI8-R", Charset::koi8r},
    {"KOI8-U", Charset::koi8u},        {"ISO-8859-1", Charset::latin1},
    {"LATIN1", Charset::latin1},
};

// Only a is folded to upper case, so the argument order matters: b must be upper case already, as
// the entries of kNames are. "cp866" then finds "CP866".
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'a' && x <= 'z' ? x - 'a' + 'A' : x) == y;
         });
}

// The code point of the UTF-8 sequence at text[i] and its length; length 0
// where the bytes there are no valid sequence, and -1 where the text ends
// inside one that is valid so far.
struct Decoded {
  char32_t c = 0;
  int length = 0;
};

// The surrogates are code points reserved for UTF-16 pairs and are not valid in UTF-8.
constexpr char32_t kLast = 0x10FFFF, kSurrogates = 0xD800, kSurrogatesEnd = 0xDFFF;

// Reads text[i] unchecked, so i must be below text.size(). The lead byte fixes the length n and
// the smallest code point that needs n bytes; each continuation byte then adds six bits.
Decoded decode_utf8(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  int n = 0;
  char32_t c = 0, min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, c = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, c = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, c = lead & 0x07, min = 0x10000;
  } else {
    return {};  // a continuation byte, an overlong lead (C0, C1) or past U+10FFFF
  }
  for (int k = 1; k < n; ++k) {
    // Reached only while the bytes so far are valid, so -1 means that more input could still
    // complete the sequence.
    if (i + k >= text.size()) return {0, -1};
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return {};
    c = c << 6 | (b & 0x3F);
    // The first two bytes settle overlong forms, surrogates and the top,
    // so that a cut text is judged by what it holds.
    if (k == 1) {
      // After two bytes c lacks the low 6 * (n - 2) bits, so the limits are shifted down to match.
      // E0 80 gives 0, below 0x800 >> 6 = 0x20: overlong. ED A0 gives 0x360 = 0xD800 >> 6: a
      // surrogate. F4 90 gives 0x110, above 0x10FFFF >> 12 = 0x10F: past the top.
      int shift = 6 * (n - 2);
      if (c < min >> shift || c > kLast >> shift ||
          (c >= kSurrogates >> shift && c <= kSurrogatesEnd >> shift))
        return {};
    }
  }
  return {c, n};
}

// How much of the text is UTF-8: all of it, all but an unfinished last
// sequence, or not (npos).
size_t utf8_length(std::string_view text, bool may_be_cut) {
  for (size_t i = 0; i < text.size();) {
    Decoded d = decode_utf8(text, i);
    // The start of the unfinished sequence is the length of the whole part before it.
    if (d.length == -1 && may_be_cut) return i;
    // Catches -1 as well: in a text that was not cut, an unfinished end counts as an error like
    // any other.
    if (d.length <= 0) return std::string_view::npos;
    i += static_cast<size_t>(d.length);
  }
  return text.size();
}

}  // namespace

Charset charset_of(CodePage page) {
  switch (page) {
    case CodePage::cp437:
      break;
    case CodePage::cp850:
      return Charset::cp850;
    case CodePage::cp866:
      return Charset::cp866;
  }
  return Charset::cp437;
}

// Takes the bare number only; "CP866" gives nullopt here, while charset_named() knows both forms.
std::optional<CodePage> code_page_named(std::string_view number) {
  if (number == "437") return CodePage::cp437;
  if (number == "850") return CodePage::cp850;
  if (number == "866") return CodePage::cp866;
  return std::nullopt;
}

// Aliases count as much as first names; an unknown or empty name gives nullopt.
std::optional<Charset> charset_named(std::string_view name) {
  for (const Name& n : kNames)
    if (same_name(name, n.name)) return n.set;
  return std::nullopt;
}

std::string charset_names() {
  std::string names;
  // Compares with the entry before only, so the aliases of a charset must stay next to each other
  // in kNames, or it would be listed twice. The list starts "CP437, CP850, CP866".
  for (size_t i = 0; i < std::size(kNames); ++i)
    if (i == 0 || kNames[i].set != kNames[i - 1].set)
      names += (names.empty() ? "" : ", ") + std::string(kNames[i].name);
  return names;
}

std::string chrs_value(CodePage page) {
  switch (page) {
    case CodePage::cp437:
      break;
    case CodePage::cp850:
      return "CP850 2";
    case CodePage::cp866:
      return "CP866 2";
  }
  return "CP437 2";
}

// Gives 0 for an undefined byte, such as 0x98 in CP1251; callers have to handle it. Control bytes
// stay themselves here, unlike in glyph().
char16_t code_point(Charset set, unsigned char byte) {
  return byte < 0x80 ? byte : high_half(set)[byte - 0x80];
}

// The view points into constant tables and stays valid for the whole run. It is not
// zero-terminated for every byte, so use its size.
std::string_view glyph(CodePage page, unsigned char byte) {
  if (byte < 32) return kControl[byte];
  if (byte < 127) return {&kAscii[byte], 1};
  if (byte == 127) return kDelete;
  const std::array<Utf8, 128>& g = page == CodePage::cp850   ? kGlyphs850
                                   : page == CodePage::cp866 ? kGlyphs866
                                                             : kGlyphs437;
  const Utf8& u = g[byte - 128];
  // The fourth char is the length that utf8_of() stored.
  return {u.data(), static_cast<size_t>(u[3])};
}

std::string to_utf8(std::string_view bytes, CodePage page) {
  Utf8Stream stream(page);
  // Returns a copy: the buffer that feed() refers to goes away with the local stream.
  return stream.feed(bytes);
}

// The result refers to the stream's own buffer and is overwritten by the next feed. CR, LF and CR
// LF all come out as one LF, tabs stay, and the other bytes become glyphs.
const std::string& Utf8Stream::feed(std::string_view piece) {
  out_.clear();
  // Two bytes fit a Cyrillic letter; line-drawing glyphs take three, so the string may still grow.
  out_.reserve(piece.size() * 2);
  size_t i = 0;
  // The LF of a CR LF whose CR ended the piece before.
  if (after_cr_ && !piece.empty() && piece[0] == '\n') ++i;
  for (; i < piece.size(); ++i) {
    auto b = static_cast<unsigned char>(piece[i]);
    if (b == '\r') {
      // A CR at the end of the piece is written as LF at once; if the next piece starts with LF,
      // that one is skipped.
      if (i + 1 < piece.size() && piece[i + 1] == '\n') ++i;
      out_ += '\n';
    } else if (b == '\n' || b == '\t') {
      out_ += static_cast<char>(b);
    } else {
      out_ += glyph(page_, b);
    }
  }
  // An empty piece leaves the flag alone, so that CR, an empty piece and LF still make one line
  // end.
  if (!piece.empty()) after_cr_ = piece.back() == '\r';
  return out_;
}

void Utf16Stream::put(char32_t c) {
  if (c < 0x10000) {
    out_ += static_cast<char16_t>(c);
  } else {
    // Above U+FFFF the 20 bits left after the subtraction are split over a surrogate pair: U+1F600
    // leaves 0xF600, written as D83D DE00.
    c -= 0x10000;
    out_ += static_cast<char16_t>(0xD800 + (c >> 10));
    out_ += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// The result is the same wherever the text is cut into pieces. It refers to the stream's buffer,
// which the next feed() or finish() overwrites.
const std::u16string& Utf16Stream::feed(std::string_view piece) {
  constexpr char32_t kReplacement = 0xFFFD;
  out_.clear();
  out_.reserve(piece.size() + 1);
  size_t i = 0;
  // The sequence the piece before ended inside: valid so far, so a byte that
  // breaks it is the first of something new, read again below.
  while (!pending_.empty() && i < piece.size()) {
    // Adds one byte at a time, so that nothing past the end of the sequence is taken from the
    // piece.
    pending_ += piece[i++];
    const Decoded d = decode_utf8(pending_, 0);
    if (d.length == -1) continue;
    if (d.length > 0) {
      put(d.c);
    } else {
      // One replacement for each byte held before the breaking one, just as the loop below would
      // give for uncut text. E2 96 followed by "A" makes two replacements and then "A".
      out_.append(pending_.size() - 1, static_cast<char16_t>(kReplacement));
      // Gives the breaking byte back. It came from this piece, so i cannot fall below 0.
      --i;
    }
    pending_.clear();
  }
  while (i < piece.size()) {
    const Decoded d = decode_utf8(piece, i);
    if (d.length == -1) {
      // At most three bytes are kept, since a fourth would complete or break the sequence.
      // pending_ is empty when this is reached: had the loop above left something in it, the piece
      // would be used up.
      pending_.assign(piece.substr(i));
      break;
    }
    put(d.length > 0 ? d.c : kReplacement);
    // A bad sequence is passed one byte at a time, so a valid character right after it is not
    // lost.
    i += d.length > 0 ? static_cast<size_t>(d.length) : 1;
  }
  return out_;
}

const std::u16string& Utf16Stream::finish() {
  // No more bytes will come, so each one still held counts as broken. Clearing them leaves the
  // stream ready for a new text.
  out_.assign(pending_.size(), static_cast<char16_t>(0xFFFD));
  pending_.clear();
  return out_;
}

TextConverter::TextConverter(CodePage page, Charset fallback) {
  const HighHalf& h = high_half(charset_of(page));
  // Pairs of code point and byte, the page's table turned round.
  for (size_t i = 0; i < 128; ++i) to_page_.emplace_back(h[i], static_cast<unsigned char>(128 + i));
  // encode() searches by halves, so the sort has to come before the loop below, which already
  // calls it.
  std::sort(to_page_.begin(), to_page_.end());
  for (int b = 0; b < 256; ++b) {
    char16_t c = code_point(fallback, static_cast<unsigned char>(b));
    // Goes from fallback byte over its code point to the page's byte: KOI8-R 0xC1 is U+0430, which
    // is 0xA0 in CP866. Without the test an undefined byte would be encoded as a NUL.
    from_fallback_[b] = b >= 0x80 && c == 0 ? '?' : encode(c);  // an undefined byte
  }
}

// ASCII is the same in all the pages and skips the search. A character the page lacks becomes '?';
// no look-alike is tried.
unsigned char TextConverter::encode(char32_t c) const {
  if (c < 0x80) return static_cast<unsigned char>(c);
  auto at = std::lower_bound(to_page_.begin(), to_page_.end(), c,
                             [](const auto& entry, char32_t v) { return entry.first < v; });
  return at != to_page_.end() && at->first == c ? at->second : '?';
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// Decides on one encoding for the whole text: a single invalid sequence makes all of it fallback
// text. out is cleared first, so text must not be a view of out.
void TextConverter::convert(std::string_view text, std::string& out, size_t limit) const {
  out.clear();
  if (is_ascii(text)) {
    out.assign(text);
    return;
  }
  // A text that fills the limit may have been cut inside a character, so an unfinished end is
  // dropped. With D0 96 D0 and limit 3 one character comes out; with limit 10 the same bytes are
  // not UTF-8 and give three fallback characters.
  size_t utf8 = utf8_length(text, text.size() >= limit);
  if (utf8 == std::string_view::npos) {
    for (char c : text) out += static_cast<char>(from_fallback_[static_cast<unsigned char>(c)]);
    return;
  }
  for (size_t i = 0; i < utf8;) {
    // No check of the length is needed, as utf8_length() has already passed every sequence up to
    // here.
    Decoded d = decode_utf8(text, i);
    out += static_cast<char>(encode(d.c));
    i += static_cast<size_t>(d.length);
  }
}

// Unlike convert(), this takes the caller's word for the encoding and guesses nothing. In UTF-8
// each bad byte, or byte of an unfinished end, becomes one '?'.
std::string TextConverter::convert_from(std::string_view text, bool utf8) const {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (!utf8) {
      out += static_cast<char>(from_fallback_[static_cast<unsigned char>(text[i++])]);
      continue;
    }
    Decoded d = decode_utf8(text, i);
    out += d.length > 0 ? static_cast<char>(encode(d.c)) : '?';
    i += static_cast<size_t>(d.length > 0 ? d.length : 1);
  }
  return out;
}

std::string typed_in_page(std::string_view text, std::optional<Charset> typed, CodePage page) {
  // ASCII reads the same either way, and returning here saves building a converter's tables for
  // it.
  if (is_ascii(text)) return std::string(text);
  // No charset in typed means the text is UTF-8. The cp437 given then only fills a fallback table
  // that convert_from() does not read.
  return TextConverter(page, typed.value_or(Charset::cp437)).convert_from(text, !typed);
}

// The UTF-8 counterpart of typed_in_page(): with a charset each byte is looked up and encoded,
// without one the valid sequences are copied as they are and bad bytes become '?'.
std::string typed_in_utf8(std::string_view text, std::optional<Charset> typed) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (typed) {
      const char16_t c = code_point(*typed, static_cast<unsigned char>(text[i++]));
      const Utf8 u = utf8_of(c == 0 ? u'?' : c);
      out.append(u.data(), static_cast<size_t>(u[3]));
      continue;
    }
    Decoded d = decode_utf8(text, i);
    if (d.length > 0)
      out.append(text.substr(i, static_cast<size_t>(d.length)));
    else
      out += '?';
    // Moves on at least one byte for lengths 0 and -1 too, or the loop would never end.
    i += static_cast<size_t>(d.length > 0 ? d.length : 1);
  }
  return out;
}

}  // namespace ftn
