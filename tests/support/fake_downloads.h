// The downloads role for logic tests: records what the logic asked to save,
// and where it asked to show the view.
#pragma once

#include <vector>

#include "ui/downloads.h"

namespace lirova::testing {

class FakeDownloads final : public ui::Downloads {
 public:
  void start_many(const std::vector<Song>& songs) override { batches_.push_back(songs); }
  void show_view(ViewPlace place) override { views_.push_back(place); }
  const std::vector<std::vector<Song>>& batches() const { return batches_; }
  // Where the view was shown, each time.
  const std::vector<ViewPlace>& views() const { return views_; }

 private:
  std::vector<std::vector<Song>> batches_;
  std::vector<ViewPlace> views_;
};

}  // namespace lirova::testing
