// Turns the raw records of the exported interface into the core's typed
// values and back. Only the files of this folder include it.
#pragma once

#include <cstring>
#include <string_view>
#include <tuple>

#include "dodove.h"
#include "host/frame_chars.h"
#include "report/report_call.h"
#include "text/short_str.h"

namespace dodove::abi {

// The core's values of what the header fixes.
static_assert(kResultOk == DODOVE_OK && kResultNoReport == DODOVE_NO_REPORT &&
                  kResultNoData == DODOVE_NO_DATA,
              "the core's result codes are the exports'");
static_assert(std::tuple_size_v<FrameSet> == sizeof(FrameChars::slot),
              "a frame set is the 25 slots of FrameChars");

inline dodove::ShortStr decode(const ::ShortStr& s) {
  return dodove::ShortStr(std::string_view(s.text, s.len));
}

inline void encode(::ShortStr* out, std::string_view s) {
  dodove::ShortStr v(s);
  out->len = static_cast<uint8_t>(v.size());
  std::memcpy(out->text, v.data(), static_cast<size_t>(v.size()));
}

inline dodove::ReportRequestValues decode(const ReportRequest& r) {
  dodove::ReportRequestValues v;
  v.data_path = decode(r.DataPath);
  v.report_path = decode(r.ReportPath);
  v.host_kind = r.HostKind;
  v.caption_variant = r.CaptionVariant;
  return v;
}

// The Reply of both set-up calls: "ExtDLL" at offset 512 of the record.
inline void write_reply(DllNfo* nfo) {
  nfo->ReplyLen = 6;
  std::memcpy(nfo->Reply, "ExtDLL", 6);
}

// A one-byte switch: 0 is off, any other value on.
inline bool on(uint8_t b) {
  return b != 0;
}

}  // namespace dodove::abi
