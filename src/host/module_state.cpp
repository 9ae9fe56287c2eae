/*
 * Holds the one shared state object and fills it during set-up: the paths are stored and the
 * banner written first, then the frame file is read through the stored path.
 */
#include "host/module_state.h"

#include "host/console.h"

namespace dodove {

ModuleState& module_state() {
  static ModuleState state;
  return state;
}

void store_set_up_paths(const ShortStr& frame_path, const ShortStr& template_path,
                        std::string_view banner) {
  ModuleState& m = module_state();
  m.frame_file_path = frame_path;
  m.template_file_path = template_path;
  ShortStr line(banner);
  console_line(line.push(' ').append(kMakerNotice));
  console_line("");
}

void set_up_library(const ShortStr& frame_path, const ShortStr& template_path) {
  store_set_up_paths(frame_path, template_path, "Starting main library DODOVE.DLL");
  ModuleState& m = module_state();
  // Replaces the whole set, so glyphs from an earlier set-up do not linger.
  m.frames = read_frame_file(m.frame_file_path);
}

}  // namespace dodove
