// The downloads role for logic tests: records what the logic asked to save.
#pragma once

#include <vector>

#include "ui/downloads.h"

namespace lirova::testing {

class FakeDownloads final : public ui::Downloads {
 public:
  void start_many(const std::vector<Song>& songs) override { batches_.push_back(songs); }
  const std::vector<std::vector<Song>>& batches() const { return batches_; }

 private:
  std::vector<std::vector<Song>> batches_;
};

}  // namespace lirova::testing
