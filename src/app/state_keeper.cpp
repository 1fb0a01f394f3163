/*
 * Keeps a current and a last written copy of the state; a single-shot timer or a direct call
 * writes the first out only when the two differ.
 */
#include "app/state_keeper.h"

#include <cstdio>
#include <utility>

namespace lirova {

StateKeeper::StateKeeper(std::string path, RememberedState saved, QObject* parent)
    : QObject(parent), path_(std::move(path)), current_(saved), saved_(std::move(saved)) {
  quiet_.setSingleShot(true);
  quiet_.setInterval(kQuietMs);
  connect(&quiet_, &QTimer::timeout, this, &StateKeeper::save_now);
}

void StateKeeper::update(const std::function<void(RememberedState&)>& change) {
  change(current_);
  // Starting a running timer begins its interval again, so a burst ends in one write.
  if (current_ != saved_) quiet_.start();
}

void StateKeeper::save_now() {
  quiet_.stop();
  if (current_ == saved_) return;
  const std::string problem = write_state(path_, current_);
  if (!problem.empty()) {
    std::fprintf(stderr, "lirova: state file not saved: %s\n", problem.c_str());
    return;
  }
  saved_ = current_;
}

}  // namespace lirova
