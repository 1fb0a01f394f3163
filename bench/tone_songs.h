// The aggregator and song server of the benchmarks that play, on 127.0.0.1 in
// this process: every search lists the same songs (one page; later pages are
// empty, so that play stops after the last), and song n is a tone of its own.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "aggregator/wav.h"
#include "support/local_http_servers.h"

namespace lirova::bench {

class ToneSongs {
 public:
  // Song n (from 1) is called title(n), sounds at 330 + hz_step * n Hz for
  // seconds, and has lyrics lrc(n), written as a JSON string's inside.
  ToneSongs(int count, double seconds, double hz_step, const std::function<std::string(int)>& title,
            const std::function<std::string(int)>& lrc = {}) {
    const std::string base = server_.url("/song/");
    answer_ = R"({"code":200,"data":[)";
    for (int i = 1; i <= count; ++i) {
      const std::string n = std::to_string(i);
      if (i > 1) answer_ += ",";
      answer_ += R"({"type":"netease","link":"http://music.example/)" + n + R"(","songid":)" + n + R"(,"title":")" +
                 title(i) + R"(","author":"歌手","lrc":")" + (lrc ? lrc(i) : std::string()) + R"(","url":")" + base +
                 n + R"(.wav","pic":""})";
    }
    answer_ += "]}";
    server_.http().Post("/", [this](const httplib::Request& request, httplib::Response& response) {
      const bool first_page = request.body.find("page=1") != std::string::npos;
      response.set_content(first_page ? answer_ : R"({"code":200,"data":[]})", "application/json");
    });
    server_.http().Get(R"(/song/(\d+)\.wav)", [seconds, hz_step](const httplib::Request& request,
                                                                 httplib::Response& response) {
      const int n = std::atoi(request.matches[1].str().c_str());
      response.set_content(sample::make_tone_wav(330.0 + hz_step * n, sample::kWavSampleRate, seconds), "audio/wav");
    });
    server_.start();
  }

  int port() const { return server_.port(); }

 private:
  testing::LocalHttpServer server_;
  std::string answer_;
};

}  // namespace lirova::bench
