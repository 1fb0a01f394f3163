// A search against an aggregator that misbehaves: every answer that cannot be
// used ends in "没找到" and says the answer could not be read, through the
// query and load-more handlers, with the list kept, memory bounded and
// nothing hanging.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "search/search_answer.h"
#include "support/fake_window_system.h"
#include "support/hostile_answers.h"
#include "support/local_http_servers.h"
#include "text/text.h"
#include "ui/background_search_client.h"
#include "ui/controls.h"
#include "ui/main_window.h"

namespace lirova {
namespace {

namespace mw = ui::main_window;
using testing::RawConnection;
using testing::RawHttpPeer;

// Far below what the bombs and endless bodies would take without their caps.
constexpr long kMemoryBoundMib = 1024;

std::string head(std::string_view status, std::string_view headers) {
  return "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(headers) + "\r\n";
}

std::string chunk(std::string_view data) {
  char size[20];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + std::string(data) + "\r\n";
}

// Writes the same block until the client goes.
void send_forever(RawConnection& c, const std::string& block) {
  while (c.send(block)) {
  }
}

struct HostileCase {
  const char* name;
  RawHttpPeer::Script script;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

std::vector<HostileCase> hostile_cases() {
  const std::string answer = testing::songs_answer(20);
  const std::string half = answer.substr(0, answer.size() / 2);
  return {
      {"CutOffInsideAContentLengthBody",
       [=](RawConnection& c, const std::string&) {
         c.send(head("200 OK", "Content-Length: " + std::to_string(answer.size()) + "\r\n") + half);
       }},
      {"CutOffInsideAChunk",
       [=](RawConnection& c, const std::string&) {
         c.send(head("200 OK", "Transfer-Encoding: chunked\r\n") + chunk(half).substr(0, half.size()));
       }},
      {"CutOffWithoutALength",
       [=](RawConnection& c, const std::string&) { c.send(head("200 OK", "Connection: close\r\n") + half); }},
      {"GzipCutOff",
       [=](RawConnection& c, const std::string&) {
         const std::string packed = testing::gzip(answer);
         c.send(head("200 OK", "Content-Encoding: gzip\r\nConnection: close\r\n") +
                packed.substr(0, packed.size() / 2));
       }},
      {"GzipBomb",  // 4 GiB inflated
       [](RawConnection& c, const std::string&) {
         // Built on first use: the other cases run in processes of their own.
         static const std::string bomb = testing::gzip_bomb(std::size_t{4} << 10);
         c.send(head("200 OK", "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(bomb.size()) + "\r\n") +
                bomb);
       }},
      {"BodyThatNeverEnds",
       [](RawConnection& c, const std::string&) {
         if (c.send(head("200 OK", "Connection: close\r\n") + R"({"data":[)")) {
           send_forever(c, std::string(64 * 1024, ' '));
         }
       }},
      {"ChunkedBodyThatNeverEnds",
       [](RawConnection& c, const std::string&) {
         if (c.send(head("200 OK", "Transfer-Encoding: chunked\r\n") + chunk(R"({"data":[)"))) {
           send_forever(c, chunk(std::string(64 * 1024, ' ')));
         }
       }},
      {"RedirectLoop", [=](RawConnection& c,
                           const std::string&) { c.send(head("302 Found", "Location: /\r\nContent-Length: 0\r\n")); }},
      {"OneMegabyteHeaderLine",
       [=](RawConnection& c, const std::string&) {
         c.send(head("200 OK", "X-Padding: " + std::string(1 << 20, 'x') +
                                   "\r\nContent-Length: " + std::to_string(answer.size()) + "\r\n") +
                answer);
       }},
      {"NonNumericContentLength",
       [=](RawConnection& c, const std::string&) {
         c.send(head("200 OK", "Content-Length: twenty\r\nConnection: close\r\n") + answer);
       }},
      {"HugeContentLength",
       [=](RawConnection& c, const std::string&) {
         c.send(head("200 OK", "Content-Length: 99999999999999999999999999\r\nConnection: close\r\n") + answer);
       }},
      {"ContentLengthPastTheBodyCap",
       [=](RawConnection& c, const std::string&) {
         c.send(head("200 OK", "Content-Length: 9223372036854775807\r\nConnection: close\r\n") + answer);
       }},
  };
}

// The main window of the fake window system with a keyword typed in, its
// searches going to the peer.
struct SearchingWindow {
  explicit SearchingWindow(const RawHttpPeer& peer) : settings(settings_for(peer)) {
    state.client = &client;
    ws.result_list().show_list(&state.results);
    ws.load_window(ui::WindowId::Main);
    ws.set_text(mw::search_box, gbk("晴天"));
  }
  // A query, or a load-more, through its handler.
  void search(bool is_load_more = false) {
    if (is_load_more) {
      ui::load_more(ws, state);
    } else {
      ui::run_query(ws, state);
    }
  }

  static Settings settings_for(const RawHttpPeer& peer) {
    Settings settings;
    settings.api_url = peer.url();
    settings.api_host = "music.example";
    settings.api_origin = "http://music.example";
    settings.api_referer = "music.example";
    return settings;
  }

  Settings settings;
  ui::FakeWindowSystem ws{settings};
  ui::BackgroundSearchClient client{ws.background(), settings};
  SearchState state;
};

class HostileSearch : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileSearch, QueryAndLoadMoreSayTheAnswerWasUnreadableAndKeepTheRows) {
  RawHttpPeer peer(GetParam().script);
  ASSERT_TRUE(peer.running());
  const ui::FakeRow listed{"1", "Song 1", "Singer 1", "http://m.example/1.mp3"};
  for (const bool is_load_more : {false, true}) {
    SCOPED_TRACE(is_load_more ? "load-more" : "query");
    SearchingWindow window(peer);
    window.ws.add_row(window.state, listed);
    window.search(is_load_more);
    const ui::FakeWindowSystem& ws = window.ws;

    const Text unreadable = gbk("没找到：搜索服务的回答无法读取");
    EXPECT_EQ(ws.message_boxes(), std::vector<Text>{unreadable});
    EXPECT_EQ(ws.text(mw::status_line), unreadable);
    EXPECT_EQ(ws.rows(mw::result_list), std::vector<ui::FakeRow>{listed});
    EXPECT_EQ(std::count(ws.control_log().begin(), ws.control_log().end(), "visible 超级按钮2"), 0);
  }
  EXPECT_GE(peer.request_count(), 2);
  EXPECT_LT(testing::peak_rss_mib(), kMemoryBoundMib);
}

INSTANTIATE_TEST_SUITE_P(Peers, HostileSearch, ::testing::ValuesIn(hostile_cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& param_info) { return param_info.param.name; });

TEST(HostileSearchFixture, TheBombIsRealGzip) {
  // A gigabyte costs little on the wire...
  const std::string gigabyte_bomb = testing::gzip_bomb(1024);
  ASSERT_FALSE(gigabyte_bomb.empty());
  EXPECT_LT(gigabyte_bomb.size(), std::size_t{2} << 20);
  // ...and a smaller one, made the same way, inflates in full: counting and
  // dropping its output shows the stream, its CRC and length are sound.
  const std::string bomb = testing::gzip_bomb(96);
  z_stream stream{};
  ASSERT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bomb.data()));
  stream.avail_in = static_cast<uInt>(bomb.size());
  std::vector<char> sink(1 << 20);
  int rc = Z_OK;
  while (rc == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(sink.data());
    stream.avail_out = static_cast<uInt>(sink.size());
    rc = inflate(&stream, Z_NO_FLUSH);
  }
  EXPECT_EQ(rc, Z_STREAM_END);  // the CRC and length in the trailer check out
  EXPECT_EQ(stream.total_out, uLong{96} << 20);
  inflateEnd(&stream);
}

TEST(HostileSearchFixture, ASoundAnswerFromThePeerFillsTheList) {
  // The same peer and handler path succeed when the answer is sound.
  RawHttpPeer peer([answer = testing::songs_answer(3)](RawConnection& c, const std::string&) {
    c.send(head("200 OK", "Content-Length: " + std::to_string(answer.size()) + "\r\n") + answer);
  });
  SearchingWindow window(peer);
  window.search();
  EXPECT_TRUE(window.ws.message_boxes().empty());
  EXPECT_EQ(window.ws.rows(mw::result_list).size(), 3u);
}

TEST(HostileSearchFixture, TheSearchRequestIsBoundedInTime) {
  // A peer that stalls or trickles holds a search until one of these ends
  // the exchange (the stalls themselves: hostile_server_test).
  const HttpRequest request = search_http_request("x", SearchState{}, Settings{});
  EXPECT_GT(request.connect_timeout_s, 0);
  EXPECT_GT(request.low_speed_time_s, 0);
  EXPECT_GT(request.total_timeout_s, 0);
}

TEST(HostileSearchFixture, SetCookieFloodAroundASoundAnswerStillFillsTheList) {
  // The headers are noise: the answer is used, and the client's cookie store,
  // now full of the flood, does not spoil the next search.
  std::string flood = head("200 OK", "");
  flood.resize(flood.size() - 2);
  for (int i = 0; i < 10'000; ++i) flood += "Set-Cookie: c" + std::to_string(i) + "=v; Path=/\r\n";
  const std::string answer = testing::songs_answer(3);
  flood += "Content-Length: " + std::to_string(answer.size()) + "\r\n\r\n" + answer;
  RawHttpPeer peer([&](RawConnection& c, const std::string&) { c.send(flood); });
  SearchingWindow window(peer);
  for (int search = 0; search < 2; ++search) {
    window.search();
    EXPECT_TRUE(window.ws.message_boxes().empty());
    EXPECT_EQ(window.ws.rows(mw::result_list).size(), 3u);
  }
  EXPECT_EQ(peer.request_count(), 2);
  EXPECT_LT(testing::peak_rss_mib(), kMemoryBoundMib);
}

// Answers that are valid JSON but far larger than any real one.
std::string gzip_answer_of_zeros(std::size_t count) {
  std::string zeros(2 * count - 1, ',');
  for (std::size_t i = 0; i < zeros.size(); i += 2) zeros[i] = '0';
  return testing::gzip(R"({"data":[)" + zeros + "]}");
}

RawHttpPeer::Script gzip_reply(std::string body) {
  return [body = std::move(body)](RawConnection& c, const std::string&) {
    c.send(head("200 OK", "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") + body);
  };
}

TEST(HugeValidAnswers, AMillionElementsListOnePageAndSayTheRestWasLeftOut) {
  // A few KiB on the wire, once a million rows (4 million took 756 MiB; 32
  // million, as many as an answer may decode to, ended the process).
  const std::string body = gzip_answer_of_zeros(1'000'000);
  ASSERT_LT(body.size(), std::size_t{8} << 10);
  RawHttpPeer peer(gzip_reply(body));
  SearchingWindow window(peer);
  window.search();
  EXPECT_TRUE(window.ws.message_boxes().empty());
  EXPECT_EQ(window.ws.rows(mw::result_list).size(), kMaxRowsPerPage);
  EXPECT_EQ(window.ws.text(mw::status_line), gbk("查询成功10000条数据（回答过长，余下的未列出）"));
  EXPECT_LT(testing::peak_rss_mib(), 200);
}

TEST(HugeValidAnswers, AnObjectOfManyMembersInDatasPlaceListsInOnePass) {
  // Once looked up member by member: 40,000 members took 9 s, and the time grew
  // with the square of the count.
  std::string json = R"({"data":{)";
  for (int i = 0; i < 100'000; ++i) json += (i > 0 ? ",\"" : "\"") + std::to_string(i) + R"(":{"title":"t"})";
  RawHttpPeer peer(gzip_reply(testing::gzip(json + "}}")));
  SearchingWindow window(peer);
  window.search();
  EXPECT_TRUE(window.ws.message_boxes().empty());
  EXPECT_EQ(window.ws.rows(mw::result_list).size(), kMaxRowsPerPage);
  EXPECT_EQ(window.ws.rows(mw::result_list).back()[1], "t");
}

TEST(HugeValidAnswers, SongFieldsTooLargeToHoldSayTheAnswerWasUnreadable) {
  std::string json = R"({"data":[{"title":"a"},{"title":[0)";
  for (std::size_t i = 0; i < kMaxCellValues; ++i) json += ",0";
  RawHttpPeer peer(gzip_reply(testing::gzip(json + "]}]}")));
  SearchingWindow window(peer);
  window.search();
  EXPECT_EQ(window.ws.message_boxes(), std::vector<Text>{gbk("没找到：搜索服务的回答无法读取")});
}

}  // namespace
}  // namespace lirova
