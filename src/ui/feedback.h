// The feedback window.
#pragma once

#include "store/feedback_store.h"
#include "ui/window_system.h"

namespace lirova::ui {

void handle_feedback_event(WindowSystem& ws, FeedbackStore& store, const Event& event);

}  // namespace lirova::ui
