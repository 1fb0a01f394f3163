// A search client that answers from memory, for the window logic's tests: no
// socket, no server. A test's answer function gives the HTTP reply to the
// form a search would post; the reply is then read as a real one is (status,
// content coding, charset, JSON). The search runs as background work of the
// fake window system, so that hold_background() holds it in flight.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "music/search_session.h"
#include "support/fake_window_system.h"

namespace lirova::testing {

class FakeSearchClient final : public SearchClient {
 public:
  using Form = std::map<std::string, std::string>;  // raw (still percent-encoded) values
  struct Reply {
    Reply(std::string b = {}, std::string encoding = {}, int s = 200, HttpFailure f = HttpFailure::None)
        : body(std::move(b)), content_encoding(std::move(encoding)), status(s), failure(f) {}
    std::string body;
    std::string content_encoding;  // empty: none
    int status;
    HttpFailure failure;  // a transfer that failed: nothing else of the reply arrives
  };

  explicit FakeSearchClient(ui::FakeWindowSystem& ws) : ws_(ws) {}

  // The reply to each search; by default an empty list.
  std::function<Reply(const Form&)> answer = [](const Form&) { return Reply{R"({"data":[]})"}; };
  // The forms of the searches answered, in order; a search cancelled before
  // its work ran never went out.
  const std::vector<Form>& requests() const { return requests_; }

  void search(const SearchQuery& query, std::shared_ptr<CancelFlag> cancel,
              std::function<void(SearchResult)> done) override {
    SearchState asked;
    asked.type_key = query.type_key;
    asked.page = query.page;
    const Form form = parse_form(compose_search_request(query.keyword, asked, "", "", "").body);
    ws_.background().run([this, form, cancel, done = std::move(done)]() {
      auto result = std::make_shared<SearchResult>();
      if (cancel && cancel->cancelled()) {
        result->failure = SearchFailure::Cancelled;
      } else {
        requests_.push_back(form);
        const Reply reply = answer(form);
        HttpResponse response;
        response.failure = reply.failure;
        response.status = reply.status;
        response.raw_headers = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
        if (!reply.content_encoding.empty())
          response.raw_headers += "Content-Encoding: " + reply.content_encoding + "\r\n";
        response.body = reply.body;
        response.received_bytes = reply.body.size();
        *result = read_search_answer(std::move(response), "http://aggregator.example/", cancel);
      }
      return std::function<void()>([result, done] { done(std::move(*result)); });
    });
  }

  static Form parse_form(const std::string& body) {
    Form form;
    for (const Text& pair : split(body, "&")) {
      const auto equals = pair.find('=');
      if (equals != std::string::npos) form[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
    return form;
  }

 private:
  ui::FakeWindowSystem& ws_;
  std::vector<Form> requests_;
};

}  // namespace lirova::testing
