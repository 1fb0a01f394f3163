// The search client of the running application: each search runs run_search
// on a background worker of the window system and comes back as a handler.
#pragma once

#include <functional>
#include <memory>

#include "music/settings.h"
#include "music/search_session.h"
#include "ui/window_system.h"

namespace lirova::ui {

class BackgroundSearchClient final : public SearchClient {
 public:
  // Both must outlive the client.
  BackgroundSearchClient(WindowSystem& ws, const Settings& settings) : ws_(ws), settings_(settings) {}

  void search(const SearchQuery& query, std::shared_ptr<CancelFlag> cancel,
              std::function<void(SearchResult)> done) override;

 private:
  WindowSystem& ws_;
  const Settings& settings_;
};

}  // namespace lirova::ui
