// The downloads role for logic tests: records what the logic asked to save.
#pragma once

#include <vector>

#include "ui/downloads.h"

namespace lirova::testing {

struct FakeDownload {
  Song song;
  Text name;
};

class FakeDownloads final : public ui::Downloads {
 public:
  void start(const Song& song, const Text& name) override { started_.push_back(FakeDownload{song, name}); }
  const std::vector<FakeDownload>& started() const { return started_; }

 private:
  std::vector<FakeDownload> started_;
};

}  // namespace lirova::testing
