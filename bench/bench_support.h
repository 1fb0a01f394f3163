// What the benchmarks share: a search aggregator on 127.0.0.1 in this
// process, the answer it gives, and the bare libcurl POST that the
// application's client is measured against.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "music/settings.h"
#include "support/local_http_servers.h"
#include "text/text.h"

namespace lirova::bench {

// An answer of `count` songs, "晴天 n" by 周杰伦 at http://m.example/n.mp3,
// with every field the aggregator sends.
inline std::string songs_answer_json(int count) {
  std::string json = R"({"code":200,"data":[)";
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    if (i > 1) json += ",";
    json += R"({"type":"netease","link":"http://music.example/song?id=)" + n + R"(","songid":)" + n +
            R"(,"title":"晴天 )" + n + R"(","author":"周杰伦","lrc":"","url":"http://m.example/)" + n +
            R"(.mp3","pic":"http://m.example/)" + n + R"(.jpg"})";
  }
  return json + "]}";
}

// Answers every search POST with a page of songs, after an optional delay;
// the page size may change between searches.
class BenchAggregator {
 public:
  explicit BenchAggregator(int page_size, std::chrono::milliseconds delay = {})
      : page_size_(page_size), server_([this, delay](httplib::Server& s) {
          s.Post("/", [this, delay](const httplib::Request&, httplib::Response& response) {
            if (delay.count() > 0) std::this_thread::sleep_for(delay);
            std::lock_guard lock(mutex_);
            response.set_content(answer(page_size_), "application/json");
          });
        }) {
    settings_.api_url = server_.url("");
    settings_.api_host = "music.example";
    settings_.api_origin = "http://music.example";
    settings_.api_referer = "music.example";
    body(page_size);  // made before the first search, not during it
  }

  const Settings& settings() const { return settings_; }
  void set_page_size(int songs) {
    std::lock_guard lock(mutex_);
    page_size_ = songs;
    answer(songs);
  }
  // The answer of `songs` songs, as served.
  std::string body(int songs) {
    std::lock_guard lock(mutex_);
    return answer(songs);
  }

 private:
  const std::string& answer(int songs) {
    auto found = answers_.find(songs);
    if (found == answers_.end()) found = answers_.emplace(songs, songs_answer_json(songs)).first;
    return found->second;
  }

  std::mutex mutex_;
  std::map<int, std::string> answers_;
  int page_size_;
  testing::LocalHttpServer server_;
  Settings settings_;
};

// The lines of a request head (CR LF between them) as libcurl's list.
inline curl_slist* header_list(const Text& headers) {
  curl_slist* list = nullptr;
  for (const Text& line : split(headers, "\r\n")) list = curl_slist_append(list, line.c_str());
  return list;
}

// A POST with nothing around it: one easy handle per request, as the
// application's client does. The body of the answer; empty when it failed.
inline std::string bare_post(const std::string& url, const std::string& body, curl_slist* headers) {
  std::string received;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t size, std::size_t count, void* sink) {
        static_cast<std::string*>(sink)->append(data, size * count);
        return size * count;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return result == CURLE_OK ? received : std::string();
}

}  // namespace lirova::bench
