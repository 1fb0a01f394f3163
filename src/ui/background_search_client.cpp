/*
 * Builds the request on the caller's thread, so the background work captures only that request and
 * done; the continuation then calls done on the user-interface thread.
 */
#include "ui/background_search_client.h"

#include <utility>

namespace lirova::ui {

void BackgroundSearchClient::search(const SearchQuery& query, std::shared_ptr<CancelFlag> cancel,
                                    std::function<void(SearchResult)> done) {
  SearchState asked;
  asked.type_key = query.type_key;
  asked.page = query.page;
  asked.time_limit_s = query.time_limit_s;
  HttpRequest request = search_http_request(query.keyword, asked, settings_);
  request.cancel = std::move(cancel);
  background_.run([request = std::move(request), done = std::move(done)]() {
    // Shared, so that the copyable std::function need not copy the result; moving it out makes the
    // continuation good for one call.
    auto answer = std::make_shared<SearchResult>();
    try {
      *answer = run_search(request);
    } catch (...) {
      // Out of memory: the handler says the answer could not be read.
      *answer = SearchResult{};
      answer->failure = SearchFailure::Unreadable;
    }
    return std::function<void()>([answer, done] { done(std::move(*answer)); });
  });
}

}  // namespace lirova::ui
