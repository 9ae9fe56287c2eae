/*
 * Turns text bytes into UTF-8 by table lookup. to_utf8 settles line ends and tabs itself and asks
 * glyph for the other bytes; glyph picks a table by the byte's range.
 */
#include "codepage.h"

#include <array>

namespace publish {

namespace {

// What the bytes below 32 draw; the same on every PC code page.
constexpr const char* kControl[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                      "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                      "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
constexpr const char* kDelete = "⌂";

// Bytes 128 to 255 of each code page.
using HighHalf = std::array<const char*, 128>;
constexpr HighHalf kCp437 = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ", "Æ",
    "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ",
    "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕",
    "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦",
    "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐",
    "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩", "≡", "±",
    "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " "};

// A new page needs its own table and a case here; a value with no case ends up at kCp437.
const HighHalf& high_half(CodePage page) {
  switch (page) {
    case CodePage::cp437:
      break;
  }
  return kCp437;
}

// Every ASCII character once, so that a printable byte's glyph can point
// into it.
constexpr std::array<char, 128> kAscii = [] {
  std::array<char, 128> a{};
  for (int i = 0; i < 128; ++i) a[i] = static_cast<char>(i);
  return a;
}();

}  // namespace

// The view points into static storage, so it stays valid after the call.
std::string_view glyph(CodePage page, unsigned char byte) {
  if (byte < 32) return kControl[byte];
  // kAscii has no terminators, so the length 1 is given: byte 65 yields just "A".
  if (byte < 127) return {&kAscii[byte], 1};
  if (byte == 127) return kDelete;
  return high_half(page)[byte - 128];
}

std::string to_utf8(std::string_view bytes, CodePage page) {
  std::string out;
  // A guess, not a limit: a box glyph takes three bytes, so out may still grow.
  out.reserve(bytes.size() * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r') {
      // The CR takes its LF along, so "a\r\nb" yields one line end; the bounds test covers a CR as
      // the last byte.
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      out += '\n';
    } else if (b == '\n' || b == '\t') {
      out += static_cast<char>(b);
    } else {
      out += glyph(page, b);
    }
  }
  return out;
}

}  // namespace publish
