// Report text in the code page it was written in, shown as UTF-8. Each code
// page is one table of what its 256 bytes draw.
#pragma once

#include <string>
#include <string_view>

namespace publish {

enum class CodePage { cp437 };

// The UTF-8 glyph a byte draws: the bytes below 32 and 127 as the PC shows
// them (byte 4 is "♦"), byte 0 as a blank. CR, LF and tab are glyphs here
// too; to_utf8 keeps them as line ends and tabs.
std::string_view glyph(CodePage page, unsigned char byte);

// Converts text: CR LF and a lone CR become "\n", "\n" and tabs stay, every
// other byte becomes its glyph.
std::string to_utf8(std::string_view bytes, CodePage page = CodePage::cp437);

}  // namespace publish
