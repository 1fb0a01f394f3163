// http_request against peers on 127.0.0.1 that stall, trickle or flood: each
// call ends, with empty output where nothing usable came, and short time-outs
// keep the tests quick.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "http/http_request.h"
#include "support/hostile_answers.h"
#include "support/local_http_servers.h"
#include "text/text.h"

namespace lirova {
namespace {

using testing::RawConnection;
using testing::RawHttpPeer;

constexpr std::string_view kHead = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";

HttpRequest quick_request(const RawHttpPeer& peer) {
  HttpRequest request;
  request.url = peer.url() + "/";
  request.method = kMethodPost;
  request.post_text = "input=x";
  request.connect_timeout_s = 2;
  request.low_speed_time_s = 1;
  return request;
}

struct SilentCase {
  const char* name;
  std::string sent_before_silence;
};

// libcurl averages the speed over the last five seconds, so any byte sent or
// received before the silence keeps a stall above the one-byte floor for six
// seconds. The silent peer, asked with a bodiless GET, shows the floor at
// once; the others end by a short whole-exchange limit, enough to show that
// nothing half received comes back.
constexpr long kStallAfterBytesTimeoutS = 2;

TEST(HostileServer, SilentPeersTimeOutWithEmptyOutput) {
  const std::vector<SilentCase> cases = {
      {"accepts and never answers", ""},
      {"sends half a status line", "HTTP/1.1 20"},
      {"sends the head only", std::string(kHead)},
      {"sends part of the body", std::string(kHead) + R"({"data":[)"},
  };
  // The cases wait side by side.
  std::vector<HttpResponse> responses(cases.size());
  std::vector<int> requests(cases.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    threads.emplace_back([&, i] {
      RawHttpPeer peer([&](RawConnection& connection, const std::string&) {
        connection.send(cases[i].sent_before_silence);
        connection.stall();
      });
      HttpRequest request = quick_request(peer);
      if (cases[i].sent_before_silence.empty()) {
        request.method = kMethodGet;
      } else {
        request.total_timeout_s = kStallAfterBytesTimeoutS;
      }
      responses[i] = http_request(request);
      requests[i] = peer.request_count();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(requests[i], 1);
    EXPECT_EQ(responses[i].failure, HttpFailure::Timeout);
    EXPECT_TRUE(responses[i].body.empty());
    EXPECT_TRUE(responses[i].raw_headers.empty());
  }
}

TEST(HostileServer, ABodyTrickledFastEnoughToDodgeTheSpeedLimitStillEnds) {
  // Two bytes a second passes the one-byte-a-second floor for ever; only the
  // whole-exchange limit ends it. The peer gives up after half a minute so a
  // missing limit fails the test rather than hanging it.
  RawHttpPeer peer([](RawConnection& connection, const std::string&) {
    if (!connection.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up && connection.send(" ")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  HttpRequest request = quick_request(peer);
  request.total_timeout_s = 2;
  const HttpResponse response = http_request(request);
  EXPECT_TRUE(response.body.empty());
  EXPECT_TRUE(response.raw_headers.empty());
}

std::string set_cookie_flood(int lines) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
  for (int i = 0; i < lines; ++i) head += "Set-Cookie: c" + std::to_string(i) + "=v; Path=/\r\n";
  return head + "\r\n{}";
}

TEST(HostileServer, TenThousandSetCookieLines) {
  RawHttpPeer peer(
      [flood = set_cookie_flood(10'000)](RawConnection& connection, const std::string&) { connection.send(flood); });
  for (const bool caller_keeps_cookies : {false, true}) {
    SCOPED_TRACE(caller_keeps_cookies);
    HttpRequest request = quick_request(peer);
    if (caller_keeps_cookies) request.cookies = "old=1";
    const HttpResponse response = http_request(request);
    EXPECT_EQ(response.body, "{}");
    // With the caller's cookies the received ones come back without spaces.
    const std::vector<Text> received = split(response.received_cookies, caller_keeps_cookies ? ";" : "; ");
    ASSERT_EQ(received.size(), 10'000u);
    EXPECT_EQ(received.front(), "c0=v");
    EXPECT_EQ(received.back(), "c9999=v");
    if (caller_keeps_cookies) {
      // Every new cookie and the old one, once each.
      const std::vector<Text> merged = split(*request.cookies, "; ");
      ASSERT_EQ(merged.size(), 10'001u);
      EXPECT_EQ(merged.back(), "old=1");
    }
  }
}

}  // namespace
}  // namespace lirova
