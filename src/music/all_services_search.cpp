/*
 * Runs one keyword search over the whole service table in rounds of parallel requests. A new
 * search gets one record per service, and its merge is given the same keys in the same order. Each
 * round marks the records to ask, counts them in waiting and sends their requests; each answer
 * then updates its own record and lowers the count.
 */
#include "music/all_services_search.h"

#include <algorithm>
#include <utility>

namespace lirova {

const Service& all_services_choice() {
  static const Service choice{gbk("全  部"), kAllServicesKey, gbk("全部")};
  return choice;
}

std::shared_ptr<AllServicesSearch> new_all_services_search(const Text& keyword) {
  auto all = std::make_shared<AllServicesSearch>();
  all->keyword = keyword;
  std::vector<Text> keys;
  for (const Service& service : service_table()) {
    all->services.push_back(ServiceSearch{.type_key = service.type_key});
    keys.push_back(service.type_key);
  }
  all->merge.reset(std::move(keys));
  return all;
}

bool any_more_expected(const AllServicesSearch& all) {
  return std::any_of(all.services.begin(), all.services.end(),
                     [](const ServiceSearch& service) { return service.more_expected; });
}

std::size_t send_all_services_search(SearchState& state, std::shared_ptr<AllServicesSearch> all, bool is_load_more,
                                     std::function<void(ServiceSearch&, SearchResult&)> on_answer,
                                     std::function<void()> on_round) {
  auto flag = std::make_shared<CancelFlag>();
  all->is_load_more = is_load_more;
  all->waiting = 0;
  for (ServiceSearch& service : all->services) {
    // Set anew for every record, so a flag left up by a cancelled round does not count. With three
    // records, one of them without more pages, a query asks 3 and a load-more 2.
    service.waiting = !is_load_more || service.more_expected;
    if (service.waiting) ++all->waiting;
  }
  if (all->waiting == 0) return 0;
  state.in_flight = flag;
  // A load-more round shown as one: abandoning it puts the button back.
  state.in_flight_is_load_more = is_load_more;
  if (state.client == nullptr) return all->waiting;  // stays in flight until cancelled
  auto shared_answer = std::make_shared<std::function<void(ServiceSearch&, SearchResult&)>>(std::move(on_answer));
  auto shared_round = std::make_shared<std::function<void()>>(std::move(on_round));
  // Taken before the first request, since answers lower all->waiting.
  const std::size_t asked = all->waiting;
  for (std::size_t k = 0; k < all->services.size(); ++k) {
    ServiceSearch& service = all->services[k];
    if (!service.waiting) continue;
    const SearchQuery query{all->keyword, service.type_key, service.pages + 1, state.time_limit_s};
    state.client->search(query, flag, [&state, flag, all, k, shared_answer, shared_round](SearchResult answer) {
      // The raised flag is checked first: the state's owner raises it before it goes.
      if (flag->cancelled() || state.in_flight != flag) return;
      ServiceSearch& asked_service = all->services[k];
      // Counts one answer per service: waiting is unsigned and would wrap below zero.
      if (!asked_service.waiting) return;
      asked_service.waiting = false;
      all->waiting -= 1;
      if (answer.failure == SearchFailure::None) {
        asked_service.pages += 1;
        asked_service.more_expected = !answer.rows.empty();
        asked_service.failure = SearchResult{};
        for (Song& song : answer.rows) song.service = asked_service.type_key;
      } else {
        // pages and more_expected stay as they were, so a failure after 2 listed pages makes the
        // next round ask for page 3 again.
        asked_service.failure = SearchResult{};
        asked_service.failure.failure = answer.failure;
        asked_service.failure.http_status = answer.http_status;
        asked_service.failure.error_text = answer.error_text;
      }
      // Cleared before the callbacks, so that they find no round in flight after the last answer.
      if (all->waiting == 0) state.in_flight.reset();
      (*shared_answer)(asked_service, answer);
      if (all->waiting == 0 && *shared_round) (*shared_round)();
      if (state.after_answer) state.after_answer();
    });
  }
  return asked;
}

}  // namespace lirova
