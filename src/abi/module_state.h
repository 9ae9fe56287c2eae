// The library's process-wide state: zero at load, shared by every call,
// written only by the set-up calls and by the calls that load a caption
// block. The exports own it and hand the core what a call needs of it.
#pragma once

#include <string_view>

#include "captions/template_store.h"
#include "host/frame_chars.h"
#include "text/short_str.h"

namespace dodove::abi {

struct ModuleState {
  ShortStr frame_file_path;
  // All zero until ExtDLLNfo builds it: tables drawn before set-up use it so.
  FrameSet frames{};
  // The template file path and the caption block last loaded, by any caller.
  Captions captions;
};

// The one instance.
ModuleState& module_state();

// ExtDLLNfo: stores both paths, writes the banner, rebuilds the module frame
// set from the defaults and the frame file.
void set_up_library(ModuleState& m, const ShortStr& frame_path, const ShortStr& template_path);

// SetDllPluginNfo: stores both paths, writes the plug-in banner and loads
// "TBLHSTCAPTION"; the module frame set is left as it is. Throws
// TemplateError on a malformed template file.
void set_up_plugin(ModuleState& m, const ShortStr& frame_path, const ShortStr& template_path);

}  // namespace dodove::abi
