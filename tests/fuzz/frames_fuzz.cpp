// The frame character file: read into a frame set, which then draws a
// table, so that any glyphs (two slots alike included) go through the frame
// builder.
#include "fuzz_support.h"
#include "host/frame_chars.h"
#include "tables/detail_table.h"

namespace {

// Two sessions, one a BBS call: every kind of cell.
constexpr std::string_view kSessions =
    "256\r\n2:5020/52\r\n2:5020/52 2:5020/0\r\nHub\r\nSysop\r\nbinkd\r\n33600\r\n184320\r\n"
    "40960\r\n1720\r\n24 Dec 2026 00:05:12\r\n24 Dec 2026 00:07:01\r\n"
    "69904\r\n\r\n\r\nGuest\r\nGuest\r\nterm\r\n2400\r\n4096\r\n512\r\n0\r\n"
    "24 Dec 2026 23:45:00\r\n25 Dec 2026 00:20:30\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch& s = fuzz::scratch();
  const dodove::FrameSet set = dodove::read_frame_file(s.file("frames", fuzz::as_text(data, size)));
  const dodove::FrameSet defaults = dodove::default_frames();
  for (int slot : {13, 16, 17, 19})  // no key reaches these
    fuzz::require(set[static_cast<size_t>(slot)] == defaults[static_cast<size_t>(slot)],
                  "keyless slots keep their defaults");
  static const dodove::ShortStr sessions = s.file("sessions", kSessions);
  dodove::ReportRequestValues req;
  req.data_path = sessions;
  req.report_path = s.file("report", "");
  fuzz::require(dodove::make_detail_table(req, {}, set) == dodove::kResultOk,
                "the table is written");
  return 0;
}
