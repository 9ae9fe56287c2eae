// The library's exported interface: the only code that sees the raw
// records and the calling convention. Each export decodes its records into
// typed values, calls the core and returns its result; nothing is thrown
// across this boundary.
#include <cstring>
#include <string_view>

#include "dodove.h"
#include "host/lookups.h"
#include "host/module_state.h"
#include "tables/detail_table.h"
#include "text/short_str.h"

namespace {

// Builds the core string from exactly s.len bytes of the record, so the text needs no closing NUL
// and bytes after its length are not read.
dodove::ShortStr decode(const ::ShortStr& s) {
  return dodove::ShortStr(std::string_view(s.text, s.len));
}

// The text goes through dodove::ShortStr first, so the length byte and the number of bytes copied
// come from the same size. Bytes of out->text past that size keep what they held.
void encode(::ShortStr* out, std::string_view s) {
  dodove::ShortStr v(s);
  out->len = static_cast<uint8_t>(v.size());
  std::memcpy(out->text, v.data(), static_cast<size_t>(v.size()));
}

dodove::ReportRequestValues decode(const ReportRequest& r) {
  dodove::ReportRequestValues v;
  v.data_path = decode(r.DataPath);
  v.report_path = decode(r.ReportPath);
  v.host_kind = r.HostKind;
  v.caption_variant = r.CaptionVariant;
  return v;
}

// Every value but 0 gives true: 1 and 255 both switch a column on.
bool on(uint8_t b) { return b != 0; }

// Filled once with the constant values; callers keep its address.
const DllVersionInfo& version_record() {
  static const DllVersionInfo info = [] {
    // encode writes only the length byte and the characters in use, so this zeroing is what gives
    // the rest of both text fields a fixed value.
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
  // The record is both input and output: both paths are decoded into the core's own strings before
  // the reply is written into it.
  dodove::set_up_library(decode(nfo->FramePath), decode(nfo->TemplatePath));
  // 6 counts the letters of "ExtDLL"; the copy leaves out the literal's closing NUL, as the length
  // byte marks the end.
  nfo->ReplyLen = 6;
  std::memcpy(nfo->Reply, "ExtDLL", 6);
  return 0;
}

DODOVE_API int32_t DODOVE_CALL SetCharsCh(const FrameChars** table) {
  // Static because the caller keeps a pointer to it after the return. A later call refills the
  // same table, so pointers handed out earlier see the new characters.
  static FrameChars built;
  // The file is read again on each call; the frame set in the module state is not what the host
  // gets here.
  dodove::FrameSet s = dodove::read_frame_file(dodove::module_state().frame_file_path);
  std::memcpy(built.slot, s.data(), sizeof built.slot);
  *table = &built;
  return 0;
}

DODOVE_API const DllVersionInfo* DODOVE_CALL GetDLLVersionInfo(void) { return &version_record(); }

DODOVE_API void DODOVE_CALL GetStMonth(::ShortStr* out, int32_t month) {
  encode(out, dodove::month_name(month));
}

DODOVE_API void DODOVE_CALL GetStDayOfWeek(::ShortStr* out, int32_t day) {
  encode(out, dodove::weekday_name(day));
}

DODOVE_API void DODOVE_CALL _stNma(::ShortStr* out, int32_t caption) {
  encode(out, dodove::report_title(caption));
}

DODOVE_API int32_t DODOVE_CALL MakeDetailTable(const ReportRequest* request,
                                               const DetailTableOptions* o) {
  dodove::DetailOptions opt;
  opt.address = on(o->AddressColumn);
  opt.send = on(o->SendColumn);
  opt.receive = on(o->ReceiveColumn);
  opt.all = on(o->AllColumn);
  opt.cps = on(o->CpsColumn);
  opt.dce = on(o->DceColumn);
  opt.in = on(o->InColumn);
  opt.on_line = on(o->OnLineColumn);
  opt.out = on(o->OutColumn);
  opt.status = on(o->StatusColumn);
  opt.bbs_rows = on(o->BbsRows);
  return dodove::make_detail_table(decode(*request), opt, dodove::module_state().frames);
}

}  // extern "C"
