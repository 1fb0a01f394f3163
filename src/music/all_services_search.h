// A search of every service at once: one request per service, all in
// flight together under one cancel flag (the state's in_flight), so that a
// new query, a tab switch or closing the window ends all of them. Each answer
// is handed on as it comes; one service's failure is its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "music/search_session.h"
#include "music/song_merge.h"
#include "search/search_answer.h"
#include "search/search_request.h"
#include "text/text.h"

namespace lirova {

// The type_key of the choice that searches every service; never sent.
inline constexpr const char* kAllServicesKey = "all";

// The choice beside the six services' tabs; its type_key is kAllServicesKey.
const Service& all_services_choice();

struct ServiceSearch {
  Text type_key;
  std::int32_t pages = 0;     // pages it listed so far
  bool more_expected = true;  // its last page listed rows, or it failed and may be asked again
  bool waiting = false;       // asked in the round in flight
  SearchResult failure = {};  // how its last answer failed (failure None: it did not); no rows
};

struct AllServicesSearch {
  Text keyword;
  std::vector<ServiceSearch> services;  // in the order of their tabs
  SongMerge merge;
  bool is_load_more = false;
  bool listed = false;  // a round of this query listed: the list is this query's
  std::size_t waiting = 0;
};

// A search of every service of the table for the keyword, nothing asked yet.
std::shared_ptr<AllServicesSearch> new_all_services_search(const Text& keyword);

// Asks each service for its next page: all of them on a query; on a
// load-more, those that still have pages. on_answer runs with each answer as
// it comes (the service's record updated), unless the round was cancelled;
// on_round then runs after the last. State.in_flight is the round's flag
// until then. Returns how many services were asked; none: nothing runs.
std::size_t send_all_services_search(SearchState& state, std::shared_ptr<AllServicesSearch> all, bool is_load_more,
                                     std::function<void(ServiceSearch&, SearchResult&)> on_answer,
                                     std::function<void()> on_round);

// Whether any service may still have pages.
bool any_more_expected(const AllServicesSearch& all);

}  // namespace lirova
