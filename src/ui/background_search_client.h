// The search client of the running application: each search runs run_search
// as background work and comes back as a handler.
#pragma once

#include <functional>
#include <memory>

#include "music/settings.h"
#include "music/search_session.h"
#include "ui/background_tasks.h"

namespace lirova::ui {

class BackgroundSearchClient final : public SearchClient {
 public:
  // Both must outlive the client.
  BackgroundSearchClient(BackgroundTasks& background, const Settings& settings)
      : background_(background), settings_(settings) {}

  void search(const SearchQuery& query, std::shared_ptr<CancelFlag> cancel,
              std::function<void(SearchResult)> done) override;

 private:
  BackgroundTasks& background_;
  const Settings& settings_;
};

}  // namespace lirova::ui
