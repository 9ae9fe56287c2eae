#include "codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace ftn {
namespace {

struct Named {
  Charset set;
  const char* iconv_name;
};
constexpr Named kCharsets[] = {{Charset::cp437, "CP437"},   {Charset::cp850, "CP850"},
                               {Charset::cp866, "CP866"},   {Charset::cp1251, "CP1251"},
                               {Charset::cp1252, "CP1252"}, {Charset::koi8r, "KOI8-R"},
                               {Charset::koi8u, "KOI8-U"},  {Charset::latin1, "ISO-8859-1"}};

struct Page {
  CodePage page;
  const char* iconv_name;
};
constexpr Page kPages[] = {
    {CodePage::cp437, "CP437"}, {CodePage::cp850, "CP850"}, {CodePage::cp866, "CP866"}};

// What glibc's iconv makes of the bytes, or nothing where it refuses them.
std::optional<std::string> iconv_of(const char* from, const char* to, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " to " << to;
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string input(in);
  std::string out(16 + in.size() * 4, '\0');
  char* src = input.data();
  char* dst = out.data();
  size_t src_left = input.size(), dst_left = out.size();
  size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || src_left != 0) return std::nullopt;
  out.resize(out.size() - dst_left);
  return out;
}

std::string utf8_of(char32_t c) {
  auto r =
      iconv_of("UTF-32LE", "UTF-8", std::string_view(reinterpret_cast<const char*>(&c), sizeof c));
  return r ? *r : std::string();
}

// ---- The tables against glibc's iconv ----

TEST(CodePageTables, EveryByteOfEveryCharsetIsTheCharacterIconvReads) {
  for (const Named& n : kCharsets)
    for (int b = 0; b < 256; ++b) {
      auto byte = static_cast<unsigned char>(b);
      std::optional<std::string> want = iconv_of(n.iconv_name, "UTF-32LE", std::string(1, byte));
      char32_t c = 0;
      if (want) {
        ASSERT_EQ(want->size(), 4u) << n.iconv_name << " " << b;
        std::memcpy(&c, want->data(), 4);
      }
      EXPECT_EQ(uint32_t{code_point(n.set, byte)}, uint32_t{c}) << n.iconv_name << " byte " << b;
    }
}

// The glyphs view and the web pages show: iconv's characters, but for the
// bytes below 32 and 127 (the PC's glyphs) and the no-break space (a blank).
TEST(CodePageTables, GlyphsOfTheHighHalfAreIconvsCharacters) {
  for (const Page& p : kPages)
    for (int b = 128; b < 256; ++b) {
      auto byte = static_cast<unsigned char>(b);
      std::optional<std::string> want = iconv_of(p.iconv_name, "UTF-8", std::string(1, byte));
      ASSERT_TRUE(want) << p.iconv_name << " " << b;
      if (*want == "\u00A0") *want = " ";
      EXPECT_EQ(glyph(p.page, byte), *want) << p.iconv_name << " byte " << b;
    }
}

// Every character any of the charsets has, and a few none has, written into
// each code page: the byte iconv writes, or '?' where iconv has none.
TEST(CodePageTables, CharactersIntoEachCodePageAsIconvWritesThem) {
  std::vector<char32_t> chars = {0x20AC, 0x4E2D, 0x1F600, 0x10FFFF, 0xFFFD};
  for (const Named& n : kCharsets)
    for (int b = 128; b < 256; ++b)
      if (char16_t c = code_point(n.set, static_cast<unsigned char>(b))) chars.push_back(c);
  for (const Page& p : kPages) {
    TextConverter to(p.page, Charset::cp437);
    for (char32_t c : chars) {
      std::string text = utf8_of(c);
      ASSERT_FALSE(text.empty()) << std::hex << uint32_t{c};
      std::optional<std::string> want = iconv_of("UTF-8", p.iconv_name, text);
      EXPECT_EQ(to.convert(text), want ? *want : "?")
          << p.iconv_name << " U+" << std::hex << uint32_t{c};
    }
  }
}

// A text that is not UTF-8, byte by byte from each charset into each code
// page.
TEST(CodePageTables, BytesOfEachCharsetIntoEachCodePageAsIconvConvertsThem) {
  for (const Named& n : kCharsets)
    for (const Page& p : kPages) {
      TextConverter to(p.page, n.set);
      for (int b = 128; b < 256; ++b) {
        std::string byte(1, static_cast<char>(b));
        std::optional<std::string> want = iconv_of(n.iconv_name, p.iconv_name, byte);
        EXPECT_EQ(to.convert(byte), want ? *want : "?")
            << n.iconv_name << " to " << p.iconv_name << " byte " << b;
      }
    }
}

// The tables' box drawing and blocks are bytes 0xB0 to 0xDF: the same
// characters in 866 as in 437; 850 has letters in place of the junctions of
// single with double lines and of the half blocks.
TEST(CodePageTables, TheBoxRange) {
  std::string differ_in_850;
  for (int b = 0xB0; b <= 0xDF; ++b) {
    auto byte = static_cast<unsigned char>(b);
    EXPECT_EQ(glyph(CodePage::cp866, byte), glyph(CodePage::cp437, byte)) << b;
    if (glyph(CodePage::cp850, byte) != glyph(CodePage::cp437, byte))
      differ_in_850 += glyph(CodePage::cp437, byte);
  }
  EXPECT_EQ(differ_in_850, "╡╢╖╕╜╛╞╟╧╨╤╥╙╘╒╓╫╪▌▐");
}

// ---- Converting texts ----

TEST(TextConverter, Cases) {
  const std::string cut_utf8 = std::string(253, 'a') + "\xD0\x98\xD0";  // "И" and half of one
  struct Case {
    CodePage page;
    Charset fallback;
    std::string text, want;
    const char* what;
  } cases[] = {
      {CodePage::cp866, Charset::cp437, "Node 2:5020/1 \x01\x7F", "Node 2:5020/1 \x01\x7F",
       "ASCII stays, control bytes included"},
      {CodePage::cp866, Charset::cp437, "Иван Петров", "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2",
       "UTF-8 Cyrillic into 866"},
      {CodePage::cp437, Charset::cp437, "Иван", "????", "Cyrillic that 437 lacks"},
      {CodePage::cp437, Charset::cp437, "Jörg Müller", "J\x94rg M\x81ller", "UTF-8 into 437"},
      {CodePage::cp850, Charset::cp437, "Jørgen Ø", "J\x9Brgen \x9D", "ø and Ø are 850's alone"},
      {CodePage::cp866, Charset::cp437, "Jörg", "J?rg", "ö is not in 866"},
      {CodePage::cp437, Charset::cp437, "a😀b中", "a?b?", "characters no code page has"},
      {CodePage::cp437, Charset::cp437, "\xC2\xA0", "\xFF", "the no-break space"},
      {CodePage::cp437, Charset::cp437, "╔═╤╗█▐", "\xC9\xCD\xD1\xBB\xDB\xDE", "the box range, 437"},
      {CodePage::cp866, Charset::cp437, "╔═╤╗█▐", "\xC9\xCD\xD1\xBB\xDB\xDE", "the box range, 866"},
      {CodePage::cp850, Charset::cp437, "╔═╤╗█▐", "\xC9\xCD?\xBB\xDB?", "the box range, 850"},
      // Not UTF-8: read in the fallback charset.
      {CodePage::cp866, Charset::cp866, "\x88\xA2\xA0\xAD", "\x88\xA2\xA0\xAD", "866 bytes stay"},
      {CodePage::cp437, Charset::cp866, "\x88\xA2\xA0\xAD", "????", "866 bytes into 437"},
      {CodePage::cp866, Charset::koi8r, "\xE9\xD7\xC1\xCE", "\x88\xA2\xA0\xAD", "KOI8-R"},
      {CodePage::cp866, Charset::cp1251, "\xC8\xE2\xE0\xED", "\x88\xA2\xA0\xAD", "CP1251"},
      {CodePage::cp866, Charset::cp1251, "a\x98z", "a?z", "a byte CP1251 leaves undefined"},
      {CodePage::cp437, Charset::latin1, "J\xF6rg", "J\x94rg", "Latin-1"},
      {CodePage::cp437, Charset::cp437, "\x94\xC9\xCD", "\x94\xC9\xCD", "437 bytes stay in 437"},
      // "работа" in 866 begins with a valid UTF-8 sequence, but the text is
      // not UTF-8 as a whole.
      {CodePage::cp866, Charset::cp866, "\xE0\xA0\xA1\xAE\xE2\xA0", "\xE0\xA0\xA1\xAE\xE2\xA0",
       "866 text with a UTF-8 sequence in it"},
      // Invalid UTF-8, each read in the fallback (437 bytes, kept in 437).
      {CodePage::cp437, Charset::cp437, "\xC0\xAF", "\xC0\xAF", "overlong '/', two bytes"},
      {CodePage::cp437, Charset::cp437, "\xE0\x80\xAF", "\xE0\x80\xAF", "overlong, three bytes"},
      {CodePage::cp437, Charset::cp437, "\xF0\x80\x80\xAF", "\xF0\x80\x80\xAF",
       "overlong, four bytes"},
      {CodePage::cp437, Charset::cp437, "\xED\xA0\x80", "\xED\xA0\x80", "a surrogate"},
      {CodePage::cp437, Charset::cp437, "\xF4\x90\x80\x80", "\xF4\x90\x80\x80", "past U+10FFFF"},
      {CodePage::cp437, Charset::cp437, "\x80z", "\x80z", "a lone continuation byte"},
      {CodePage::cp866, Charset::latin1, "\xC3(", "?(", "a lead byte without its continuation"},
      {CodePage::cp437, Charset::cp437, "\xD0\x98\xD0", "\xD0\x98\xD0",
       "a short text that ends inside a character is no UTF-8"},
      {CodePage::cp866, Charset::cp866, cut_utf8, std::string(253, 'a') + "\x88",
       "a text cut at the limit inside a character is UTF-8"},
  };
  for (const Case& c : cases) {
    TextConverter to(c.page, c.fallback);
    std::string out;
    to.convert(c.text, out, 256);
    EXPECT_EQ(out, c.want) << c.what;
  }
}

TEST(TextConverter, TheOutputReplacesWhatItHeld) {
  TextConverter to(CodePage::cp866, Charset::cp866);
  std::string out = "left over";
  to.convert("Иван", out);
  EXPECT_EQ(out, "\x88\xA2\xA0\xAD");
  to.convert("", out);
  EXPECT_EQ(out, "");
}

// What a user typed, in the locale's charset (none: UTF-8), into the code
// page a character a byte, or into UTF-8 for a page.
TEST(TypedText, TheLocalesCharsetIntoTheCodePage) {
  const std::string zhe30 = [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += "Ж";
    return s;
  }();
  struct Case {
    std::optional<Charset> typed;
    CodePage page;
    std::string text, want;
    const char* what;
  } cases[] = {
      {std::nullopt, CodePage::cp437, "Jörg Müller", "J\x94rg M\x81ller", "UTF-8 into 437"},
      {std::nullopt, CodePage::cp866, "Статистика binkd",
       "\x91\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xA0 binkd", "UTF-8 into 866"},
      {std::nullopt, CodePage::cp866, zhe30, std::string(30, '\x86'), "30 characters are 30 bytes"},
      {std::nullopt, CodePage::cp437, "Ж", "?", "a letter 437 lacks"},
      {std::nullopt, CodePage::cp437,
       "a\xFF"
       "b\xC3",
       "a?b?", "no UTF-8: each such byte a '?'"},
      {std::nullopt, CodePage::cp437, "Sysop 2:5020/1", "Sysop 2:5020/1", "ASCII stays"},
      {Charset::koi8r, CodePage::cp866, "\xF0\xD2\xC9", "\x8F\xE0\xA8", "a KOI8-R locale"},
      {Charset::cp1252, CodePage::cp437, "Gr\xFC\xDF", "Gr\x81\xE1", "a CP1252 locale"},
      // A legacy locale's bytes are its own, even where they would read as
      // UTF-8 ("ä", 437's 0x84): Latin-1's "Ã¤", which 437 lacks.
      {Charset::latin1, CodePage::cp437, "\xC3\xA4", "??", "Latin-1, not UTF-8"},
      {Charset::latin1, CodePage::cp437, "\xE4\xF6", "\x84\x94", "Latin-1 letters 437 has"},
  };
  for (const Case& c : cases) EXPECT_EQ(typed_in_page(c.text, c.typed, c.page), c.want) << c.what;

  EXPECT_EQ(typed_in_utf8("Jörg", std::nullopt), "Jörg");
  EXPECT_EQ(typed_in_utf8("J\xF6rg", std::nullopt), "J?rg");
  EXPECT_EQ(typed_in_utf8("\xF0\xD2\xC9", Charset::koi8r), "При");
  EXPECT_EQ(typed_in_utf8("a\x98z", Charset::cp1251), "a?z");  // undefined in CP1251
}

// ---- Names ----

TEST(CodePageNames, ChosenByTheirUsualNames) {
  EXPECT_EQ(code_page_named("437"), CodePage::cp437);
  EXPECT_EQ(code_page_named("850"), CodePage::cp850);
  EXPECT_EQ(code_page_named("866"), CodePage::cp866);
  for (const char* bad : {"", "852", "CP866", " 866", "4370"})
    EXPECT_EQ(code_page_named(bad), std::nullopt) << bad;
  struct Case {
    const char* name;
    Charset set;
  } cases[] = {{"cp437", Charset::cp437},       {"IBM866", Charset::cp866},
               {"866", Charset::cp866},         {"koi8-r", Charset::koi8r},
               {"KOI8-U", Charset::koi8u},      {"Windows-1251", Charset::cp1251},
               {"cp1252", Charset::cp1252},     {"latin1", Charset::latin1},
               {"ISO-8859-1", Charset::latin1}, {"CP850", Charset::cp850}};
  for (const Case& c : cases) EXPECT_EQ(charset_named(c.name), c.set) << c.name;
  for (const char* bad : {"", "UTF-8", "KOI8", "CP-866", "cp866 "})
    EXPECT_EQ(charset_named(bad), std::nullopt) << bad;
  EXPECT_EQ(charset_names(), "CP437, CP850, CP866, CP1251, CP1252, KOI8-R, KOI8-U, ISO-8859-1");
  EXPECT_EQ(chrs_value(CodePage::cp437), "CP437 2");
  EXPECT_EQ(chrs_value(CodePage::cp850), "CP850 2");
  EXPECT_EQ(chrs_value(CodePage::cp866), "CP866 2");
}

TEST(CodePage, ReportTextOf866AsUtf8) {
  EXPECT_EQ(to_utf8("\x88\xA2\xA0\xAD \x04\xC9\xCD\xD1\xDB\r\n\xF9", CodePage::cp866),
            "Иван ♦╔═╤█\n∙");
  EXPECT_EQ(to_utf8("\xD1\xF9", CodePage::cp850), "Ð¨");
}

// The stream's whole output for text cut into pieces at the given places.
std::u16string utf16_in_pieces(std::string_view text, const std::vector<size_t>& cuts) {
  Utf16Stream stream;
  std::u16string out;
  size_t at = 0;
  for (size_t cut : cuts) {
    out += stream.feed(text.substr(at, cut - at));
    at = cut;
  }
  out += stream.feed(text.substr(at));
  out += stream.finish();
  return out;
}

TEST(Utf16Stream, CasesWholeAndCutAnywhere) {
  struct Case {
    const char* text;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"plain\r\n", u"plain\r\n"},
      {"\xE2\x95\x94\xE2\x95\x90 \xC3\xBC \xD0\x98", u"╔═ ü И"},
      {"\xF0\x9F\x98\x80!", u"\U0001F600!"},  // past U+FFFF: a surrogate pair
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      // Bytes that begin no valid sequence: one U+FFFD each.
      {"a\xFF"
       "b\x80"
       "c",
       u"a\uFFFDb\uFFFDc"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xE2\x95"
       "A",
       u"\uFFFD\uFFFDA"},                // broken by a letter
      {"\xE2\xE2\x95\x94", u"\uFFFD╔"},  // broken by a new lead
      // An unfinished last sequence.
      {"ok\xE2\x95", u"ok\uFFFD\uFFFD"},
      {"\xF0", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    const std::string_view text = c.text;
    EXPECT_EQ(utf16_in_pieces(text, {}), c.utf16) << text;
    for (size_t i = 0; i <= text.size(); ++i)
      for (size_t j = i; j <= text.size(); ++j)
        EXPECT_EQ(utf16_in_pieces(text, {i, j}), c.utf16) << text << " cut at " << i << ", " << j;
  }
}

TEST(Utf16Stream, AReportAsIconvWritesItInUtf16) {
  // Every glyph of the three code pages, cut into pieces of 1 to 7 bytes.
  std::string text;
  for (CodePage page : {CodePage::cp437, CodePage::cp850, CodePage::cp866})
    for (int b = 0; b < 256; ++b) text += glyph(page, static_cast<unsigned char>(b));
  text += "\xF0\x9F\x98\x80";
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in = text, out(text.size() * 2, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - ol);
  std::u16string expected(out.size() / 2, u'\0');
  std::memcpy(expected.data(), out.data(), out.size());
  for (size_t step = 1; step <= 7; ++step) {
    std::vector<size_t> cuts;
    for (size_t at = step; at < text.size(); at += step) cuts.push_back(at);
    EXPECT_EQ(utf16_in_pieces(text, cuts), expected) << "pieces of " << step;
  }
}

}  // namespace
}  // namespace ftn
