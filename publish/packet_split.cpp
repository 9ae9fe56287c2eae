#include "packet_split.h"

#include <array>
#include <stdexcept>
#include <string>

namespace publish {

namespace {

// How a code-page-437 glyph meets the lines above and below it.
enum Stroke : uint8_t { kNone = 0, kUp = 1, kDown = 2, kGlyph = 4 };

constexpr std::array<uint8_t, 256> make_strokes() {
  std::array<uint8_t, 256> s{};
  constexpr uint8_t both = kUp | kDown | kGlyph;
  constexpr uint8_t up = kUp | kGlyph;
  constexpr uint8_t down = kDown | kGlyph;
  // 0xB3 to 0xDA: the box-drawing characters, single and double.
  constexpr uint8_t box[0xDA - 0xB3 + 1] = {
      both, both,   both,   both, down, down, both, both,   // │ ┤ ╡ ╢ ╖ ╕ ╣ ║
      down, up,     up,     up,   down, up,   up,   down,   // ╗ ╝ ╜ ╛ ┐ └ ┴ ┬
      both, kGlyph, both,   both, both, up,   down, up,     // ├ ─ ┼ ╞ ╟ ╚ ╔ ╩
      down, both,   kGlyph, both, up,   up,   down, down,   // ╦ ╠ ═ ╬ ╧ ╨ ╤ ╥
      up,   up,     down,   down, both, both, up,   down};  // ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌
  for (int i = 0xB3; i <= 0xDA; ++i) s[i] = box[i - 0xB3];
  // Shades and blocks: bars stack from line to line; the lower half block
  // tops a caption, the upper half block ends one.
  s[0xB0] = s[0xB1] = s[0xB2] = both;  // ░ ▒ ▓
  s[0xDB] = s[0xDD] = s[0xDE] = both;  // █ ▌ ▐
  s[0xDC] = down;                      // ▄
  s[0xDF] = up;                        // ▀
  return s;
}

constexpr std::array<uint8_t, 256> kStrokes = make_strokes();

uint8_t stroke(char c) {
  return kStrokes[static_cast<unsigned char>(c)];
}

// The line's first box or block glyph, as its strokes (kNone for none).
uint8_t first_glyph(std::string_view line) {
  for (char c : line)
    if (stroke(c) & kGlyph) return stroke(c);
  return kNone;
}

#if defined(DODOVE_SMALL_BUFFERS)
constexpr size_t kBufferSize = 7;
#else
constexpr size_t kBufferSize = 1 << 16;
#endif

// Reads input bytes [begin, end) a buffer at a time and reports each line:
// piece() with its bytes (without the line end), possibly in several calls,
// then line_end() with the offset where the next line starts.
template <typename Piece, typename LineEnd>
void read_lines(std::istream& in, uint64_t begin, uint64_t end, Piece piece, LineEnd line_end) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(begin));
  if (!in) throw std::runtime_error("cannot read the report");
  std::string buf(kBufferSize, '\0');
  uint64_t at = begin;
  bool open_line = false;  // bytes of an unended line were seen
  bool after_cr = false;   // a CR ended the last line; an LF may follow
  while (at < end) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), end - at));
    in.read(buf.data(), static_cast<std::streamsize>(want));
    size_t got = static_cast<size_t>(in.gcount());
    if (got == 0) {
      if (in.bad()) throw std::runtime_error("cannot read the report");
      break;
    }
    size_t start = 0;
    for (size_t i = 0; i < got; ++i) {
      char c = buf[i];
      if (after_cr) {
        after_cr = false;
        if (c == '\n') {
          start = i + 1;
          line_end(at + i + 1);
          continue;
        }
        line_end(at + i);
      }
      if (c == '\r' || c == '\n') {
        if (i > start) piece(std::string_view(buf.data() + start, i - start));
        open_line = false;
        start = i + 1;
        if (c == '\r') {
          after_cr = true;
        } else {
          line_end(at + i + 1);
        }
      } else {
        open_line = true;
      }
    }
    if (got > start) piece(std::string_view(buf.data() + start, got - start));
    at += got;
    if (got < want) break;
  }
  if (in.bad()) throw std::runtime_error("cannot read the report");
  if (after_cr || open_line) line_end(at);
}

}  // namespace

bool may_cut_between(std::string_view above, std::string_view below) {
  if (above.size() > kWidestCheckedLine || below.size() > kWidestCheckedLine) return false;
  size_t shared = std::min(above.size(), below.size());
  for (size_t i = 0; i < shared; ++i)
    if ((stroke(above[i]) & kDown) && (stroke(below[i]) & kUp)) return false;
  uint8_t first = first_glyph(below);
  if ((first & kDown) && !(first & kUp)) return true;  // a top corner, a top tee, ▄
  // After an empty line, a line without box or block glyphs (a heading, or
  // a table drawn in plain characters) starts a block too; one that goes on
  // with a stroke or a bar belongs to a caption above it.
  return above.empty() && first == kNone;
}

std::vector<Part> plan_parts(std::istream& report, uint64_t budget, uint64_t from) {
  std::vector<Part> parts;
  std::string above, line;
  uint64_t line_bytes = 0;  // the current line's length, all of it
  bool first_line = true;
  uint64_t line_start = from;
  uint64_t text = 0;  // message text before the current line
  uint64_t part_start = from, part_text = 0;
  bool has_cut = false;  // the last allowed cut, after the part's start
  uint64_t cut_at = 0, cut_text = 0;

  auto emit = [&](uint64_t end, uint64_t end_text, bool oversized) {
    parts.push_back(Part{part_start, end, end_text - part_text, oversized});
    part_start = end;
    part_text = end_text;
  };
  // A place where a part may end: cut at the last one before it when the
  // text since the part's start is over budget.
  auto allowed_cut = [&](uint64_t at, uint64_t at_text) {
    if (at_text - part_text > budget) {
      if (has_cut && cut_at > part_start) emit(cut_at, cut_text, false);
      if (at_text - part_text > budget) emit(at, at_text, true);
    }
    has_cut = true;
    cut_at = at;
    cut_text = at_text;
  };

  read_lines(
      report, from, UINT64_MAX,
      [&](std::string_view bytes) {
        if (line.size() <= kWidestCheckedLine)
          line.append(bytes.substr(0, kWidestCheckedLine + 1 - line.size()));
        line_bytes += bytes.size();
      },
      [&](uint64_t next) {
        if (!first_line && may_cut_between(above, line)) allowed_cut(line_start, text);
        first_line = false;
        text += line_bytes + 1;
        line_start = next;
        line_bytes = 0;
        above.swap(line);
        line.clear();
      });
  if (line_start > part_start) {
    allowed_cut(line_start, text);
    if (line_start > part_start) emit(line_start, text, false);
  }
  return parts;
}

void copy_part_text(std::istream& report, const Part& p,
                    const std::function<void(std::string_view)>& out) {
  std::string clean;
  read_lines(
      report, p.begin, p.end,
      [&](std::string_view bytes) {
        clean.assign(bytes);
        for (char& c : clean)
          if (c == '\0') c = ' ';
        out(clean);
      },
      [&](uint64_t) { out("\r"); });
}

}  // namespace publish
