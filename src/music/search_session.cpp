#include "music/search_session.h"

#include <utility>

namespace lirova {

SearchQuery search_query(const Text& keyword, const SearchState& state) {
  return SearchQuery{keyword, state.type_key, state.page, state.time_limit_s};
}

void send_search(SearchState& state, const Text& keyword, bool is_load_more,
                 std::function<void(SearchResult&)> on_answer) {
  auto flag = std::make_shared<CancelFlag>();
  state.in_flight = flag;
  state.in_flight_is_load_more = is_load_more;
  if (state.client == nullptr) return;  // nowhere to send it: it stays in flight until cancelled
  state.client->search(search_query(keyword, state), flag,
                       [&state, flag, service = state.type_key, on_answer = std::move(on_answer)](SearchResult answer) {
                         // The raised flag is checked first: the state's owner raises it before it goes.
                         if (flag->cancelled() || state.in_flight != flag) return;
                         state.in_flight.reset();
                         for (Song& song : answer.rows) song.service = service;
                         on_answer(answer);
                         if (state.after_answer) state.after_answer();
                       });
}

bool cancel_search(SearchState& state) {
  if (!state.in_flight) return false;
  state.in_flight->cancel();
  state.in_flight.reset();
  // The page it asked for never arrived.
  if (state.in_flight_is_load_more) state.page -= 1;
  return true;
}

bool can_load_more(const SearchState& state) { return state.more_expected && !state.results.empty(); }

}  // namespace lirova
