/*
 * Tests looking for a wanted song on the other music services when some have already been tried.
 * The search client holds every request, so a test decides which service answers, in what order,
 * and whether it fails. The fixture counts the callbacks and keeps the last song delivered, which
 * shows that each find settles at most once. A separate cancel flag stands for the result list's
 * own search, which must stay untouched.
 */
#include "music/song_elsewhere.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lirova {
namespace {

// Keeps every search until the test answers it.
struct HeldSearches : SearchClient {
  struct Held {
    SearchQuery query;
    std::shared_ptr<CancelFlag> cancel;
    std::function<void(SearchResult)> done;
  };
  void search(const SearchQuery& query, std::shared_ptr<CancelFlag> cancel,
              std::function<void(SearchResult)> done) override {
    held.push_back({query, std::move(cancel), std::move(done)});
  }
  // Finds the first request for a service; requests are never removed, so one service can be
  // answered repeatedly. An unasked service throws, failing the test with its name. The reference
  // lasts only until another search is stored.
  Held& of(const Text& service) {
    for (Held& h : held)
      if (h.query.type_key == service) return h;
    throw std::logic_error("not asked: " + service);
  }
  void answer(const Text& service, std::vector<Song> rows) {
    SearchResult result;
    result.rows = std::move(rows);
    of(service).done(std::move(result));
  }
  void fail(const Text& service) {
    SearchResult result;
    result.failure = SearchFailure::NoAnswer;
    of(service).done(std::move(result));
  }
  std::vector<Held> held;
};

Song listed(const std::string& title, const std::string& singer, const std::string& url) {
  return Song{gbk(title), gbk(singer), url, "", ""};
}

class SongElsewhereTest : public ::testing::Test {
 protected:
  // Pretends the result list has a search under way, so a test can see whether looking elsewhere
  // cancels or replaces it.
  SongElsewhereTest() {
    state.client = &client;
    state.in_flight = list_search;
  }
  void find(const std::vector<Text>& tried) {
    elsewhere.find(wanted, tried, [this](std::optional<Song> song) {
      ++answers;
      found = std::move(song);
    });
  }

  HeldSearches client;
  SearchState state;
  std::shared_ptr<CancelFlag> list_search = std::make_shared<CancelFlag>();
  SongElsewhere elsewhere{state};
  Song wanted = listed("海边漫游 (Live)", "陈一舟", "http://netease.example/1.mp3");
  int answers = 0;
  std::optional<Song> found;
};

TEST_F(SongElsewhereTest, SearchesTheTitleOnTheServicesNotTriedAndTakesTheFirstSameSong) {
  find({"netease", "kugou"});
  // Six services less the two tried leaves qq, kuwo, xiami and baidu.
  ASSERT_EQ(client.held.size(), 4u);
  for (const auto& h : client.held) {
    EXPECT_EQ(h.query.keyword, wanted.title);
    EXPECT_EQ(h.query.page, 1);
    EXPECT_NE(h.query.type_key, "netease");
    EXPECT_NE(h.query.type_key, "kugou");
  }
  client.answer("baidu", {listed("海边漫游", "别人", "http://baidu.example/x.mp3")});  // another singer
  // The second row differs from the wanted song in full-width letters and brackets, letter case
  // and blanks around the singer, and must still match.
  client.answer("kuwo", {listed("海边漫游", "陈一舟", "file:///etc/passwd"),           // not a web address
                         listed("海边漫游（ＬＩＶＥ）", " 陈一舟 ", "http://kuwo.example/2.mp3")});
  ASSERT_EQ(answers, 1);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->url, "http://kuwo.example/2.mp3");
  // The rows built by listed carry no service name, so it has to be filled in from the service
  // that was asked.
  EXPECT_EQ(found->service, "kuwo");
  EXPECT_TRUE(client.of("qq").cancel->cancelled()) << "the slower services are not waited for";
  // A cancelled search may still deliver; its late answer must not call back a second time.
  client.answer("qq", {listed("海边漫游", "陈一舟", "http://qq.example/3.mp3")});
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(list_search->cancelled());
  EXPECT_EQ(state.in_flight, list_search) << "the result list's search is left alone";
}

TEST_F(SongElsewhereTest, NothingOnceEveryServiceAnsweredOrFailedWithoutTheSong) {
  find({"netease"});
  for (const char* service : {"qq", "kugou", "kuwo", "xiami"}) {
    client.answer(service, {listed("别的歌", "陈一舟", "http://x.example/1.mp3")});
    EXPECT_EQ(answers, 0);
  }
  // A failure counts as an answer without the song. As the last of the five services asked, it
  // settles the find, which would otherwise wait forever.
  client.fail("baidu");
  ASSERT_EQ(answers, 1);
  EXPECT_FALSE(found);
}

TEST_F(SongElsewhereTest, NothingLeftToAskAnswersAtOnceAndCancelDropsTheAnswer) {
  // With every service tried, the callback comes before find returns.
  find({"netease", "qq", "kugou", "kuwo", "xiami", "baidu"});
  EXPECT_TRUE(client.held.empty());
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(found);

  find({"netease"});
  elsewhere.cancel();
  // The count stays at 1 from the first find, since cancel silences the second even when a service
  // answers afterwards.
  client.answer("qq", {listed("海边漫游", "陈一舟", "http://qq.example/3.mp3")});
  EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace lirova
