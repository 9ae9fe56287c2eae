// The code page 437 glyphs the reports draw with whatever the frame set
// holds: the charts' axes and bars, the caption box and its shadow, and
// the legends' mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dodove::glyph {

inline constexpr uint8_t kVertical = 0xB3;        // │
inline constexpr uint8_t kHorizontal = 0xC4;      // ─
inline constexpr uint8_t kDownHorizontal = 0xC2;  // ┬
inline constexpr uint8_t kVerticalRight = 0xC3;   // ├
inline constexpr uint8_t kCross = 0xC5;           // ┼
inline constexpr uint8_t kDownRight = 0xDA;       // ┌
inline constexpr uint8_t kDownLeft = 0xBF;        // ┐
inline constexpr uint8_t kUpRight = 0xC0;         // └
inline constexpr uint8_t kUpLeft = 0xD9;          // ┘
inline constexpr uint8_t kFullBlock = 0xDB;       // █
inline constexpr uint8_t kLeftHalf = 0xDD;        // ▌
inline constexpr uint8_t kRightHalf = 0xDE;       // ▐
inline constexpr uint8_t kUpperHalf = 0xDF;       // ▀
inline constexpr uint8_t kLightShade = 0xB0;      // ░
inline constexpr uint8_t kMediumShade = 0xB1;     // ▒
inline constexpr uint8_t kDarkShade = 0xB2;       // ▓
inline constexpr uint8_t kDiamond = 0x04;         // ♦

// A text followed by one glyph, made at compile time: the labels that end
// in an axis.
template <size_t N>
struct TextAndGlyph {
  char bytes[N];
  constexpr operator std::string_view() const { return {bytes, N}; }  // NOLINT
};

template <size_t N>
constexpr TextAndGlyph<N> then(const char (&text)[N], uint8_t g) {
  TextAndGlyph<N> r{};
  for (size_t i = 0; i + 1 < N; ++i) r.bytes[i] = text[i];
  r.bytes[N - 1] = static_cast<char>(g);  // where the text's NUL stood
  return r;
}

}  // namespace dodove::glyph
