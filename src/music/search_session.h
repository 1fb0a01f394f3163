// The search behind the result list: one request at a time, a new query
// superseding the one in flight, the pages after it, and whether more can
// come. Free of Qt and of windows; the request itself goes through a
// SearchClient, so that the logic's tests answer it from memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "http/http_request.h"
#include "search/search_answer.h"
#include "search/search_request.h"
#include "text/text.h"

namespace lirova {

// What one request asks for.
struct SearchQuery {
  Text keyword;
  Text type_key;
  std::int32_t page = 1;
  long time_limit_s = 30;  // a search that takes longer ends as unanswered
};

// Runs searches off the interface thread.
class SearchClient {
 public:
  virtual ~SearchClient() = default;
  // Runs the search; done then runs on the interface thread with its answer,
  // after the handler running at the time. Once cancel is raised the answer
  // is not wanted: the search may end early, and done may still come.
  virtual void search(const SearchQuery& query, std::shared_ptr<CancelFlag> cancel,
                      std::function<void(SearchResult)> done) = 0;
};

// The query of the state's service and page.
SearchQuery search_query(const Text& keyword, const SearchState& state);

// Sends page state.page of the keyword through state.client; on_answer runs
// once it is in, with each song's service filled in, unless the request was
// cancelled meanwhile. Supersedes nothing itself: callers cancel first.
void send_search(SearchState& state, const Text& keyword, bool is_load_more,
                 std::function<void(SearchResult&)> on_answer);
// Cancels the request in flight, if any: its answer is dropped, and a
// cancelled load-more gives its page back. True when there was one.
bool cancel_search(SearchState& state);

// Whether a further page can be asked for: a query listed songs, and no
// load-more since found the end or filled the list. Not while listing nothing.
bool can_load_more(const SearchState& state);

}  // namespace lirova
