// The service table, the search state and the aggregator's search request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "http/http_request.h"
#include "music/song_list.h"
#include "text/text.h"

namespace lirova {

struct Service {
  Text caption;    // GBK
  Text type_key;   // sent as the "type" field
  Text name = {};  // GBK, for lines that name the service ("酷我")
};

// The six services, in the order their tabs show them.
const std::vector<Service>& service_table();

class SearchClient;
struct AllServicesSearch;

// The search session's state: what the result list lists and what was asked
// for it (music/search_session.h works on it).
struct SearchState {
  Text type_key = "netease";
  std::int32_t page = 1;
  Text selected_url;
  // The keyword of the last query sent; remembered for the next start.
  Text last_keyword;
  // The songs listed, in the order of the result list's rows.
  SongList results;

  // Where searches go; the logic's owner sets it.
  SearchClient* client = nullptr;
  // A search that takes longer than this ends as unanswered.
  long time_limit_s = 30;
  // A query listed songs and no load-more since found the end or filled the list.
  bool more_expected = false;
  // The request in flight, if any. Raising its flag abandons it: its answer
  // is dropped when it comes.
  std::shared_ptr<CancelFlag> in_flight;
  bool in_flight_is_load_more = false;
  // The search of every service at once, while that is the choice and a
  // query was sent (music/all_services_search.h).
  std::shared_ptr<AllServicesSearch> all_services;
  // Runs after every answer has been dealt with, so that what depends on the
  // list (the player's previous/next) follows it.
  std::function<void()> after_answer;
};

struct SearchRequest {
  Text body;     // form body, ASCII
  Text headers;  // eleven lines joined by CR LF
};

SearchRequest compose_search_request(const Text& keyword, const SearchState& state, const Text& host,
                                     const Text& origin, const Text& referer);

}  // namespace lirova
