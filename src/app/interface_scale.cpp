/*
 * Turns a size in percent into a decimal factor with integer arithmetic alone.
 */
#include "app/interface_scale.h"

namespace lirova {

std::optional<std::string> scale_factor_for(const Settings& settings, const Environment& env) {
  if (const auto set = env.find("QT_SCALE_FACTOR"); set != env.end() && !set->second.empty()) return std::nullopt;
  const int percent = settings.interface_size;
  if (percent <= 0 || percent == 100) return std::nullopt;
  std::string factor = std::to_string(percent / 100);
  // 150 gives "1.5" without a trailing zero, 125 gives "1.25", and 105 keeps its zero tenth as
  // "1.05".
  if (const int hundredths = percent % 100; hundredths != 0) {
    factor += '.' + std::to_string(hundredths / 10);
    if (hundredths % 10 != 0) factor += std::to_string(hundredths % 10);
  }
  return factor;
}

}  // namespace lirova
