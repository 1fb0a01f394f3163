// The play mode lives with the player controller; the window logic and the
// strip name it as before.
#pragma once

#include "music/play_mode.h"

namespace lirova::ui {

using lirova::PlayMode;

}  // namespace lirova::ui
