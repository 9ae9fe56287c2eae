// The 8-bit character sets dodove meets: the code pages a report is
// written in, shown as UTF-8, and the charsets texts from a log may come in,
// converted into a report's code page. Each set is one table of the
// characters its bytes 128 to 255 stand for; bytes below 128 are ASCII in
// all of them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ftn {

// The code pages a report may be in. The tables' box drawing and block
// glyphs (bytes 0xB0 to 0xDF) are the same in 437 and 866, which differ only
// in letters; 850 puts letters where 437 has the junctions of single with
// double lines and the half blocks.
enum class CodePage { cp437, cp850, cp866 };

// The charsets a text from outside may be in when it is not UTF-8.
enum class Charset { cp437, cp850, cp866, cp1251, cp1252, koi8r, koi8u, latin1 };

Charset charset_of(CodePage page);

// "437", "850" or "866"; nothing for any other text.
std::optional<CodePage> code_page_named(std::string_view number);
// A charset by its usual names, in any case: "CP866", "IBM866", "866",
// "KOI8-R", "WINDOWS-1251", "ISO-8859-1", "LATIN1", ...
std::optional<Charset> charset_named(std::string_view name);
// "CP437, CP850, CP866, CP1251, CP1252, KOI8-R, KOI8-U, ISO-8859-1": for
// messages.
std::string charset_names();

// The value of an echomail message's CHRS kludge for text in page: "CP866 2".
std::string chrs_value(CodePage page);

// The character a byte stands for; 0 for the few bytes a charset leaves
// undefined (0x98 in CP1251, five in CP1252).
char16_t code_point(Charset set, unsigned char byte);

// The UTF-8 glyph a byte draws: the bytes below 32 and 127 as the PC shows
// them in every code page (byte 4 is "♦"), byte 0 and the no-break space
// as a blank. CR, LF and tab are glyphs here too; to_utf8 keeps them as
// line ends and tabs.
std::string_view glyph(CodePage page, unsigned char byte);

// Converts text: CR LF and a lone CR become "\n", "\n" and tabs stay, every
// other byte becomes its glyph.
std::string to_utf8(std::string_view bytes, CodePage page = CodePage::cp437);

// to_utf8 for a text read in pieces of any size: the pieces' results, one
// after the other, are to_utf8 of the whole (a CR LF may fall between two).
class Utf8Stream {
 public:
  explicit Utf8Stream(CodePage page) : page_(page) {}
  // The UTF-8 of the next piece; valid until the next call.
  const std::string& feed(std::string_view piece);

 private:
  CodePage page_;
  bool after_cr_ = false;  // the last piece ended with a CR
  std::string out_;
};

// UTF-8 to UTF-16 for a text written in pieces of any size (the wide
// console call takes UTF-16): a character split between two pieces comes
// out whole with the second. Each byte that begins no valid sequence is a
// U+FFFD, as is an unfinished sequence at the end.
class Utf16Stream {
 public:
  // The UTF-16 of the next piece; valid until the next call.
  const std::u16string& feed(std::string_view piece);
  // What an unfinished last sequence leaves (a U+FFFD a byte), or nothing.
  const std::u16string& finish();

 private:
  void put(char32_t c);

  std::string pending_;  // the start of a sequence the last piece ended inside
  std::u16string out_;
};

// No byte of the text is above 127: it reads the same in every charset here.
bool is_ascii(std::string_view text);

// Converts texts from outside (what a remote typed) into one code page, one
// byte a character. A text that is valid UTF-8 is read as UTF-8 (strictly:
// no overlong forms, surrogates or code points past U+10FFFF); any other
// text is read byte by byte in the fallback charset. A character the code
// page lacks becomes '?'. ASCII stays as it is, control bytes included, so
// the result is never longer than the text and holds a control byte only
// where the text did.
class TextConverter {
 public:
  TextConverter(CodePage page, Charset fallback);
  // A text of `limit` bytes or more may have been cut inside its last
  // character: it still counts as UTF-8 when all but an unfinished last
  // sequence is, and that sequence is dropped.
  void convert(std::string_view text, std::string& out, size_t limit = SIZE_MAX) const;
  std::string convert(std::string_view text) const {
    std::string out;
    convert(text, out);
    return out;
  }
  // A text known to be in one charset: UTF-8 when `utf8` (each byte that
  // begins no valid sequence a '?'), else the fallback charset.
  std::string convert_from(std::string_view text, bool utf8) const;

 private:
  unsigned char encode(char32_t c) const;

  std::array<unsigned char, 256> from_fallback_;
  std::vector<std::pair<char16_t, unsigned char>> to_page_;  // by code point
};

// A text the user typed (a name, a subject, a title), in the charset of the
// user's locale, `typed`, where none is UTF-8: into the code page, one byte
// a character and '?' for one the page lacks, or into UTF-8 for a web page.
// In UTF-8 a byte that begins no valid sequence is a '?'.
std::string typed_in_page(std::string_view text, std::optional<Charset> typed, CodePage page);
std::string typed_in_utf8(std::string_view text, std::optional<Charset> typed);

}  // namespace ftn
