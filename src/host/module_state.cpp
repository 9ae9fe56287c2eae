#include "host/module_state.h"

#include "host/console.h"

namespace dodove {

ModuleState& module_state() {
  static ModuleState state;
  return state;
}

void set_up_library(const ShortStr& frame_path, const ShortStr& template_path) {
  ModuleState& m = module_state();
  m.frame_file_path = frame_path;
  m.template_file_path = template_path;
  ShortStr banner("Starting main library DODOVE.DLL ");
  console_line(banner.append(kMakerNotice));
  console_line("");
  m.frames = read_frame_file(m.frame_file_path);
}

}  // namespace dodove
