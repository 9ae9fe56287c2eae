// The set-up and lookup exports.
#include "abi/convert.h"
#include "abi/module_state.h"
#include "host/lookups.h"

using dodove::abi::decode;
using dodove::abi::encode;

namespace {

// VersionText spells the major and the minor version, two digits each.
constexpr bool two_digits(std::string_view s, int v) {
  // The size test must come first, as it keeps s[0] and s[1] from being read out of range. For v =
  // 7 the text has to be "07": 7 / 10 gives '0' and 7 % 10 gives '7'.
  return s.size() == 2 && s[0] == '0' + v / 10 && s[1] == '0' + v % 10;
}
// The second substr takes all that follows the first two characters, so the text must be exactly
// four long. Major 1 with minor 7 needs "0107"; "107" stops the build.
static_assert(two_digits(std::string_view(DODOVE_VERSION_TEXT).substr(0, 2),
                         DODOVE_VERSION_MAJOR) &&
                  two_digits(std::string_view(DODOVE_VERSION_TEXT).substr(2), DODOVE_VERSION_MINOR),
              "DODOVE_VERSION_TEXT is the major and the minor version");

// Filled once with the constant values; callers keep its address.
const DllVersionInfo& version_record() {
  static const DllVersionInfo info = [] {
    // Zeroed first, since encode leaves the bytes after each text untouched.
    DllVersionInfo v{};
    encode(&v.VersionText, DODOVE_VERSION_TEXT);
    encode(&v.Description, DODOVE_VERSION_DESCRIPTION);
    v.VersionCode = DODOVE_VERSION_CODE;
    return v;
  }();
  return info;
}

}  // namespace

extern "C" {

DODOVE_API int32_t DODOVE_CALL ExtDLLNfo(DllNfo* nfo) {
  // Stores the frame path that SetCharsCh reads later and builds the frame set the table exports
  // draw with, so the host should call this before either.
  dodove::abi::set_up_library(dodove::abi::module_state(), decode(nfo->FramePath),
                              decode(nfo->TemplatePath));
  dodove::abi::write_reply(nfo);
  return 0;
}

DODOVE_API int32_t DODOVE_CALL SetCharsCh(const FrameChars** table) {
  // Outlives the call because the host keeps its address; each call overwrites this one table.
  static FrameChars built;
  dodove::FrameSet s = dodove::read_frame_file(dodove::abi::module_state().frame_file_path);
  // The assertion in convert.h ties the element count of FrameSet to the byte size of slot, which
  // is what lets this copy take its length from the destination.
  std::memcpy(built.slot, s.data(), sizeof built.slot);
  *table = &built;
  return 0;
}

DODOVE_API const DllVersionInfo* DODOVE_CALL GetDLLVersionInfo(void) {
  return &version_record();
}

DODOVE_API void DODOVE_CALL GetStMonth(::ShortStr* out, int32_t month) {
  encode(out, dodove::month_name(month));
}

DODOVE_API void DODOVE_CALL GetStDayOfWeek(::ShortStr* out, int32_t day) {
  encode(out, dodove::weekday_name(day));
}

DODOVE_API void DODOVE_CALL _stNma(::ShortStr* out, int32_t caption) {
  encode(out, dodove::report_title(caption));
}

}  // extern "C"
