// The interface size setting becomes Qt's scale factor, which multiplies the
// desktop's own; it must be in the environment before the application object
// exists.
#pragma once

#include <optional>
#include <string>

#include "app/settings_reader.h"
#include "music/settings.h"

namespace lirova {

// The value for QT_SCALE_FACTOR ("1.25", "2"), or none: at 100 percent, and
// when the user has set QT_SCALE_FACTOR themselves (to anything but empty,
// which Qt ignores).
std::optional<std::string> scale_factor_for(const Settings& settings, const Environment& env);

}  // namespace lirova
