// The feedback window. The store's connect and insert may wait on the network
// for seconds, so they run off the interface thread; a note that could not be
// sent is kept on disk and put back into the boxes when the window next opens.
#pragma once

#include <memory>
#include <string>

#include "store/feedback_store.h"
#include "ui/window_system.h"

namespace lirova::ui {

// What the feedback window remembers across its openings, for the whole run.
struct FeedbackState {
  std::string kept_note_path;  // empty: notes are not kept
  int opening = 0;             // counts the window's creations
  bool sending = false;
  bool note_offered = false;  // this opening put a kept note into the boxes
  // Answers from the background find the state through this; it goes first.
  std::shared_ptr<FeedbackState*> self = std::make_shared<FeedbackState*>(this);
  FeedbackState() = default;
  FeedbackState(const FeedbackState&) = delete;
  FeedbackState& operator=(const FeedbackState&) = delete;
};

void handle_feedback_event(WindowSystem& ws, FeedbackStore& store, FeedbackState& state, const Event& event);

}  // namespace lirova::ui
