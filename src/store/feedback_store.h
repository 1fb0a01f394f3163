// The kept database connection of the feedback window.
#pragma once

#include <memory>

#include "app/settings.h"
#include "text/text.h"

namespace lirova {

class FeedbackStore {
 public:
  virtual ~FeedbackStore() = default;
  // Opens a connection and keeps it, closing any kept before; false on failure.
  virtual bool connect() = 0;
  // One row into uqur (name, text); false without a kept connection or on failure.
  virtual bool insert_feedback(const Text& name, const Text& text) = 0;
  // Why no connection can be made on this machine at all, in the user's
  // words, as "缺少模块 lirova_mariadb（…）"; empty when nothing is missing
  // or no connect has been tried.
  virtual Text unavailable_text() const { return Text(); }
};

std::unique_ptr<FeedbackStore> make_mariadb_feedback_store(const Settings& settings);

}  // namespace lirova
