#include "ui/feedback.h"

namespace lirova::ui {

void handle_feedback_event(WindowSystem&, FeedbackStore&, const Event&) {}

}  // namespace lirova::ui
