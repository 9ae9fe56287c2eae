#include "abi/module_state.h"

#include "captions/template.h"
#include "host/console.h"

namespace dodove::abi {

namespace {

// Follows the banner line of both set-up calls.
constexpr std::string_view kMakerNotice = "(c) the dodove developers, free software";

// What both set-up calls do first: store both paths, then write the banner
// line (banner, a blank, the maker's notice) and an empty line.
void store_set_up_paths(ModuleState& m, const ShortStr& frame_path, const ShortStr& template_path,
                        std::string_view banner) {
  m.frame_file_path = frame_path;
  m.captions.template_path = template_path;
  ShortStr line(banner);
  console_line(line.push(' ').append(kMakerNotice));
  console_line("");
}

}  // namespace

ModuleState& module_state() {
  static ModuleState state;
  return state;
}

void set_up_library(ModuleState& m, const ShortStr& frame_path, const ShortStr& template_path) {
  store_set_up_paths(m, frame_path, template_path, "Starting main library DODOVE.DLL");
  m.frames = read_frame_file(m.frame_file_path);
}

void set_up_plugin(ModuleState& m, const ShortStr& frame_path, const ShortStr& template_path) {
  store_set_up_paths(m, frame_path, template_path, "Plugin call main library DODOVE.DLL");
  load_template(m.captions, "TBLHSTCAPTION");
}

}  // namespace dodove::abi
