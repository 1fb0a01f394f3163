// A feedback store with no database behind it, for tests of windows that
// never send feedback.
#pragma once

#include "store/feedback_store.h"

namespace lirova::testing {

class NoFeedbackStore : public FeedbackStore {
 public:
  bool connect() override { return false; }
  bool insert_feedback(const Text&, const Text&) override { return false; }
};

}  // namespace lirova::testing
