// Finds a song that will not play on the services not tried yet: its title
// searched on each of them at once, the first listing of the same title and
// singer (compared as the merge of all services compares them) taken.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "music/player_controller.h"
#include "music/search_session.h"
#include "search/search_request.h"

namespace lirova {

class SongElsewhere final : public OtherServices {
 public:
  // Searches go through state.client within state.time_limit_s, under a
  // cancel flag of their own: the result list's search is never touched.
  explicit SongElsewhere(const SearchState& state) : state_(state) {}
  ~SongElsewhere() override { cancel(); }
  SongElsewhere(const SongElsewhere&) = delete;
  SongElsewhere& operator=(const SongElsewhere&) = delete;

  void find(const Song& song, const std::vector<Text>& tried,
            std::function<void(std::optional<Song>)> on_found) override;
  void cancel() override;
  Text service_name(const Text& type_key) const override;

 private:
  const SearchState& state_;
  std::shared_ptr<CancelFlag> in_flight_;
};

}  // namespace lirova
