// Names the host takes from the library by number; an unknown number is
// the empty text.
#pragma once

#include <cstdint>
#include <string_view>

namespace dodove {

std::string_view month_name(int32_t month);      // 1 = January
std::string_view weekday_name(int32_t day);      // 0 = Sunday
std::string_view report_title(int32_t caption);  // 1 to 21, with gaps

}  // namespace dodove
