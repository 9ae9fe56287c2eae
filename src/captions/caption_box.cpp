#include "captions/caption_box.h"

#include "captions/template.h"
#include "text/align.h"
#include "text/glyphs.h"

namespace dodove {

namespace {

// The glyphs of the box and its shadow, fixed whatever the frame set holds.
constexpr uint8_t kTopLeft = glyph::kDownRight, kLine = glyph::kHorizontal,
                  kTopRight = glyph::kDownLeft, kSide = glyph::kVertical,
                  kBottomLeft = glyph::kUpRight, kBottomRight = glyph::kUpLeft,
                  kShadowRight = glyph::kRightHalf, kShadowBottom = glyph::kUpperHalf;

// The four box lines, each n + 5 long: the box takes the first n + 4
// columns, its shadow one column right of it and one row below.
template <typename Centred, typename Empty>
void write_box(std::string_view caption, Centred centred, Empty empty) {
  const int64_t n = static_cast<int64_t>(caption.size());
  ShortStr line;
  empty();
  line.push(kTopLeft).repeat(kLine, n + 2).push(kTopRight).push(' ');
  centred(line);
  line.clear();
  line.push(kSide).push(' ').append(caption).push(' ').push(kSide).push(kShadowRight);
  centred(line);
  line.clear();
  line.push(kBottomLeft).repeat(kLine, n + 2).push(kBottomRight).push(kShadowRight);
  centred(line);
  line.clear();
  line.repeat(' ', 2).repeat(kShadowBottom, n + 3);
  centred(line);
  empty();
}

}  // namespace

void write_caption_box(ReportFile& out, const TemplateStore& t, std::string_view caption) {
  if (expand_template(out, t, caption) == 0) return;
  write_box(
      caption, [&](std::string_view s) { out.write_centred(s); }, [&] { out.write_line(""); });
}

void write_plugin_caption(platform::Handle out, const TemplateStore& t, std::string_view caption) {
  if (expand_template(out, t, caption) == 0) return;
  write_box(
      caption, [&](std::string_view s) { handle_write_centred(out, s); },
      [&] { handle_write(out, ""); });
}

}  // namespace dodove
