// The set-up and lookup exports.
#include "abi/convert.h"
#include "abi/module_state.h"
#include "host/lookups.h"

using dodove::abi::decode;
using dodove::abi::encode;

namespace {

// Filled once with the constant values; callers keep its address.
const DllVersionInfo& version_record() {
  static const DllVersionInfo info = [] {
    DllVersionInfo v{};
    encode(&v.VersionText, dodove::kVersionText);
    encode(&v.Description, dodove::kVersionDescription);
    v.VersionCode = dodove::kVersionCode;
    return v;
  }();
  return info;
}

}  // namespace

extern "C" {

DODOVE_API int32_t DODOVE_CALL ExtDLLNfo(DllNfo* nfo) {
  dodove::abi::set_up_library(dodove::abi::module_state(), decode(nfo->FramePath),
                              decode(nfo->TemplatePath));
  dodove::abi::write_reply(nfo);
  return 0;
}

DODOVE_API int32_t DODOVE_CALL SetCharsCh(const FrameChars** table) {
  static FrameChars built;
  dodove::FrameSet s = dodove::read_frame_file(dodove::abi::module_state().frame_file_path);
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
