#include "html.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "html_output.h"
#include "os_file.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

namespace publish {

namespace {

constexpr size_t kBufferSize = 1 << 16;

constexpr const char* kHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>";
// Box drawing and block glyphs join only in a font that has them all at one
// advance; DejaVu Sans Mono does, and the others named have them too. A line
// height a little below the glyphs' height (1.16 em in DejaVu Sans Mono)
// makes full blocks and vertical lines of adjacent lines overlap instead of
// leaving a seam.
constexpr const char* kStyle =
    "</title>\n"
    "<style>\n"
    "body{margin:1.5em;background:#fff;color:#000;"
    "font-family:\"DejaVu Sans\",Verdana,sans-serif}\n"
    "h1{font-size:1.4em;margin:0 0 .4em}\n"
    "dl{display:grid;grid-template-columns:max-content auto;gap:.15em 1em;margin:0 0 1.5em}\n"
    "dt{font-weight:bold}\n"
    "dd{margin:0}\n"
    "pre{font-family:\"DejaVu Sans Mono\",\"Bitstream Vera Sans Mono\",Menlo,Consolas,"
    "\"Lucida Console\",\"Liberation Mono\",monospace;font-size:1rem;line-height:1.125;"
    "font-variant-ligatures:none;font-kerning:none;tab-size:8;margin:0;overflow-x:auto}\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<header>\n"
    "<h1>";

// How much of a line under a box is held back to see whether it draws.
constexpr size_t kHeldLine = 4096;

bool opens_box(std::string_view glyph) {
  return glyph == "╔" || glyph == "┌" || glyph == "╓" || glyph == "╒";
}

bool closes_box(std::string_view glyph) {
  return glyph == "╚" || glyph == "└" || glyph == "╙" || glyph == "╘";
}

// The box-drawing glyphs, U+2500 to U+257F.
bool is_box_glyph(std::string_view glyph) {
  return glyph.size() == 3 && glyph[0] == '\xE2' && (glyph[1] == '\x94' || glyph[1] == '\x95');
}

// The block glyphs (halves, full block, shades), U+2580 to U+259F.
bool is_block_glyph(std::string_view glyph) {
  return glyph.size() == 3 && glyph[0] == '\xE2' && glyph[1] == '\x96' &&
         static_cast<unsigned char>(glyph[2]) < 0xA0;
}

// The character reference that stands for c in a page, or nothing when c
// stands for itself.
std::string_view entity(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return {};
  }
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    std::string_view e = entity(c);
    if (e.empty())
      out += c;
    else
      out += e;
  }
}

PageWriter::PageWriter(std::FILE* out, std::string name, const PageHeading& heading,
                       ftn::CodePage page, const std::string& figure)
    : out_(out), name_(std::move(name)), page_(page) {
  buffer_.reserve(kBufferSize + 64);
  buffer_ += kHead;
  append_escaped(buffer_, heading.title);
  buffer_ += kStyle;
  append_escaped(buffer_, heading.title);
  buffer_ += "</h1>\n";
  if (!heading.facts.empty()) {
    buffer_ += "<dl>\n";
    for (const auto& [label, value] : heading.facts) {
      buffer_ += "<dt>";
      append_escaped(buffer_, label);
      buffer_ += "</dt><dd>";
      append_escaped(buffer_, value);
      buffer_ += "</dd>\n";
    }
    buffer_ += "</dl>\n";
  }
  buffer_ += "</header>\n<main>\n";
  buffer_ += figure;
  flush();
}

void PageWriter::put(std::string_view text) {
  buffer_ += text;
  if (buffer_.size() >= kBufferSize) flush();
}

void PageWriter::flush() {
  if (buffer_.empty()) return;
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size())
    throw std::runtime_error("cannot write " + name_ + ": " + std::strerror(errno));
  buffer_.clear();
}

void PageWriter::open_block() {
  // The parser drops a line end right after <pre>; this one is for it, so a
  // block that starts with a blank line keeps it.
  put("<pre>\n");
  in_block_ = true;
  block_has_text_ = false;
}

void PageWriter::close_block() {
  put("</pre>\n");
  in_block_ = false;
}

void PageWriter::put_spaces() {
  static constexpr std::string_view kBlanks = "                                ";
  while (spaces_ > 0) {
    size_t n = spaces_ < kBlanks.size() ? static_cast<size_t>(spaces_) : kBlanks.size();
    put(kBlanks.substr(0, n));
    spaces_ -= n;
  }
}

void PageWriter::put_byte(unsigned char b) {
  if (b == '\t') {
    put("\t");
    shadowed_ = false;
  } else if (std::string_view e = entity(static_cast<char>(b)); !e.empty()) {
    put(e);
    shadowed_ = false;
  } else {
    std::string_view g = ftn::glyph(page_, b);
    put(g);
    if (b != ' ') shadowed_ = is_block_glyph(g);
  }
}

void PageWriter::start_text(bool new_block) {
  if (in_block_ && new_block) close_block();
  if (!in_block_) open_block();
  put_spaces();
  line_ = Line::text;
  block_has_text_ = true;
  after_blank_ = false;
  any_text_ = true;
}

void PageWriter::first_byte(unsigned char b) {
  std::string_view first = ftn::glyph(page_, b);
  bool continues = in_block_ && block_has_text_;
  closes_box_ = closes_box(first);
  if (continues && !after_blank_ && !opens_box(first) && after_box_) {
    // Plain text under a box (its legend) stays with it; a chart drawn
    // right under it gets a block of its own. Which one it is shows later
    // in the line.
    line_ = Line::held;
    held_.assign(1, static_cast<char>(b));
    return;
  }
  start_text(continues && (after_blank_ || opens_box(first)));
  put_byte(b);
}

void PageWriter::release_held() {
  bool draws = false;
  for (char c : held_) {
    std::string_view g = ftn::glyph(page_, static_cast<unsigned char>(c));
    draws = draws || is_box_glyph(g) || is_block_glyph(g);
  }
  start_text(draws);
  for (char c : held_) put_byte(static_cast<unsigned char>(c));
  held_.clear();
}

void PageWriter::end_line() {
  if (line_ == Line::held) release_held();
  if (line_ == Line::fresh) {
    // A blank line: kept in the block it follows.
    if (!in_block_) open_block();
    put_spaces();
    after_blank_ = true;
    any_text_ = true;
    closes_box_ = false;
  }
  put("\n");
  // The line under a box with a shadow (a block glyph last) is the shadow.
  after_box_ = closes_box_ && !shadowed_;
  closes_box_ = false;
  shadowed_ = false;
  line_ = Line::fresh;
}

void PageWriter::feed(std::string_view bytes) {
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b == '\n') {
      // The LF of a CR LF: its line ended with the CR.
      if (!after_cr_) end_line();
      after_cr_ = false;
      continue;
    }
    after_cr_ = false;
    if (b == '\r') {
      end_line();
      after_cr_ = true;
      continue;
    }
    switch (line_) {
      case Line::fresh:
        if (b == ' ')
          ++spaces_;
        else
          first_byte(b);
        break;
      case Line::held:
        held_ += c;
        if (held_.size() >= kHeldLine) release_held();
        break;
      case Line::text:
        put_byte(b);
        break;
    }
  }
}

void PageWriter::finish() {
  // A last line without a line end.
  if (line_ == Line::held) release_held();
  if (line_ == Line::fresh && spaces_ > 0) {
    if (!in_block_) open_block();
    put_spaces();
    any_text_ = true;
  }
  if (in_block_) close_block();
  if (!any_text_) put("<p>The report is empty.</p>\n");
  put("</main>\n</body>\n</html>\n");
  flush();
  if (std::fflush(out_) != 0 || std::ferror(out_))
    throw std::runtime_error("cannot write " + name_ + ": " + std::strerror(errno));
}

namespace {

void copy_report(const std::string& report_path, uint64_t offset, PageWriter& page) {
  std::ifstream in(os::path(report_path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the report file " + report_path);
  in.seekg(static_cast<std::streamoff>(offset));
  if (!in) throw std::runtime_error("cannot read the report file " + report_path);
  std::string chunk(kBufferSize, '\0');
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    page.feed(std::string_view(chunk.data(), static_cast<size_t>(in.gcount())));
  }
  if (in.bad()) throw std::runtime_error("cannot read the report file " + report_path);
}

}  // namespace

void write_page(const std::string& report_path, uint64_t offset, const std::string& html_path,
                const PageHeading& heading, ftn::CodePage page, const std::string& figure) {
  if (html_path.empty() || html_path == "-") {
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    PageWriter writer(stdout, "standard output", heading, page, figure);
    copy_report(report_path, offset, writer);
    writer.finish();
    return;
  }
  ReplacingFile file(html_path);
  PageWriter writer(file.get(), html_path, heading, page, figure);
  copy_report(report_path, offset, writer);
  writer.finish();
  file.commit();
}

}  // namespace publish
