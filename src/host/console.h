// Console lines go to the host process's standard output.
#pragma once

#include <string_view>

namespace dodove {

// Writes text as it stands (no line end added) and flushes standard output.
void console_write(std::string_view text);
inline void console_line(std::string_view text) {
  console_write(text);
  console_write("\n");
}

}  // namespace dodove
