// Searching every service at once through the window logic: six requests in
// flight together, answered from memory in any order.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "music/all_services_search.h"
#include "support/fake_downloads.h"
#include "support/fake_search_client.h"
#include "support/fake_window_system.h"
#include "support/no_feedback_store.h"
#include "ui/control_tables.h"
#include "ui/main_window.h"
#include "ui/ui_logic.h"

namespace lirova::ui {
namespace {

namespace mw = main_window;
using testing::FakeSearchClient;
using Form = FakeSearchClient::Form;
using Reply = FakeSearchClient::Reply;

// A page of songs as an aggregator lists them: "title/singer" each.
std::string page_of(const std::vector<std::string>& songs, const std::string& service) {
  // Joins the text as it is, so a title or singer must hold no quote or backslash. "a/x" first on
  // netease's page becomes title a, author x and a url ending in netease/0.mp3, which later tells
  // whose url a row kept.
  std::string json = R"({"code":200,"data":[)";
  for (std::size_t i = 0; i < songs.size(); ++i) {
    const auto slash = songs[i].find('/');
    if (i > 0) json += ",";
    json += R"({"title":")" + songs[i].substr(0, slash) + R"(","author":")" + songs[i].substr(slash + 1) +
            R"(","url":"http://)" + service + "/" + std::to_string(i) + R"(.mp3"})";
  }
  return json + "]}";
}

// Runs the real UiLogic against a fake window, search client and downloads. Members are destroyed
// from the last up, so logic_ goes before the client and window it was given.
class AllServicesTest : public ::testing::Test {
 protected:
  AllServicesTest() {
    ws_ = std::make_unique<FakeWindowSystem>(settings_);
    client_ = std::make_unique<FakeSearchClient>(*ws_);
    // Runs when a request is answered, not when it is queued, so asked_ stays empty while
    // background work is held. It reads catalogue_ on each call, so a test may change the services
    // between queries.
    client_->answer = [this](const Form& form) {
      asked_.push_back(form.at("type") + ":" + form.at("page"));
      const auto it = catalogue_.find(form.at("type"));
      if (it == catalogue_.end()) return Reply{"", "", 0, HttpFailure::Connect};
      const std::size_t page = std::stoul(form.at("page"));
      // Pages count from 1. One past the last gets a good reply with no songs, unlike the connect
      // failure above, and that is how a service runs out.
      return Reply{page <= it->second.size() ? page_of(it->second[page - 1], form.at("type")) : R"({"data":[]})"};
    };
    logic_ = std::make_unique<UiLogic>(*ws_, settings_, store_, downloads_, client_.get());
    // The sink goes in before the window is loaded, since loading sends a Created event that the
    // logic would otherwise miss.
    ws_->set_sink(logic_.get());
    ws_->load_window(WindowId::Main);
  }
  void TearDown() override { EXPECT_EQ(ws_->list_reports_out_of_step(), 0); }

  void query(const std::string& keyword) {
    ws_->set_text(mw::search_box, gbk(keyword));
    ws_->click(mw::search_button);
  }
  // Each row as "service:title".
  std::vector<std::string> listed() const {
    std::vector<std::string> rows;
    for (const Song& song : logic_->search_state().results.songs()) rows.push_back(song.service + ":" + song.title);
    return rows;
  }
  std::vector<std::string> shown_titles() const {
    std::vector<std::string> titles;
    for (const FakeRow& row : ws_->rows(mw::result_list)) titles.push_back(row[1]);
    return titles;
  }
  Text status() const { return ws_->text(mw::status_line); }

  Settings settings_;
  lirova::testing::NoFeedbackStore store_;
  lirova::testing::FakeDownloads downloads_;
  // Pages of "title/singer" by service; a service not in it cannot be reached.
  std::map<std::string, std::vector<std::vector<std::string>>> catalogue_ = {
      {"netease", {{"a/x", "b/x"}}},
      {"qq", {{"c/y", "A (Live)/x", "d/y"}}},
      {"kugou", {{"e/z"}}},
      {"kuwo", {{"f/z", "ｂ/X"}}},
      {"xiami", {{}}},
      {"baidu", {{"g/z"}}},
  };
  std::vector<std::string> asked_;
  std::unique_ptr<FakeWindowSystem> ws_;
  std::unique_ptr<FakeSearchClient> client_;
  std::unique_ptr<UiLogic> logic_;
};

TEST_F(AllServicesTest, TheChoiceSitsBesideTheTabsAndIsRememberedLikeThem) {
  EXPECT_EQ(service_of_tab(mw::all_services_tab.name), &all_services_choice());
  EXPECT_EQ(tab_of(all_services_choice()), mw::all_services_tab);
  EXPECT_EQ(ws_->text(mw::all_services_tab), gbk("全  部"));
  ws_->press(mw::all_services_tab);
  EXPECT_EQ(logic_->chosen_service(), kAllServicesKey);
  EXPECT_EQ(ws_->control(mw::all_services_tab).tab_style, kSelectedTabStyle);
  EXPECT_EQ(ws_->control(mw::netease_tab).tab_style, kPlainTabStyle);
  ws_->press(mw::qq_tab);
  EXPECT_EQ(ws_->control(mw::all_services_tab).tab_style, kPlainTabStyle);
}

TEST_F(AllServicesTest, AnswersFillTheListAsTheyComeInRankOrderWithDuplicatesFolded) {
  ws_->press(mw::all_services_tab);
  ws_->hold_background(true);
  query("abc");
  ASSERT_EQ(ws_->held_background(), 6) << "all six asked at once";
  EXPECT_TRUE(asked_.empty());

  // Baidu answers first, netease last.
  ws_->finish_background_at(5);
  EXPECT_EQ(listed(), (std::vector<std::string>{"baidu:g"}));
  EXPECT_EQ(status(), gbk("加载中... 已有 1 条数据"));
  ws_->finish_background_at(1);  // qq
  // Rows are ordered by place on the service's own page, then by the services' order: the firsts c
  // and g, then qq's second and third.
  const std::vector<std::string> after_qq = {"qq:c", "baidu:g", "qq:A (Live)", "qq:d"};
  EXPECT_EQ(listed(), after_qq);
  EXPECT_EQ(shown_titles(), (std::vector<std::string>{"c", "g", "A (Live)", "d"}));
  // The index counts what is still held: with baidu and qq gone, netease, kugou, kuwo and xiami
  // remain, so 2 is kuwo.
  ws_->finish_background_at(2);  // kuwo
  ws_->finish_background();      // netease, kugou, xiami
  // netease's two songs are listed already, by qq and by kuwo: they fold into
  // those rows, which keep their places.
  EXPECT_EQ(listed(), (std::vector<std::string>{"qq:c", "kugou:e", "kuwo:f", "baidu:g", "qq:A (Live)",
                                                "kuwo:" + gbk("ｂ"), "qq:d"}));
  // Nine songs came in and two folded, leaving seven. Netease's a by x matched qq's A (Live) by x,
  // and its b matched kuwo's full-width ｂ by X, so case, width and the bracketed note do not keep
  // songs apart. The folded song lives on as an alternative with its own url.
  const SongList& results = logic_->search_state().results;
  EXPECT_EQ(results.at(4)->url, "http://qq/1.mp3");
  EXPECT_EQ(results.at(4)->alternatives, (std::vector<SongSource>{{"netease", "http://netease/0.mp3", ""}}));
  EXPECT_EQ(results.at(5)->alternatives, (std::vector<SongSource>{{"netease", "http://netease/1.mp3", ""}}));
  EXPECT_EQ(status(), gbk("查询成功 7 条数据"));
  EXPECT_TRUE(ws_->control(mw::load_more_button).visible);
}

TEST_F(AllServicesTest, WhoeverAnswersFirstKeepsTheRowAndTheRanksDecideTheRest) {
  ws_->press(mw::all_services_tab);
  query("abc");  // answered in the order asked
  // Netease is now first, so its a and b own the rows, and qq's A (Live) and kuwo's ｂ become their
  // alternatives. Netease's b sits at index 5, after the five first places.
  EXPECT_EQ(listed(),
            (std::vector<std::string>{"netease:a", "qq:c", "kugou:e", "kuwo:f", "baidu:g", "netease:b", "qq:d"}));
  EXPECT_EQ(logic_->search_state().results.at(0)->alternatives.size(), 1u);
  EXPECT_EQ(logic_->search_state().results.at(5)->alternatives.size(), 1u);
}

TEST_F(AllServicesTest, FailingServicesAreNamedWithTheirCausesAndTheRestIsListed) {
  catalogue_.erase("kuwo");
  catalogue_.erase("baidu");
  // The old answer is copied into inner before the member is replaced, so the wrapper does not
  // call itself. It still reads catalogue_, so the later clear() takes effect.
  client_->answer = [inner = client_->answer](const Form& form) {
    if (form.at("type") == "xiami") return Reply{"", "", 503};
    return inner(form);
  };
  ws_->press(mw::all_services_tab);
  query("abc");
  // Netease, qq and kugou give six songs and one folds, hence five. Services with the same cause
  // share one entry.
  EXPECT_EQ(status(), gbk("查询成功 5 条数据（酷我、百度：无法连接到搜索服务，虾米：搜索服务出错（HTTP 503））"));
  EXPECT_TRUE(ws_->message_boxes().empty());

  // Only when every service fails is it a failure; the list stays.
  catalogue_.clear();
  query("def");
  EXPECT_EQ(listed().size(), 5u);
  ASSERT_EQ(ws_->message_boxes().size(), 1u);
  EXPECT_EQ(status(), ws_->message_boxes()[0]);
  EXPECT_EQ(status().substr(0, gbk("没找到：网易、QQ").size()), gbk("没找到：网易、QQ"));
}

TEST_F(AllServicesTest, ANewQueryATabSwitchOrClosingCancelsAllSix) {
  ws_->press(mw::all_services_tab);
  ws_->hold_background(true);
  query("first");
  ws_->finish_background_at(0);  // one answered before the rest were dropped
  query("second");
  // Cancelled work stays queued until it is run: five left from the first query plus six new.
  // Running it sends nothing for the five, so asked_ grows only by six.
  EXPECT_EQ(ws_->held_background(), 5 + 6);
  ws_->finish_background();
  // The five of the first query were cancelled before they went out.
  EXPECT_EQ(asked_.size(), 1u + 6u);
  EXPECT_EQ(status(), gbk("查询成功 7 条数据"));

  query("third");
  ws_->press(mw::qq_tab);  // searches qq alone at once
  ws_->finish_background();
  EXPECT_EQ(listed(), (std::vector<std::string>{"qq:c", "qq:A (Live)", "qq:d"}));
  EXPECT_EQ(asked_.back(), "qq:1");
  EXPECT_EQ(asked_.size(), 7u + 1u);

  ws_->press(mw::all_services_tab);
  ws_->click(mw::close_button);
  ws_->finish_background();
  EXPECT_EQ(asked_.size(), 8u);
}

TEST_F(AllServicesTest, LoadMoreAsksOnlyServicesThatStillHavePages) {
  catalogue_["qq"].push_back({"q2/y"});
  catalogue_["kugou"].push_back({"k2/z", "k3/z"});
  catalogue_.erase("baidu");  // failed: asked again
  ws_->press(mw::all_services_tab);
  query("abc");
  asked_.clear();
  ws_->click(mw::load_more_button);
  // xiami listed nothing on its first page.
  EXPECT_EQ(asked_, (std::vector<std::string>{"netease:2", "qq:2", "kugou:2", "kuwo:2", "baidu:1"}));
  const std::vector<std::string> rows = listed();
  // New pages go below the rows already listed, ranked among themselves: q2 and k2 are firsts, k3
  // a second.
  EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end()),
            (std::vector<std::string>{"qq:q2", "kugou:k2", "kugou:k3"}));
  EXPECT_EQ(ws_->text(mw::load_more_button), gbk("加载更多"));
  asked_.clear();
  ws_->click(mw::load_more_button);
  EXPECT_EQ(asked_, (std::vector<std::string>{"qq:3", "kugou:3", "baidu:1"}));
  // Baidu now answers with an empty page. With qq and kugou already run out at page 3, no service
  // has more, so the button goes.
  catalogue_["baidu"] = {{}};
  ws_->click(mw::load_more_button);
  EXPECT_EQ(status(), gbk("没有更多了"));
  EXPECT_FALSE(ws_->control(mw::load_more_button).visible);
}

}  // namespace
}  // namespace lirova::ui
