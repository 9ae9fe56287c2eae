// The library's process-wide state: zero at load, shared by every call,
// written only by the set-up calls (and the caption loader).
#pragma once

#include <string_view>

#include "captions/template_store.h"
#include "host/frame_chars.h"
#include "text/short_str.h"

namespace dodove {

struct ModuleState {
  ShortStr frame_file_path;
  ShortStr template_file_path;
  // All zero until ExtDLLNfo builds it: tables drawn before set-up use it so.
  FrameSet frames{};
  // The caption block last loaded, by any caller (LoadTemplate).
  TemplateStore templates;
};

// Follows the banner line of both set-up calls.
inline constexpr std::string_view kMakerNotice = "(c) the dodove developers, free software";

// The one instance.
ModuleState& module_state();

// What both set-up calls do first: store both paths, then write the banner
// line (banner, a blank, the maker's notice) and an empty line.
void store_set_up_paths(const ShortStr& frame_path, const ShortStr& template_path,
                        std::string_view banner);

// ExtDLLNfo: stores both paths, writes the banner, rebuilds the module frame
// set from the defaults and the frame file.
void set_up_library(const ShortStr& frame_path, const ShortStr& template_path);

}  // namespace dodove
