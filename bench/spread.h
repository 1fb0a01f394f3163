// The median, quartiles and extremes of one figure over a benchmark's rounds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace lirova::bench {

struct Spread {
  double median, p25, p75, low, high;
};

inline Spread spread(std::vector<double> values) {
  // Without this, size() - 1 would wrap around below; an empty input gives all zeros.
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  auto at = [&](double q) {
    // A fractional rank: for four values the median sits at 1.5, halfway between the second and
    // third.
    const double position = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    // With a single value, below + 1 would run past the end.
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - static_cast<double>(below));
  };
  return {at(0.5), at(0.25), at(0.75), values.front(), values.back()};
}

}  // namespace lirova::bench
