/*
 * Looks for another listing of a song by searching its title on every untried service at once and
 * comparing keys. The answers share a cancel flag and a Round, which counts those outstanding and
 * holds the callback. The first match, or the last answer when none matched, ends the search and
 * calls on_found; a cancelled search calls nothing.
 */
#include "music/song_elsewhere.h"

#include <algorithm>
#include <utility>

#include "http/url.h"
#include "music/song_merge.h"

namespace lirova {

void SongElsewhere::find(const Song& song, const std::vector<Text>& tried,
                         std::function<void(std::optional<Song>)> on_found) {
  cancel();
  const Text key = comparison_key(song);
  std::vector<Text> services;
  for (const Service& service : service_table())
    if (std::find(tried.begin(), tried.end(), service.type_key) == tried.end()) services.push_back(service.type_key);
  // An empty key would match any row without a title. Here on_found runs before find returns.
  if (key.empty() || services.empty() || state_.client == nullptr) {
    on_found(std::nullopt);
    return;
  }
  struct Round {
    std::size_t waiting = 0;
    std::function<void(std::optional<Song>)> on_found;
  };
  auto round = std::make_shared<Round>(Round{services.size(), std::move(on_found)});
  auto flag = std::make_shared<CancelFlag>();
  in_flight_ = flag;
  for (const Text& service : services) {
    const SearchQuery query{song.title, service, 1, state_.time_limit_s};
    state_.client->search(query, flag, [this, flag, round, key, service](SearchResult answer) {
      // Checked before this is touched: the destructor cancels the flag, and an answer may still
      // come after it.
      if (flag->cancelled()) return;
      round->waiting -= 1;
      if (answer.failure == SearchFailure::None) {
        for (Song& row : answer.rows) {
          if (comparison_key(row) != key || !is_web_address(row.url)) continue;
          // The first match wins; the slower services are not waited for.
          flag->cancel();
          // Let go before on_found runs, so that a find started from the callback keeps its own
          // flag.
          in_flight_.reset();
          row.service = service;
          round->on_found(std::move(row));
          return;
        }
      }
      if (round->waiting == 0) {
        in_flight_.reset();
        round->on_found(std::nullopt);
      }
    });
  }
}

void SongElsewhere::cancel() {
  if (in_flight_) in_flight_->cancel();
  in_flight_.reset();
}

Text SongElsewhere::service_name(const Text& type_key) const {
  for (const Service& service : service_table())
    if (service.type_key == type_key) return service.name.empty() ? service.caption : service.name;
  return type_key;
}

}  // namespace lirova
