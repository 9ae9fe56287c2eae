#pragma once
// Stamps for the proofs of the quick clock readers: the usual form
// "24 Dec 2026 HH:MM:00" of step i, with up to two bytes changed to one of
// `chars` and cut to a length from `shortest` to shortest + spread - 1.
#include <cstddef>
#include <random>
#include <string>

namespace support {

inline std::string changed_stamp(std::mt19937& rng, int i, const std::string& chars,
                                 std::size_t shortest, std::size_t spread) {
  std::string stamp =
      "24 Dec 2026 " + std::to_string(10 + i % 90) + ":" + std::to_string(10 + i / 90 % 90) + ":00";
  for (int k = static_cast<int>(rng() % 3); k > 0; --k)
    stamp[rng() % stamp.size()] = chars[rng() % chars.size()];
  stamp.resize(shortest + rng() % spread);
  return stamp;
}

}  // namespace support
