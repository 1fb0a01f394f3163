// The settings window against the in-memory window system, opened from the
// menu as the application opens it, saving into a file in a throwaway folder.
#include "ui/settings_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_downloads.h"
#include "support/fake_window_system.h"
#include "support/no_feedback_store.h"
#include "support/test_files.h"
#include "ui/control_tables.h"
#include "ui/controls.h"
#include "ui/ui_logic.h"

namespace lirova::ui {
namespace {

namespace sw = settings_window;
namespace mw = main_window;

// What the file holds when a test begins. The remark and the unknown key are there to be kept: a
// save that wrote the file afresh from the known settings would lose them.
constexpr const char* kFile =
    "; my settings\n"
    "[lirova]\n"
    "api_url = http://old.example\n"
    "db_password = secret\n"
    "mystery_key = kept\n";

// Opens the settings window through the popup menu over a fake window system, edits its boxes,
// saves, and compares the file on disk, the settings handed back and the message line. A test
// first adjusts settings_, the file or answer_, then calls start(), then open_from_menu(). The
// hooks write back into the fixture, so settings_, folder_, prompts_ and changes_ show what the
// window did. logic_ is declared after the objects it is built from, and path_ after dir_.
class SettingsWindowTest : public ::testing::Test {
 protected:
  SettingsWindowTest() {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // anything reads it. Nothing in the fixture loads the file into settings_, so the two are
    // filled by hand with the same values; a test that adds a key to one should add it to the
    // other.
    std::ofstream(path_) << kFile;
    settings_.api_url = "http://old.example";
    settings_.db_password = "secret";
    ws_.set_sink(&logic_);
  }

  // What the application does before the main window is made.
  void start(std::map<std::string, std::string> environment = {}) {
    // The environment comes in as a map, so the tests do not depend on the variables of the
    // machine they run on.
    logic_.set_settings_file(path_.string(), std::move(environment));
    SettingsWindowHooks hooks;
    hooks.download_folder = [this] { return folder_; };
    // Answers at once with answer_, which is empty unless a test sets it, and records the folder
    // the prompt was to start in.
    hooks.choose_folder = [this](const std::string& start, std::function<void(std::optional<std::string>)> chosen) {
      prompts_.push_back(start);
      chosen(answer_);
    };
    hooks.set_download_folder = [this](const std::string& folder) { folder_ = folder; };
    // Called with the whole new settings after a save; the counter tells a save that changed
    // something from one that did not.
    hooks.settings_changed = [this](const Settings& settings) {
      settings_ = settings;
      ++changes_;
    };
    logic_.set_settings_window_hooks(std::move(hooks));
    ws_.load_window(WindowId::Main);
  }

  void open_from_menu() {
    ws_.click(mw::menu_button);
    ws_.click(menu_popup::settings_button);
    ASSERT_TRUE(ws_.window_exists(WindowId::Settings));
  }

  std::string file() const { return testing::read_file(path_); }
  // The window's text is GBK, while the expected strings in this file are UTF-8, so it is
  // converted before any search in it.
  std::string message() const { return gbk_to_utf8(ws_.text(sw::message_line)); }

  testing::TempDir dir_{"lirova-settings-window"};
  std::filesystem::path path_ = dir_ / "settings.ini";
  FakeWindowSystem ws_;
  Settings settings_;
  testing::NoFeedbackStore store_;
  testing::FakeDownloads downloads_;
  UiLogic logic_{ws_, settings_, store_, downloads_};
  std::string folder_ = "/music/last";
  std::optional<std::string> answer_;
  std::vector<std::string> prompts_;
  int changes_ = 0;
};

TEST_F(SettingsWindowTest, ShowsTheSettingsTheProgramRunsWith) {
  // Set before start(), so that the window opens on these values.
  settings_.proxy = "http://127.0.0.1:8888";
  settings_.interface_size = 150;
  settings_.notifications = "off";
  settings_.theme = "dark";
  settings_.download_concurrency = 4;
  start();
  open_from_menu();
  EXPECT_FALSE(ws_.window_exists(WindowId::MenuPopup));
  EXPECT_TRUE(ws_.window(WindowId::Main).visible) << "the main window stays where it is";
  EXPECT_EQ(ws_.text(sw::api_url_box), "http://old.example");
  EXPECT_EQ(ws_.text(sw::proxy_box), "http://127.0.0.1:8888");
  EXPECT_EQ(ws_.text(sw::name_template_box), "{singer} - {title}");
  EXPECT_EQ(ws_.text(sw::folder_box), "/music/last");
  EXPECT_EQ(ws_.value(sw::concurrency_box), 4);
  // The choice boxes hold an index, not the setting itself: "dark" is 2 here and an interface size
  // of 150 is also 2, while "off" is 0. The saving test below uses theme 1 for "light" and size 3
  // for 200.
  EXPECT_EQ(ws_.value(sw::theme_box), 2);
  EXPECT_EQ(ws_.value(sw::interface_size_box), 2);
  EXPECT_EQ(ws_.value(sw::notifications_box), 0);
  EXPECT_TRUE(ws_.has_focus(sw::api_url_box));
  EXPECT_FALSE(ws_.control(sw::api_url_box).read_only);
  EXPECT_TRUE(ws_.control(sw::folder_box).read_only) << "chosen in the prompt, not typed";
  EXPECT_TRUE(ws_.control(sw::interface_size_note).visible) << "says it needs a restart";
}

TEST_F(SettingsWindowTest, ABadValueIsSaidInTheReadersWordsAndNothingIsSaved) {
  start();
  open_from_menu();
  struct Case {
    Control box;
    const char* value;
    const char* said;
  };
  const Case cases[] = {
      {sw::api_url_box, "ftp://x", "api_url \"ftp://x\" is not an http:// or https:// URL"},
      {sw::proxy_box, "127.0.0.1:8888", "proxy \"127.0.0.1:8888\" is not an http://, https:// or socks5:// URL"},
      {sw::name_template_box, "{singer}", "download_name_template \"{singer}\" does not name {title}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Put back at the end of the round, so that the next case has one bad field and its message
    // can come from no other.
    const Text before = ws_.text(c.box);
    // In the proxy case the next line overwrites this, so the good change stands beside the bad
    // one in the other two cases.
    ws_.set_text(sw::proxy_box, gbk("http://127.0.0.1:1"));  // a good change beside the bad one
    ws_.set_text(c.box, c.value);
    ws_.click(sw::save_button);
    EXPECT_NE(message().find("未保存"), std::string::npos) << message();
    EXPECT_NE(message().find(c.said), std::string::npos) << message();
    EXPECT_TRUE(ws_.has_focus(c.box));
    // Saving is all or nothing: the valid proxy is not written either, and the settings hook is
    // not called.
    EXPECT_EQ(file(), kFile);
    EXPECT_EQ(changes_, 0);
    ws_.set_text(c.box, before);
  }
}

TEST_F(SettingsWindowTest, AGoodChangeIsSavedInPlaceAndAppliedAtOnce) {
  // The prompt is answered during the click on the folder button, so the answer has to be ready by
  // then.
  answer_ = "/music/new";
  start();
  open_from_menu();
  // The spaces around the address must be gone from the file, the settings and the box after
  // saving.
  ws_.set_text(sw::api_url_box, gbk("  http://new.example:8080  "));
  ws_.set_text(sw::api_host_box, gbk("new.example"));
  ws_.set_text(sw::name_template_box, gbk("{singer}/{title}"));
  ws_.set_value(sw::concurrency_box, 6);
  ws_.set_value(sw::theme_box, 1);
  ws_.set_value(sw::interface_size_box, 3);
  ws_.set_value(sw::notifications_box, 0);
  ws_.click(sw::folder_button);
  EXPECT_EQ(prompts_, std::vector<std::string>{"/music/last"});
  EXPECT_EQ(ws_.text(sw::folder_box), "/music/new");
  // Enter saves just as the button does.
  ws_.window_key(WindowId::Settings, kEnterKey);

  // A key already in the file changes on its own line, and new keys go to the end. The proxy was
  // not touched, so it is not written. The chosen folder is not in the file either; it goes out
  // through set_download_folder.
  EXPECT_EQ(file(),
            "; my settings\n"
            "[lirova]\n"
            "api_url = http://new.example:8080\n"
            "db_password = secret\n"
            "mystery_key = kept\n"
            "api_host = new.example\n"
            "download_name_template = {singer}/{title}\n"
            "download_concurrency = 6\n"
            "theme = light\n"
            "interface_size = 200\n"
            "notifications = off\n");
  // Many fields changed, yet the hook is called once, with all of them together.
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(settings_.api_url, "http://new.example:8080");
  EXPECT_EQ(settings_.download_concurrency, 6);
  EXPECT_EQ(settings_.theme, "light");
  EXPECT_FALSE(shows_notifications(settings_));
  EXPECT_EQ(folder_, "/music/new");
  EXPECT_EQ(ws_.text(sw::api_url_box), "http://new.example:8080") << "shown as saved";
  EXPECT_NE(message().find("设置已保存"), std::string::npos) << message();
  EXPECT_NE(message().find("重新启动"), std::string::npos) << "the interface size waits for a restart";
  EXPECT_EQ(ws_.text(mw::site_line), initial_text(control_spec(mw::site_line), settings_)) << "the new host shows";

  // Saving again with nothing changed writes nothing; the window reopens with the new values.
  ws_.click(sw::save_button);
  EXPECT_EQ(changes_, 1);
  ws_.window_key(WindowId::Settings, kEscapeKey);
  EXPECT_FALSE(ws_.window_exists(WindowId::Settings));
  open_from_menu();
  EXPECT_EQ(ws_.value(sw::concurrency_box), 6);
  // The message about the earlier save must not be there when the window opens again.
  EXPECT_EQ(ws_.text(sw::message_line), Text());
}

TEST_F(SettingsWindowTest, ClearingAFieldGivesTheKeyItsDefault) {
  settings_.proxy = "http://127.0.0.1:8888";
  settings_.download_name_template = "{title}";
  // Both keys go into the file as well as settings_, so that clearing them has lines to change.
  std::ofstream(path_, std::ios::app) << "proxy = http://127.0.0.1:8888\ndownload_name_template = {title}\n";
  start();
  open_from_menu();
  ws_.set_text(sw::proxy_box, Text());
  // A lone space counts as empty, the same as the cleared proxy box.
  ws_.set_text(sw::name_template_box, gbk(" "));
  ws_.click(sw::save_button);
  EXPECT_EQ(settings_.proxy, "");
  // The setting falls back to its default, but the file keeps the key with nothing after "= ", so
  // the line stays where it was.
  EXPECT_EQ(settings_.download_name_template, "{singer} - {title}");
  EXPECT_NE(file().find("proxy = \n"), std::string::npos) << file();
  EXPECT_NE(file().find("download_name_template = \n"), std::string::npos) << file();
}

TEST_F(SettingsWindowTest, AValueFromTheEnvironmentWinsAndCannotBeChangedHere) {
  settings_.proxy = "socks5://127.0.0.1:1080";
  settings_.theme = "dark";
  // start() gives the window the variables, not their effect on the settings, so settings_ was set
  // above to the values they would have given.
  start({{"LIROVA_PROXY", "socks5://127.0.0.1:1080"},
         {"LIROVA_THEME", "dark"},
         {"LIROVA_DOWNLOAD_DIR", "/fixed/folder"},
         {"LIROVA_API_HOST", ""}});  // empty counts as unset
  open_from_menu();
  for (const Control box : {sw::proxy_box, sw::theme_box}) {
    EXPECT_TRUE(ws_.control(box).read_only);
  }
  EXPECT_EQ(gbk_to_utf8(ws_.text(sw::proxy_note)), "由环境变量 LIROVA_PROXY 设置，此处不能更改");
  EXPECT_TRUE(ws_.control(sw::proxy_note).visible);
  EXPECT_EQ(gbk_to_utf8(ws_.text(sw::theme_note)), "由环境变量 LIROVA_THEME 设置，此处不能更改");
  EXPECT_FALSE(ws_.control(sw::api_host_box).read_only);
  EXPECT_FALSE(ws_.control(sw::api_host_note).visible);
  // The variable wins over the download_folder hook, which would have given /music/last.
  EXPECT_EQ(ws_.text(sw::folder_box), "/fixed/folder");
  EXPECT_FALSE(ws_.control(sw::folder_button).enabled);
  EXPECT_EQ(ws_.value(sw::theme_box), 2);

  // Even a value the window would take stays out of the file.
  ws_.set_text(sw::proxy_box, gbk("http://127.0.0.1:9"));
  // A change that may be saved, so that the file is really written; otherwise the missing proxy
  // below would prove nothing.
  ws_.set_value(sw::concurrency_box, 3);
  ws_.click(sw::save_button);
  // The starting file names neither key, so finding one would mean this save wrote it.
  EXPECT_EQ(file().find("proxy"), std::string::npos) << file();
  EXPECT_EQ(file().find("theme"), std::string::npos) << file();
  EXPECT_NE(file().find("download_concurrency = 3\n"), std::string::npos) << file();
  EXPECT_EQ(settings_.proxy, "socks5://127.0.0.1:1080");
  EXPECT_EQ(folder_, "/music/last");
}

TEST_F(SettingsWindowTest, AFileThatCannotBeWrittenIsSaidAndNothingApplied) {
  std::filesystem::remove(path_);
  // A folder cannot be opened for writing as a file, whatever rights the test runs with. The file
  // has to be removed first to free the name.
  std::filesystem::create_directory(path_);  // a folder where the file should be
  start();
  open_from_menu();
  ws_.set_value(sw::concurrency_box, 5);
  ws_.click(sw::save_button);
  EXPECT_NE(message().find("未保存"), std::string::npos) << message();
  EXPECT_EQ(changes_, 0);
  // Still the default of 2, not the 5 left in the box.
  EXPECT_EQ(settings_.download_concurrency, 2);
  EXPECT_TRUE(ws_.control(sw::save_button).enabled) << "the user may try again";
}

}  // namespace
}  // namespace lirova::ui
