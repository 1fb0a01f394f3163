// The main window's handlers, driven through UiLogic by events of the fake
// window system; searches are answered from memory by the fake search client.
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "support/fake_downloads.h"
#include "support/fake_search_client.h"
#include "support/fake_window_system.h"
#include "support/hostile_answers.h"
#include "support/no_feedback_store.h"
#include "text/text.h"
#include "ui/control_tables.h"
#include "ui/ui_logic.h"

namespace lirova::ui {
namespace {

namespace mw = main_window;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kBlue{3, 155, 229};
// The unfocused grey follows the window's own constant, while the other three colours are spelled
// out and so pin exact values: changing one of those in the window makes tests here fail.
constexpr Rgb kGrey = kSearchTextUnfocused;

using lirova::testing::NoFeedbackStore;

using testing::FakeSearchClient;
using Form = FakeSearchClient::Form;
using Reply = FakeSearchClient::Reply;

// The lyrics odd-numbered songs carry; even-numbered ones have none.
std::string lyrics_of(int n) { return n % 2 == 1 ? "[00:01.00]Line of " + std::to_string(n) : ""; }

// A JSON answer with `count` songs numbered from `first`.
std::string songs(int first, int count) {
  // The JSON is plain concatenation with no escaping, so titles and lyrics must not contain quotes
  // or backslashes. A count of 0 skips the loop and gives a well-formed answer with an empty data
  // array.
  std::string json = R"({"code":200,"data":[)";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(first + i);
    if (i > 0) json += ",";
    // An even-numbered song has no lrc member at all, rather than an empty one. So songs(1, 2)
    // covers both kinds: song 1 carries "[00:01.00]Line of 1" and song 2 lacks the member.
    const std::string lrc = lyrics_of(first + i).empty() ? "" : R"(,"lrc":")" + lyrics_of(first + i) + R"(")";
    json += R"({"title":"Song )" + n + R"(","author":"Singer )" + n + R"(","url":"http://m.example/)" + n + R"(.mp3")" +
            lrc + "}";
  }
  return json + "]}";
}

// Holds one main window with everything behind it, already loaded when a test body begins. A test
// steers it by setting the answer function, typing and sending events through ws_, then reads
// results from the controls, from requests_ or from the logic's search state. Calling start()
// again gives a fresh window in the middle of a test.
class MainWindowTest : public ::testing::Test {
 protected:
  // The settings have to be filled in before start(), which hands them to the window system and to
  // the logic.
  MainWindowTest() {
    settings_.api_host = "music.example";
    settings_.group_join_url = "https://group.example/join";
    start();
  }

  // Runs after each test of the fixture, but looks only at the window system of the latest
  // start(); one replaced earlier in the test is gone by then.
  void TearDown() override { EXPECT_EQ(ws_->list_reports_out_of_step(), 0); }

  // Tears down from the top and builds from the bottom, because the logic refers to the client and
  // the window system, and the client to the window system. The sink is set before the window
  // loads, so that the first focus event already reaches the handlers. requests_ and answer_ are
  // left alone and carry over into the new window.
  void start() {
    logic_.reset();  // before the window system it renders its list in
    client_.reset();
    ws_ = std::make_unique<FakeWindowSystem>(settings_);
    client_ = std::make_unique<FakeSearchClient>(*ws_);
    // answer_ is looked up at each request, so set_answer() works before or after start(). The
    // form is recorded before the answer is made, so a search that is then refused or answered
    // with rubbish still counts as sent.
    client_->answer = [this](const Form& form) {
      requests_.push_back(form);
      return answer_(form);
    };
    logic_ = std::make_unique<UiLogic>(*ws_, settings_, store_, downloads_, client_.get());
    ws_->set_sink(logic_.get());
    ws_->load_window(WindowId::Main);
  }

  // Every page answers with three songs numbered on from the page.
  void answer_pages_of_three() {
    // Page p starts at song (p - 1) * 3 + 1: page 1 gives songs 1 to 3, page 2 gives 4 to 6. Song
    // numbers thus match row numbers as long as pages are appended in order.
    set_answer([](const Form& form) { return Reply{songs((std::stoi(form.at("page")) - 1) * 3 + 1, 3)}; });
  }
  void set_answer(std::function<Reply(const Form&)> answer) { answer_ = std::move(answer); }
  // Every search that went out, also before a start() afresh.
  const std::vector<Form>& requests() const { return requests_; }
  std::vector<std::string> pages_sent() {
    std::vector<std::string> pages;
    for (const Form& form : requests()) pages.push_back(form.at("page"));
    return pages;
  }

  // Controls hold GBK while the literals in this file are UTF-8, hence the conversion here and
  // around the expected Chinese texts below.
  void type(const std::string& utf8) { ws_->set_text(mw::search_box, gbk(utf8)); }
  Text status() const { return ws_->text(mw::status_line); }
  // Reads the logic's song list and not the rows of the control, since lyrics are not shown in a
  // column.
  std::vector<std::string> listed_lyrics() const {
    std::vector<std::string> lyrics;
    for (const Song& song : logic_->search_state().results.songs()) lyrics.push_back(song.lyrics);
    return lyrics;
  }
  // Columns count from 0: row number, title, singer, address. The index is not checked, so c must
  // stay within 0 to 3.
  std::vector<std::string> column(int c) const {
    std::vector<std::string> cells;
    for (const FakeRow& row : ws_->rows(mw::result_list)) cells.push_back(row[static_cast<std::size_t>(c)]);
    return cells;
  }

  Settings settings_;
  NoFeedbackStore store_;
  testing::FakeDownloads downloads_;
  std::vector<Form> requests_;
  // By default each page brings the same songs 1 to 3, so a load-more lists them twice. Tests that
  // look at the numbering across pages call answer_pages_of_three() first.
  std::function<Reply(const Form&)> answer_ = [](const Form&) { return Reply{songs(1, 3)}; };
  // These three are declared in the order they depend on each other. Members are destroyed in
  // reverse, so the logic goes first, while the client, the window system, the store and the
  // settings it was given still exist.
  std::unique_ptr<FakeWindowSystem> ws_;
  std::unique_ptr<FakeSearchClient> client_;
  std::unique_ptr<UiLogic> logic_;
};

TEST_F(MainWindowTest, StartsOnNetEaseWithItsTabMarkedAndTheSearchBoxFocused) {
  EXPECT_EQ(logic_->search_state().type_key, "netease");
  EXPECT_EQ(logic_->search_state().page, 1);
  EXPECT_FALSE(ws_->control(mw::load_more_button).visible);
  EXPECT_TRUE(ws_->has_focus(mw::search_box));
  // The first focus already shows the focused look.
  EXPECT_EQ(ws_->control(mw::search_frame).line_colour, kBlue);
  EXPECT_EQ(ws_->control(mw::search_box).text_colour, kBlack);
  // Goes through all six tabs instead of checking just the first, so a second tab left marked
  // would fail too.
  for (Control tab : {mw::netease_tab, mw::qq_tab, mw::kugou_tab, mw::kuwo_tab, mw::xiami_tab, mw::baidu_tab}) {
    const bool selected = tab == mw::netease_tab;
    EXPECT_EQ(ws_->control(tab).tab_style, selected ? kSelectedTabStyle : kPlainTabStyle) << tab.name;
    EXPECT_EQ(ws_->control(tab).tab_colour, selected ? kBlack : kWhite) << tab.name;
  }
  EXPECT_EQ(ws_->control(mw::result_list).height, kResultListHeight);
  EXPECT_EQ(ws_->text(mw::clock_line), "");
  EXPECT_TRUE(ws_->unknown_controls().empty());
}

TEST_F(MainWindowTest, QueryByButtonOrEnterFillsNumberedRows) {
  const std::function<void(FakeWindowSystem&)> triggers[] = {
      [](FakeWindowSystem& ws) { ws.click(mw::search_button); },
      [](FakeWindowSystem& ws) { ws.key(mw::search_box, kEnterKey); },
  };
  for (const auto& trigger : triggers) {
    start();
    // The trailing blank is deliberate: the keyword goes out untrimmed, which shows as the %20 at
    // the end of the expected input below.
    type("晴天 ");
    trigger(*ws_);
    EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(column(1), (std::vector<std::string>{"Song 1", "Song 2", "Song 3"}));
    EXPECT_EQ(column(2), (std::vector<std::string>{"Singer 1", "Singer 2", "Singer 3"}));
    EXPECT_EQ(column(3)[2], "http://m.example/3.mp3");
    EXPECT_EQ(ws_->control(mw::result_list).height, kFilledResultListHeight);
    EXPECT_TRUE(ws_->control(mw::load_more_button).visible);
    EXPECT_EQ(status(), gbk("查询成功3条数据"));
    EXPECT_TRUE(ws_->message_boxes().empty());
  }
  // requests_ outlives start(), so the list holds one search from the button and one from Enter,
  // and the two have to be identical.
  const std::vector<Form> sent = requests();
  ASSERT_EQ(sent.size(), 2u);
  for (const Form& form : sent) {
    // The box holds GBK, but the form carries percent-encoded UTF-8: three bytes for each of the
    // two characters, then the blank.
    EXPECT_EQ(form, (Form{{"input", "%E6%99%B4%E5%A4%A9%20"}, {"filter", "name"}, {"type", "netease"}, {"page", "1"}}));
  }
}

TEST_F(MainWindowTest, OtherKeysInTheSearchBoxDoNothing) {
  type("abc");
  // None of these is the Enter code: 10 is a line feed, 32 a space and 65 the letter A. Space
  // matters here because at window level it plays a song, while in the search box it must remain
  // ordinary typing.
  for (int key : {10, 32, 65, 0x01000004 /* a toolkit's Return code, not 13 */}) ws_->key(mw::search_box, key);
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(status(), "");
}

TEST_F(MainWindowTest, DownFromTheSearchBoxLandsOnARowAndSpacePlaysIt) {
  type("晴天");
  ws_->key(mw::search_box, kEnterKey);
  ASSERT_EQ(logic_->search_state().results.size(), 3u);
  ws_->key(mw::search_box, kDownKey);
  EXPECT_TRUE(ws_->has_focus(mw::result_list));
  EXPECT_EQ(ws_->result_list().selected_row(), 0) << "nothing selected: the first row";

  ws_->set_focus(mw::search_box);
  // Rows count from 0, so row 2 is song 3, the address expected from the player below.
  ws_->set_selection(mw::result_list, 2);
  ws_->key(mw::search_box, kDownKey);
  EXPECT_EQ(ws_->result_list().selected_row(), 2) << "the selected row stays";
  ws_->window_key(WindowId::Main, kSpaceKey);
  ASSERT_EQ(ws_->player().tracks.size(), 1u) << "nothing played yet: Space plays the selected row";
  EXPECT_EQ(ws_->player().tracks[0].url, "http://m.example/3.mp3");
  EXPECT_EQ(ws_->clipboard_text(), "") << "only a double-click or Enter copies the address";
  // The same key now pauses, because a track has been played: the first Space starts the selected
  // row and the next one toggles.
  ws_->window_key(WindowId::Main, kSpaceKey);
  EXPECT_EQ(ws_->player().pause_toggles, 1);
}

// The query and the load-more bring the window to page 2 with six rows, so that the refused query
// has something it could wrongly disturb.
TEST_F(MainWindowTest, EmptySearchBoxAsksForANameAndSendsNothing) {
  answer_pages_of_three();
  type("abc");
  ws_->click(mw::search_button);
  ws_->click(mw::load_more_button);
  // Takes the focus out of the search box first; otherwise the later check that it came back would
  // pass by itself.
  ws_->set_focus(mw::search_button);
  type("");

  ws_->click(mw::search_button);

  EXPECT_EQ(ws_->message_boxes(), std::vector<Text>{gbk("歌曲名称不能为空！")});
  EXPECT_TRUE(ws_->has_focus(mw::search_box));
  // The page returns to 1 even though nothing was sent, while the six rows of both pages stay
  // listed.
  EXPECT_EQ(logic_->search_state().page, 1);
  EXPECT_EQ(requests().size(), 2u);
  EXPECT_EQ(ws_->rows(mw::result_list).size(), 6u);  // list and status untouched
  EXPECT_EQ(status(), gbk("查询成功6条数据"));
}

TEST_F(MainWindowTest, LoadMoreAppendsTheNextPagesAndAQueryStartsAfresh) {
  answer_pages_of_three();
  type("abc");
  ws_->click(mw::search_button);
  ws_->click(mw::load_more_button);
  type("xyz");  // load-more sends what the box holds now
  ws_->click(mw::load_more_button);

  EXPECT_EQ(pages_sent(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(requests()[2].at("input"), "xyz");
  // The row numbers continue over three separate answers, so they come from the position in the
  // list and do not restart with each page.
  EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  EXPECT_EQ(column(1)[8], "Song 9");
  EXPECT_EQ(ws_->text(mw::load_more_button), gbk("加载更多"));
  EXPECT_EQ(status(), gbk("查询成功9条数据"));
  EXPECT_EQ(logic_->search_state().page, 3);

  // A query after page 3 asks for page 1 again and replaces the nine rows instead of appending to
  // them.
  ws_->click(mw::search_button);
  EXPECT_EQ(pages_sent().back(), "1");
  EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(status(), gbk("查询成功3条数据"));
}

TEST_F(MainWindowTest, EachRowKeepsItsLyricsUntilTheListIsEmptied) {
  answer_pages_of_three();
  type("abc");
  ws_->click(mw::search_button);
  ws_->click(mw::load_more_button);
  std::vector<std::string> expected;
  // Odd songs have a line and even ones an empty string, so lyrics shifted by one row would show
  // up as a mismatch.
  for (int n = 1; n <= 6; ++n) expected.push_back(lyrics_of(n));
  EXPECT_EQ(listed_lyrics(), expected);
  EXPECT_EQ(column(3)[4], "http://m.example/5.mp3") << "lyrics stay out of the columns";
  for (const Song& song : logic_->search_state().results.songs()) EXPECT_EQ(song.service, "netease");

  // The fresh query swaps the lyrics along with the rows: three entries remain, not the six from
  // before or nine.
  ws_->click(mw::search_button);
  EXPECT_EQ(listed_lyrics(), (std::vector<std::string>{lyrics_of(1), lyrics_of(2), lyrics_of(3)}));
  type("");  // with a keyword the tab would search again
  ws_->press(mw::kuwo_tab);
  EXPECT_TRUE(listed_lyrics().empty());
}

TEST_F(MainWindowTest, ServiceTabWithAnEmptySearchBoxSwitchesTheServiceAndKeepsThePage) {
  answer_pages_of_three();
  type("abc");
  ws_->click(mw::search_button);
  ws_->click(mw::load_more_button);
  ws_->click(mw::load_more_button);
  type("");
  // A copy of the log up to here, so that just the writes caused by the tab press are compared
  // below.
  const std::vector<std::string> log_before = ws_->control_log();

  ws_->press(mw::kuwo_tab);

  EXPECT_EQ(logic_->search_state().type_key, "kuwo");
  // The switch leaves the page at 3. That does no harm to the next search, because a query sets
  // the page to 1 itself, as the last check of this test shows.
  EXPECT_EQ(logic_->search_state().page, 3);
  EXPECT_TRUE(ws_->rows(mw::result_list).empty());
  EXPECT_FALSE(ws_->control(mw::load_more_button).visible);
  // The status line and the shortened list keep the state of the last search, although the rows
  // are gone.
  EXPECT_EQ(status(), gbk("查询成功9条数据"));
  EXPECT_EQ(ws_->control(mw::result_list).height, kFilledResultListHeight);
  EXPECT_EQ(requests().size(), 3u);
  for (Control tab : {mw::netease_tab, mw::qq_tab, mw::kugou_tab, mw::kuwo_tab, mw::xiami_tab, mw::baidu_tab}) {
    const bool pressed = tab == mw::kuwo_tab;
    EXPECT_EQ(ws_->control(tab).tab_style, pressed ? kSelectedTabStyle : kPlainTabStyle) << tab.name;
    EXPECT_EQ(ws_->control(tab).tab_colour, pressed ? kBlack : kWhite) << tab.name;
  }
  const std::vector<std::string> writes(ws_->control_log().begin() + static_cast<long>(log_before.size()),
                                        ws_->control_log().end());
  // The writes are compared in exact order: the pressed tab first, then the other tabs from left
  // to right, then the list is emptied and the load-more button hidden. Reordering or adding a
  // control write in the handler fails here even if the window ends up looking the same.
  const std::vector<std::string> expected = {
      "tab_style 酷我", "tab_colour 酷我", "tab_style 网易",         "tab_colour 网易",
      "tab_style QQ",   "tab_colour QQ",   "tab_style 酷狗",         "tab_colour 酷狗",
      "tab_style 虾米", "tab_colour 虾米", "tab_style 百度",         "tab_colour 百度",
      "tab_style 全部", "tab_colour 全部", "delete_all 超级列表框1", "visible 超级按钮2"};
  EXPECT_EQ(writes, expected);

  type("abc");
  ws_->click(mw::search_button);
  EXPECT_EQ(requests().back().at("type"), "kuwo");
  EXPECT_EQ(requests().back().at("page"), "1");
}

TEST_F(MainWindowTest, ServiceTabWithAKeywordSearchesTheNewServiceAtOnce) {
  // The first song number tells which service answered: 100 and 101 for the new service, 1 and 2
  // for any other.
  set_answer([](const Form& form) { return Reply{songs(form.at("type") == "kuwo" ? 100 : 1, 2)}; });
  type("abc");
  ws_->click(mw::search_button);
  ws_->click(mw::load_more_button);

  ws_->press(mw::kuwo_tab);
  // The window was on page 2 when the tab was pressed, yet the new service is asked for page 1.
  EXPECT_EQ(requests().back(), (Form{{"input", "abc"}, {"filter", "name"}, {"type", "kuwo"}, {"page", "1"}}));
  EXPECT_EQ(column(1), (std::vector<std::string>{"Song 100", "Song 101"}));
  EXPECT_TRUE(ws_->control(mw::load_more_button).visible);
  EXPECT_EQ(status(), gbk("查询成功2条数据"));

  // The selected tab again searches again.
  ws_->press(mw::kuwo_tab);
  // One query, one load-more and two tab presses make four requests.
  EXPECT_EQ(requests().size(), 4u);
  EXPECT_EQ(column(1), (std::vector<std::string>{"Song 100", "Song 101"}));
}

// Each row gives one answer and what the window must show for it. The HTTP status outweighs the
// body: a 503 with two valid songs still fails. An answer that parses but has no data member
// counts as a success with zero songs.
TEST_F(MainWindowTest, QueryAnswersTable) {
  const std::string utf8_song = R"({"data":[{"title":"晴天","author":"周杰伦","url":"http://m.example/q.mp3"}]})";
  const std::string unreadable = "没找到：搜索服务的回答无法读取";
  const struct {
    const char* name;
    Reply reply;
    // When set, the row's reply is ignored and a connect failure is answered in its place.
    bool refused;
    std::vector<std::string> titles;  // UTF-8, converted to GBK for the comparison
    std::string status;               // UTF-8; a failure's text is also the message box's
    bool failed;
  } cases[] = {
      {"refused connection", {}, true, {"old"}, "没找到：无法连接到搜索服务", true},
      {"malformed JSON", {R"({"data":[{"title":)"}, false, {"old"}, unreadable, true},
      {"JSON null", {"null"}, false, {"old"}, unreadable, true},
      {"HTTP error with HTML",
       {"<html>oops</html>", "", 500},
       false,
       {"old"},
       "没找到：搜索服务出错（HTTP 500）",
       true},
      {"HTTP error with JSON", {songs(1, 2), "", 503}, false, {"old"}, "没找到：搜索服务出错（HTTP 503）", true},
      {"gzip answer", {testing::gzip(songs(1, 2)), "gzip"}, false, {"Song 1", "Song 2"}, "查询成功2条数据", false},
      {"broken gzip", {"\x1f\x8b\x08 cut", "gzip"}, false, {"old"}, unreadable, true},
      {"raw UTF-8 answer", {utf8_song}, false, {"晴天"}, "查询成功1条数据", false},
      {"escaped answer", {R"({"data":[{"title":"\u6674\u5929"}]})"}, false, {"晴天"}, "查询成功1条数据", false},
      {"no data member", {R"({"code":404})"}, false, {}, "查询成功0条数据", false},
      {"empty data array", {R"({"data":[]})"}, false, {}, "查询成功0条数据", false},
  };
  for (const auto& c : cases) {
    set_answer([&c](const Form&) { return c.refused ? Reply{"", "", 0, HttpFailure::Connect} : c.reply; });
    start();
    // Plants a row before the search. It tells the two outcomes apart: a failed search leaves
    // "old" standing, while a successful one clears it, even when the answer holds no songs.
    ws_->add_row(logic_->search_state(), {"1", "old", "old", "old"});
    type("abc");

    ws_->click(mw::search_button);

    std::vector<std::string> expected_titles;
    for (const std::string& t : c.titles) expected_titles.push_back(gbk(t));
    EXPECT_EQ(column(1), expected_titles) << c.name;
    EXPECT_EQ(status(), gbk(c.status)) << c.name;
    // A failure shows the same text twice, on the status line and in exactly one message box; a
    // success opens no box.
    EXPECT_EQ(ws_->message_boxes(), c.failed ? std::vector<Text>{gbk(c.status)} : std::vector<Text>{}) << c.name;
    // Only an answer that parses shows the load-more button and shortens the list.
    EXPECT_EQ(ws_->control(mw::load_more_button).visible, !c.failed) << c.name;
    EXPECT_EQ(ws_->control(mw::result_list).height, c.failed ? kResultListHeight : kFilledResultListHeight) << c.name;
  }
}

TEST_F(MainWindowTest, FailedLoadMoreCanBeRetriedForTheSamePage) {
  // Breaks a single answer: the first request for page 2 after it is set resets it, so the retry
  // gets the real page.
  bool fail_next = false;
  set_answer([&](const Form& form) {
    if (form.at("page") == "2" && fail_next) {
      fail_next = false;
      return Reply{"{broken"};
    }
    return Reply{songs((std::stoi(form.at("page")) - 1) * 3 + 1, 3)};
  });
  type("abc");
  ws_->click(mw::search_button);
  fail_next = true;

  ws_->click(mw::load_more_button);
  // The failed load-more gives its page back. Were it still 2, the next click would ask for page 3
  // and songs 4 to 6 would be skipped.
  EXPECT_EQ(logic_->search_state().page, 1);
  EXPECT_EQ(ws_->text(mw::load_more_button), gbk("加载更多"));
  EXPECT_EQ(status(), gbk("没找到：搜索服务的回答无法读取"));
  EXPECT_EQ(ws_->message_boxes(), std::vector<Text>{gbk("没找到：搜索服务的回答无法读取")});
  EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2", "3"}));

  ws_->click(mw::load_more_button);
  EXPECT_EQ(pages_sent(), (std::vector<std::string>{"1", "2", "2"}));
  EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(column(1)[3], "Song 4");
  EXPECT_EQ(status(), gbk("查询成功6条数据"));
}

TEST_F(MainWindowTest, LoadMoreShowsItsWaitCaptionWhileTheRequestRuns) {
  type("abc");
  ws_->click(mw::search_button);
  // Filled from inside the answer function. Without held background work the request is over by
  // the time click() returns, so the waiting texts can be seen only while the request is being
  // answered.
  Text caption_during_request;
  Text status_during_request;
  set_answer([&](const Form&) {
    // The search runs after the handler has shown that it waits.
    caption_during_request = ws_->text(mw::load_more_button);
    status_during_request = status();
    return Reply{songs(4, 1)};
  });
  ws_->click(mw::load_more_button);
  EXPECT_EQ(caption_during_request, gbk("请稍等..."));
  EXPECT_EQ(status_during_request, gbk("加载中..."));
  // Three songs from the query plus the one from this answer: the status counts the whole list,
  // not the last page.
  EXPECT_EQ(status(), gbk("查询成功4条数据"));
}

// Load-more looks at the title of the first listed song before it sends anything. In the second
// case a later song does have a title, but the empty first one still stops it, with the message an
// empty search box gives.
TEST_F(MainWindowTest, LoadMoreStopsAtAnEmptyFirstTitle) {
  const struct {
    const char* name;
    std::string answer;
  } cases[] = {
      {"empty list", R"({"data":[]})"},
      {"first title empty", R"({"data":[{"title":"","author":"a","url":"u"},{"title":"t"}]})"},
      {"first element without title", R"({"data":[{"author":"a"}]})"},
  };
  for (const auto& c : cases) {
    set_answer([&c](const Form&) { return Reply{c.answer}; });
    start();
    type("abc");
    ws_->click(mw::search_button);
    // requests_ runs on over the cases, so the count is taken after this case's query and compared
    // with itself, not with a fixed number.
    const std::size_t sent = requests().size();
    const std::size_t rows = ws_->rows(mw::result_list).size();
    ws_->set_focus(mw::load_more_button);

    ws_->click(mw::load_more_button);

    EXPECT_EQ(ws_->message_boxes(), std::vector<Text>{gbk("歌曲名称不能为空！")}) << c.name;
    EXPECT_TRUE(ws_->has_focus(mw::search_box)) << c.name;
    // The page has moved on to 2 although nothing was sent, unlike after a failed answer, where it
    // goes back.
    EXPECT_EQ(logic_->search_state().page, 2) << c.name;
    EXPECT_EQ(requests().size(), sent) << c.name;
    EXPECT_EQ(ws_->rows(mw::result_list).size(), rows) << c.name;
  }
}

TEST_F(MainWindowTest, MissingMembersGiveEmptyCells) {
  // The two elements lack different members, and the second has a number as its url. Both still
  // get a row, and the 7 becomes the text "7".
  set_answer([](const Form&) { return Reply{R"({"data":[{"title":"t"},{"author":"a","url":7}]})"}; });
  type("abc");
  ws_->click(mw::search_button);
  ASSERT_EQ(ws_->rows(mw::result_list).size(), 2u);
  EXPECT_EQ(ws_->rows(mw::result_list)[0], (FakeRow{"1", "t", "", ""}));
  EXPECT_EQ(ws_->rows(mw::result_list)[1], (FakeRow{"2", "", "a", "7"}));
}

TEST_F(MainWindowTest, ClockLineNamesTheWeekday) {
  const struct {
    int weekday;
    // Weekdays run from 1 for Sunday to 7 for Saturday. The time text is the same in each round,
    // so the character can come only from the number.
    const char* character;
  } days[] = {{1, "日"}, {2, "一"}, {3, "二"}, {4, "三"}, {5, "四"}, {6, "五"}, {7, "六"}};
  for (const auto& day : days) {
    ws_->set_clock("2024-01-07 12:00:00", day.weekday);
    ws_->tick(mw::clock_timer);
    EXPECT_EQ(ws_->text(mw::clock_line), "2024-01-07 12:00:00" + gbk("  星期") + gbk(day.character)) << day.weekday;
  }
  const Text last = ws_->text(mw::clock_line);
  // Values just outside 1 to 7, and a negative one. The whole line stays as it was, so the new
  // time is not shown either.
  for (int weekday : {0, 8, -1}) {
    ws_->set_clock("2024-01-08 00:00:00", weekday);
    ws_->tick(mw::clock_timer);
    EXPECT_EQ(ws_->text(mw::clock_line), last) << weekday;
  }
}

TEST_F(MainWindowTest, SearchBoxLooksFocusedOnlyWhileItHasTheFocus) {
  // The window starts with the focus in the search box, so the test has to leave it before
  // entering it again.
  ws_->set_focus(mw::search_button);
  EXPECT_EQ(ws_->control(mw::search_box).text_colour, kGrey);
  EXPECT_EQ(ws_->control(mw::search_frame).line_colour, kGrey);
  ws_->set_focus(mw::search_box);
  EXPECT_EQ(ws_->control(mw::search_box).text_colour, kBlack);
  EXPECT_EQ(ws_->control(mw::search_frame).line_colour, kBlue);
}

TEST_F(MainWindowTest, TitleStripButtons) {
  // Taken before the click so that opening the browser can be shown to write to no control.
  const std::vector<std::string> controls_before = ws_->control_log();

  ws_->click(mw::join_group_button);
  EXPECT_EQ(ws_->browser_opens(), std::vector<Text>{"https://group.example/join"});
  EXPECT_EQ(ws_->control_log(), controls_before);  // nothing in the window changes

  ws_->click(mw::minimise_button);
  EXPECT_TRUE(ws_->window(WindowId::Main).minimised);
  EXPECT_TRUE(ws_->window_exists(WindowId::Main));

  ws_->click(mw::close_button);
  EXPECT_FALSE(ws_->window_exists(WindowId::Main));
  EXPECT_TRUE(ws_->event_loop_ended());
}

// Walks from the main window through the menu and the About window to the feedback window and
// back, so that at least one event of each reaches its handler.
TEST_F(MainWindowTest, EventsOfEveryWindowReachTheirHandlers) {
  type("abc");
  ws_->click(mw::search_button);
  ws_->set_selection(mw::result_list, 1);
  ws_->double_click(mw::result_list);
  EXPECT_EQ(ws_->clipboard_text(), "http://m.example/2.mp3");
  // The download takes the selected row, which is still row 1, that is song 2.
  ws_->click(mw::download_button);
  ASSERT_EQ(downloads_.batches().size(), 1u);
  EXPECT_EQ(downloads_.batches()[0].at(0).url, "http://m.example/2.mp3");

  ws_->click(mw::menu_button);
  ASSERT_TRUE(ws_->window_exists(WindowId::MenuPopup));
  ws_->click(menu_popup::about_button);
  EXPECT_FALSE(ws_->window_exists(WindowId::MenuPopup));
  ASSERT_TRUE(ws_->window_exists(WindowId::About));
  EXPECT_FALSE(ws_->window(WindowId::Main).visible);
  ws_->press(about_window::feedback_link);
  ASSERT_TRUE(ws_->window_exists(WindowId::Feedback));
  // The feedback window opens even though the connection failed; the user is told through a
  // message box.
  EXPECT_EQ(ws_->message_boxes().back(), gbk("数据库连接失败"));
  ws_->click(feedback_window::close_button);
  EXPECT_TRUE(ws_->window(WindowId::About).visible);

  // Closing the main window while the About window is open ends the run.
  ws_->click(mw::close_button);
  EXPECT_TRUE(ws_->event_loop_ended());
}

// The next tests hold background work, so that they can act while a request
// is in flight; finish_background() then lets the work run.

TEST_F(MainWindowTest, ANewQuerySupersedesTheOneInFlight) {
  set_answer([](const Form& form) { return Reply{songs(form.at("input") == "second" ? 20 : 1, 1)}; });
  ws_->hold_background(true);
  type("first");
  ws_->click(mw::search_button);
  // The waiting text is set by the click itself, before any of the held work has run.
  EXPECT_EQ(status(), gbk("加载中..."));
  type("second");
  ws_->click(mw::search_button);

  // Both held jobs are run, hence 2, although the cancelled one sends nothing.
  EXPECT_EQ(ws_->finish_background(), 2);
  // The first was cancelled before it went out; only the second fills the list.
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(requests()[0].at("input"), "second");
  EXPECT_EQ(column(1), std::vector<std::string>{"Song 20"});
  EXPECT_EQ(status(), gbk("查询成功1条数据"));
  EXPECT_TRUE(ws_->message_boxes().empty());
}

TEST_F(MainWindowTest, ATabSwitchDropsTheOldServicesAnswer) {
  set_answer([](const Form& form) { return Reply{songs(form.at("type") == "kuwo" ? 100 : 1, 1)}; });
  ws_->hold_background(true);

  // With a keyword: the new service is searched instead.
  type("abc");
  ws_->click(mw::search_button);
  ws_->press(mw::kuwo_tab);
  ws_->finish_background();
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(requests()[0].at("type"), "kuwo");
  EXPECT_EQ(column(1), std::vector<std::string>{"Song 100"});

  // Without one: nothing arrives, and the status line stops saying it is loading.
  ws_->click(mw::search_button);
  type("");
  ws_->press(mw::netease_tab);
  ws_->finish_background();
  EXPECT_EQ(requests().size(), 1u);
  EXPECT_TRUE(ws_->rows(mw::result_list).empty());
  // No search completed to give a new text, so the status line is cleared. After a finished search
  // a switch without a keyword leaves it alone instead.
  EXPECT_EQ(status(), "");
  EXPECT_TRUE(ws_->message_boxes().empty());
}

TEST_F(MainWindowTest, LoadMoreDoesNothingWhileARequestIsInFlight) {
  answer_pages_of_three();
  type("abc");
  ws_->click(mw::search_button);
  // Set after the first query, which has to finish so that there is a list to extend.
  ws_->hold_background(true);

  ws_->click(mw::load_more_button);
  ws_->click(mw::load_more_button);
  // The second click queues no job. The page moved to 2 with the first click, before any answer,
  // so a second job would have asked for page 3.
  EXPECT_EQ(ws_->held_background(), 1);
  EXPECT_EQ(logic_->search_state().page, 2);
  EXPECT_EQ(ws_->text(mw::load_more_button), gbk("请稍等..."));

  ws_->finish_background();
  EXPECT_EQ(pages_sent(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));

  // A query pressed meanwhile supersedes the load-more, which gives its page back.
  ws_->click(mw::load_more_button);
  ws_->click(mw::search_button);
  EXPECT_EQ(ws_->text(mw::load_more_button), gbk("加载更多"));
  ws_->finish_background();
  // The superseded load-more was for page 3, which is missing here: it was cancelled before it
  // could be sent, and the query asked for page 1.
  EXPECT_EQ(pages_sent(), (std::vector<std::string>{"1", "2", "1"}));
  EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(MainWindowTest, LoadMoresStopWhenTheListIsFull) {
  answer_pages_of_three();
  type("abc");
  ws_->click(mw::search_button);
  // Rows as many load-mores would leave them, two short of full.
  SongList& listed = logic_->search_state().results;
  const std::size_t first = listed.size();
  // With a limit of 100000, the 3 songs from the query and 99995 added ones make 99998 rows. The
  // next page brings songs 4 to 6, of which 4 and 5 fit.
  listed.append(std::vector<Song>(kMaxListedRows - 5, Song{"Song", "Singer", "http://m.example/x.mp3", "", "netease"}),
                kMaxListedRows);
  // Adding songs directly goes round the handler, so the list control must be told which rows are
  // new: those from row 3 on.
  ws_->result_list().show_appended(first, listed.size() - first);

  ws_->click(mw::load_more_button);
  EXPECT_EQ(ws_->rows(mw::result_list).size(), kMaxListedRows);
  EXPECT_EQ(column(1).back(), "Song 5");  // two of the page's three fitted
  EXPECT_EQ(status(), gbk("查询成功100000条数据（列表已满）"));
  EXPECT_FALSE(ws_->control(mw::load_more_button).visible);
  EXPECT_TRUE(ws_->message_boxes().empty());
  EXPECT_EQ(logic_->search_state().results.size(), kMaxListedRows);
}

TEST_F(MainWindowTest, ALoadMoreThatBringsNoMoreSongsSaysSoAndHidesTheButton) {
  // Page 1 has songs and every later page is empty. An empty first page is a different case: there
  // the status reports 0 songs and the button is shown.
  set_answer([](const Form& form) { return Reply{form.at("page") == "1" ? songs(1, 3) : R"({"data":[]})"}; });
  type("abc");
  ws_->click(mw::search_button);
  ws_->click(mw::load_more_button);
  EXPECT_EQ(status(), gbk("没有更多了"));
  EXPECT_FALSE(ws_->control(mw::load_more_button).visible);
  EXPECT_EQ(ws_->text(mw::load_more_button), gbk("加载更多"));
  EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(ws_->message_boxes().empty());
}

TEST_F(MainWindowTest, ClosingTheWindowCancelsTheRequestInFlight) {
  ws_->hold_background(true);
  type("abc");
  ws_->click(mw::search_button);
  ASSERT_TRUE(logic_->search_state().in_flight);
  // A share of its own in the flag, so that it can still be read once the window is closed,
  // whatever the search state does with its pointer.
  const std::shared_ptr<CancelFlag> flag = logic_->search_state().in_flight;

  ws_->click(mw::close_button);
  EXPECT_TRUE(ws_->event_loop_ended());
  EXPECT_TRUE(flag->cancelled());
  // The held job still runs after the window has closed; it must find itself cancelled, send
  // nothing and open no message box.
  ws_->finish_background();
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(ws_->message_boxes().empty());
}

TEST_F(MainWindowTest, AtTheEndOfTheListTheNextPageIsLoadedFirstAndEachRowBringsItsLyrics) {
  answer_pages_of_three();
  type("abc");
  ws_->click(mw::search_button);
  ws_->set_selection(mw::result_list, 2);
  ws_->double_click(mw::result_list);
  EXPECT_EQ(ws_->player().tracks.back().lyrics, lyrics_of(3));
  // The double-click has just copied an address. Overwriting it shows further down that songs
  // started by the player's own events leave the clipboard alone.
  ws_->clipboard().set_text("mine");

  // Song 3 is the last row, so its end first fetches page 2 and then plays song 4 from it, with no
  // click from the user.
  ws_->player_event(EventKind::PlayerEnded);
  EXPECT_EQ(pages_sent(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(ws_->player().tracks.back().url, "http://m.example/4.mp3");
  ws_->player_event(EventKind::PlayerNext);
  EXPECT_EQ(ws_->player().tracks.back().url, "http://m.example/5.mp3");
  EXPECT_EQ(ws_->player().tracks.back().lyrics, lyrics_of(5));
  EXPECT_EQ(ws_->clipboard_text(), "mine");
  EXPECT_TRUE(ws_->player().has_next) << "the load-more button promises more";

  set_answer([](const Form&) { return Reply{songs(1, 0)}; });  // no page after this
  ws_->player_event(EventKind::PlayerNext);
  // Song 6 is now the last row, so its end asks for page 3. That is the third request, and its
  // empty answer leaves the four tracks played so far: 3, 4, 5 and 6.
  ws_->player_event(EventKind::PlayerEnded);
  EXPECT_EQ(ws_->player().tracks.back().url, "http://m.example/6.mp3");
  EXPECT_EQ(pages_sent().size(), 3u);
  EXPECT_EQ(ws_->player().tracks.size(), 4u) << "an empty next page ends play";
  EXPECT_FALSE(ws_->player().has_next) << "and the list is known to end there";
}

TEST_F(MainWindowTest, ASongTheUserStartsWhileTheNextPageLoadsIsNotInterrupted) {
  answer_pages_of_three();
  type("abc");
  ws_->click(mw::search_button);
  ws_->set_selection(mw::result_list, 2);
  ws_->double_click(mw::result_list);
  ws_->hold_background(true);
  ws_->player_event(EventKind::PlayerEnded);
  // The end of song 3 has requested page 2, which is still waiting when the user picks song 1.
  ASSERT_EQ(ws_->held_background(), 1);
  ws_->set_selection(mw::result_list, 0);
  ws_->double_click(mw::result_list);

  ws_->finish_background();
  // The late page is still added to the list; only its automatic start of song 4 is dropped,
  // because another song was begun in the meantime.
  EXPECT_EQ(ws_->rows(mw::result_list).size(), 6u);
  EXPECT_EQ(ws_->player().tracks.back().url, "http://m.example/1.mp3");
  EXPECT_TRUE(ws_->player().has_next);
}

TEST_F(MainWindowTest, KeysTheWindowTakesItself) {
  answer_pages_of_three();
  type("abc");
  ws_->click(mw::search_button);
  ws_->set_selection(mw::result_list, 1);

  ws_->key(mw::result_list, kEnterKey);  // Enter on a row plays it as a double-click does
  ASSERT_EQ(ws_->player().tracks.size(), 1u);
  EXPECT_EQ(ws_->clipboard_text(), "http://m.example/2.mp3");
  ws_->key(mw::result_list, 'A');
  EXPECT_EQ(ws_->player().tracks.size(), 1u);

  ws_->window_key(WindowId::Main, kSpaceKey);
  EXPECT_EQ(ws_->player().pause_toggles, 1);

  // Moves the focus to the list so that the find key has to bring it back. Its text is then
  // selected as the last write, ready to be typed over.
  ws_->set_focus(mw::result_list);
  ws_->window_key(WindowId::Main, kFindKey);
  EXPECT_TRUE(ws_->has_focus(mw::search_box));
  EXPECT_EQ(ws_->control_log().back(), "select_all 编辑框1");

  ws_->window_key(WindowId::Main, kEscapeKey);
  EXPECT_TRUE(ws_->window_exists(WindowId::Main)) << "Escape never closes the main window";
  ws_->click(mw::menu_button);
  ws_->window_key(WindowId::MenuPopup, kEscapeKey);
  EXPECT_FALSE(ws_->window_exists(WindowId::MenuPopup));
  ws_->click(mw::menu_button);
  ws_->click(menu_popup::about_button);
  ASSERT_TRUE(ws_->window_exists(WindowId::About));
  ws_->window_key(WindowId::About, kEscapeKey);
  EXPECT_FALSE(ws_->window_exists(WindowId::About));
  EXPECT_TRUE(ws_->window(WindowId::Main).visible) << "closed the same way as by its close button";
}

TEST(ServiceTabs, EachTabStandsForItsServiceLeftToRight) {
  const Control tabs[] = {mw::netease_tab, mw::qq_tab, mw::kugou_tab, mw::kuwo_tab, mw::xiami_tab, mw::baidu_tab};
  // Has to stop the test on a mismatch, because the loop indexes the table by the number of tabs.
  ASSERT_EQ(service_table().size(), std::size(tabs));
  for (std::size_t i = 0; i < std::size(tabs); ++i) {
    const Service& service = service_table()[i];
    // Compares addresses, not contents: the lookup must return the table's own entry. Tab i must
    // belong to entry i, so reordering the table means reordering the tabs.
    EXPECT_EQ(service_of_tab(tabs[i].name), &service) << tabs[i].name;
    EXPECT_EQ(tab_of(service), tabs[i]) << tabs[i].name;
  }
  EXPECT_EQ(service_of_tab(mw::search_button.name), nullptr);
}

// Built without the fixture, because the remembered service has to be set before the window loads
// and the fixture's start() loads it at once.
TEST(MainWindowStart, TheRememberedServiceTabIsSelectedAtStart) {
  // Each row holds the remembered name, the service then searched and the one reported as chosen.
  // With an empty or unknown name the window falls back to the first service but reports no
  // choice, so the default is not mistaken for one the user made.
  for (const auto& [remembered, expected_key, chosen] :
       {std::tuple<Text, Text, Text>{"kuwo", "kuwo", "kuwo"}, {"", "netease", ""}, {"spotify", "netease", ""}}) {
    SCOPED_TRACE(remembered);
    Settings settings;
    FakeWindowSystem ws(settings);
    FakeSearchClient client(ws);
    NoFeedbackStore store;
    testing::FakeDownloads downloads;
    UiLogic logic(ws, settings, store, downloads, &client);
    ws.set_sink(&logic);
    logic.set_start_service(remembered);
    ws.load_window(WindowId::Main);
    EXPECT_EQ(logic.search_state().type_key, expected_key);
    EXPECT_EQ(logic.chosen_service(), chosen);
    EXPECT_EQ(ws.control(mw::kuwo_tab).tab_style, remembered == "kuwo" ? 2 : 0);
    EXPECT_TRUE(ws.has_focus(mw::search_box));
    // A press on a tab counts as a choice, whatever was remembered before.
    ws.press(mw::qq_tab);
    EXPECT_EQ(logic.chosen_service(), "qq");
  }
}

TEST(MainWindowStart, TheLastSearchIsMadeAgainAtStartAndANewOneReplacesIt) {
  for (const auto& [service, type] : {std::pair<Text, Text>{"kuwo", "kuwo"}, {"", "netease"}}) {
    SCOPED_TRACE(type);
    Settings settings;
    FakeWindowSystem ws(settings);
    FakeSearchClient client(ws);
    client.answer = [](const FakeSearchClient::Form&) { return FakeSearchClient::Reply{songs(1, 3)}; };
    NoFeedbackStore store;
    testing::FakeDownloads downloads;
    UiLogic logic(ws, settings, store, downloads, &client);
    ws.set_sink(&logic);
    logic.set_start_service(service);
    // Set before the window loads, like the service, and with a trailing blank that must survive
    // both in the box and in the request.
    logic.set_start_keyword(gbk("晴天 "));
    ws.load_window(WindowId::Main);
    ws.finish_background();
    EXPECT_EQ(ws.text(mw::search_box), gbk("晴天 "));
    // Loading makes exactly one search. It must already use the remembered service, not search the
    // default one first.
    ASSERT_EQ(client.requests().size(), 1u);
    EXPECT_EQ(client.requests()[0],
              (FakeSearchClient::Form{
                  {"input", "%E6%99%B4%E5%A4%A9%20"}, {"filter", "name"}, {"type", type}, {"page", "1"}}));
    EXPECT_EQ(logic.search_state().results.size(), 3u) << "the first page is back";
    EXPECT_EQ(logic.last_keyword(), gbk("晴天 "));

    // Plain ASCII has the same bytes in GBK, so no conversion is needed here.
    ws.set_text(mw::search_box, "abc");
    ws.click(mw::search_button);
    EXPECT_EQ(logic.last_keyword(), "abc");
  }
}

}  // namespace
}  // namespace lirova::ui
