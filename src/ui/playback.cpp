#include "ui/playback.h"

namespace lirova::ui {

void play_selected(WindowSystem&, SearchState&, PlaybackState&) {}
void download_selected(WindowSystem&, SearchState&) {}

}  // namespace lirova::ui
