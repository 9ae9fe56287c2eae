#include "text/align.h"

#include <cstring>

namespace dodove {

void handle_write(platform::Handle h, std::string_view s) {
  char line[ShortStr::kMax + 2];
  size_t n = std::min<size_t>(s.size(), ShortStr::kMax);
  if (n > 0) std::memcpy(line, s.data(), n);  // an empty view may have no data
  line[n] = '\r';
  line[n + 1] = '\n';
  platform::handle_write(h, line, n + 2);
}

}  // namespace dodove
