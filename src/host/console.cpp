/*
 * Writes by byte count, so text need not be NUL-terminated.
 */
#include "host/console.h"

#include <cstdio>

namespace dodove {

void console_write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace dodove
