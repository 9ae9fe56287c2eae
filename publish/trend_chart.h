// The trend on the web page: sessions and traffic per day or per month as
// bar charts in inline SVG, each bar's value in its title, so the page
// stays one file that reads without scripts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace publish {

struct TrendBar {
  std::string label;  // the day or month, as the bar's title names it
  std::string tick;   // the short text under the bar ("14", "Mar"); may be empty
  int64_t sessions = 0, bytes = 0;
};

// A <figure> with caption and two charts (sessions, then traffic) of the
// bars in order; each bar's height is its value over the largest one's.
std::string trend_chart(const std::string& id, const std::string& caption,
                        const std::vector<TrendBar>& bars);

}  // namespace publish
