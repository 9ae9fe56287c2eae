// A report as message text, and where it may be cut into messages.
//
// Message text ends its lines in CR alone: CR LF, LF and a lone CR each end
// a line, and the last line gets a CR when the report has none. A NUL would
// end the text early (and the tosser would read the rest as the next
// message), so it becomes a blank.
//
// A report is cut only between lines, and only where no table or chart is
// open: no vertical stroke of a box or a bar runs from the line above into
// the line below, and the line below starts a block of its own: its first
// box or block glyph opens downward only (a top corner, a top tee, the
// lower half block of a caption), or it has no such glyph and follows an
// empty line. Captions, legends and scales stay with the table or chart
// they belong to.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string_view>
#include <vector>

namespace publish {

// One message's share of a report: input bytes [begin, end), and how many
// bytes of message text they make.
struct Part {
  uint64_t begin = 0;
  uint64_t end = 0;
  uint64_t text_bytes = 0;
  // No cut was allowed inside: one block alone is larger than the budget.
  bool oversized = false;
};

// Reads the report from input offset `from` (a line's start) to its end and
// cuts it into parts of at most `budget` bytes of text each, as few as the
// allowed cuts permit. An empty report gives no parts. A read error is
// thrown as std::runtime_error.
std::vector<Part> plan_parts(std::istream& report, uint64_t budget, uint64_t from = 0);

// Writes the message text of input bytes [p.begin, p.end) to `out`, in
// pieces, through a fixed buffer.
void copy_part_text(std::istream& report, const Part& p,
                    const std::function<void(std::string_view)>& out);

// Whether the report may be cut between `above` and `below` (two lines
// without their line ends). Lines longer than the widest line looked at are
// never cut around, as their far columns are not looked at.
bool may_cut_between(std::string_view above, std::string_view below);

// The widest line looked at for strokes.
inline constexpr size_t kWidestCheckedLine = 1024;

}  // namespace publish
