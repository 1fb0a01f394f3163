// The main window's searches through the application's own search client:
// real requests to peers on 127.0.0.1, and a missing HTTP module.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fake_downloads.h"
#include "support/fake_window_system.h"
#include "support/local_http_servers.h"
#include "support/module_folder.h"
#include "support/no_feedback_store.h"
#include "support/test_files.h"
#include "text/text.h"
#include "ui/controls.h"
#include "ui/ui_logic.h"

namespace lirova::ui {
namespace {

namespace mw = main_window;

// The main window with its logic and the search client the application runs.
struct SearchingMainWindow {
  // The settings are filled before the window system and the logic are built from them. No search
  // client is passed, so the logic uses its own. The row "old" is there to show whether a failed
  // search leaves the list alone.
  explicit SearchingMainWindow(const std::string& api_url) {
    settings.api_url = api_url;
    settings.api_host = "music.example";
    ws = std::make_unique<FakeWindowSystem>(settings);
    logic = std::make_unique<UiLogic>(*ws, settings, store, downloads);
    ws->set_sink(logic.get());
    ws->load_window(WindowId::Main);
    ws->add_row(logic->search_state(), {"1", "old", "old", "old"});
    ws->set_text(mw::search_box, "abc");
  }
  std::vector<Text> titles() const {
    std::vector<Text> listed;
    for (const FakeRow& row : ws->rows(mw::result_list)) listed.push_back(row[1]);
    return listed;
  }

  // The logic is declared last and destroyed first, as it was given references to the members
  // above it.
  Settings settings;
  testing::NoFeedbackStore store;
  testing::FakeDownloads downloads;
  std::unique_ptr<FakeWindowSystem> ws;
  std::unique_ptr<UiLogic> logic;
};

TEST(MainWindowSearchOverHttp, AnAggregatorThatNeverAnswersRunsOutOfTime) {
  testing::RawHttpPeer stalled([](const std::string&) { return testing::RawReply{"", true}; });
  SearchingMainWindow window(stalled.url(""));
  // Shortens the wait to one second, so the test does not sit through the usual limit.
  window.logic->search_state().time_limit_s = 1;

  window.ws->click(mw::search_button);

  EXPECT_EQ(window.ws->message_boxes(), std::vector<Text>{gbk("没找到：搜索服务没有回应")});
  // The reason appears both in the message box and in the status line, and the old row is still
  // listed.
  EXPECT_EQ(window.ws->text(mw::status_line), gbk("没找到：搜索服务没有回应"));
  EXPECT_EQ(window.titles(), std::vector<Text>{"old"});
}

TEST(MainWindowSearchOverHttp, ARefusedConnectionIsSaidAndKeepsTheList) {
  // Nothing listens on this port, so the connection is refused instead of running out of time, and
  // the message differs from the one for a silent server.
  SearchingMainWindow window("http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()));
  window.ws->click(mw::search_button);
  EXPECT_EQ(window.ws->message_boxes(), std::vector<Text>{gbk("没找到：无法连接到搜索服务")});
  EXPECT_EQ(window.titles(), std::vector<Text>{"old"});
}

TEST(MainWindowSearchOverHttp, AMissingCurlModuleIsNamedInTheFailure) {
  testing::TempDir empty;
  // Points the module lookup at an empty folder before the window is built and the search starts.
  testing::ModuleFolder pointed(empty.string());
  SearchingMainWindow window("http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()));

  window.ws->click(mw::search_button);

  const Text shown = window.ws->text(mw::status_line);
  // Only the beginning, with the module's name and path, and the closing bracket are compared; the
  // loader's own wording in between is left open.
  EXPECT_TRUE(shown.starts_with(gbk("没找到：缺少模块 lirova_curl（") + empty.string() + "/lirova_curl.so"))
      << gbk_to_utf8(shown);
  EXPECT_TRUE(shown.ends_with(gbk("）"))) << gbk_to_utf8(shown);
  EXPECT_EQ(window.ws->message_boxes(), std::vector<Text>{shown});
}

}  // namespace
}  // namespace lirova::ui
