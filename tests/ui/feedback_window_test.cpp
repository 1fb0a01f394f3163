// The feedback window against the in-memory window system, with a fake store
// and, once, with the MariaDB store on a throwaway server.
#include "ui/feedback.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/kept_note.h"
#include "support/fake_window_system.h"
#include "support/module_folder.h"
#include "support/test_files.h"
#include "support/throwaway_mariadb.h"
#include "ui/controls.h"
#include "ui/menu_about.h"

namespace lirova::ui {
namespace {

namespace fw = feedback_window;
using Log = std::vector<std::string>;
using Texts = std::vector<Text>;

// Answers from two preset flags and records each call, so a test chooses the outcome first and
// looks at the counts and pairs afterwards. Both flags start as true: a test that sets neither
// works with a store that succeeds.
struct FakeStore : FeedbackStore {
  bool connect_result = true;
  bool insert_result = true;
  int connects = 0;
  std::vector<std::pair<Text, Text>> inserts;

  bool connect() override {
    ++connects;
    return connect_result;
  }
  // The pair is recorded before the result is returned, so inserts holds attempts, failed ones
  // included. A test that lets one send fail and a second succeed finds two entries.
  bool insert_feedback(const Text& name, const Text& text) override {
    inserts.emplace_back(name, text);
    return insert_result;
  }
};

// Routes the events of the popup, About and feedback windows as the application does.
struct Router : EventSink {
  // Neither pointer is owned, and handle() dereferences both without a check, so they must be set
  // before the first event of these windows. The store may be exchanged between two openings, as
  // the last test does.
  WindowSystem* ws = nullptr;
  FeedbackStore* store = nullptr;
  // Lives in the router and not in a window, so what it holds, such as the path of the kept note,
  // outlasts closing and reopening the feedback window.
  FeedbackState state;
  Settings settings;
  // Events of other windows, the main window among them, match none of the three ids and have no
  // effect here.
  void handle(const Event& event) override {
    if (event.window == WindowId::MenuPopup) handle_menu_popup_event(*ws, event);
    if (event.window == WindowId::About) handle_about_event(*ws, event);
    if (event.window == WindowId::Feedback) handle_feedback_event(*ws, *store, state, event);
  }
};

// This prompt is real text in the name box, in GBK like the other control texts. A submit
// therefore sees a name that is not empty even when the user never touched the box.
const Text kNamePrompt = gbk("匿名");

class FeedbackWindowTest : public ::testing::Test {
 protected:
  // Walks to the About window as a user would. The sink has to be set before the click, because it
  // is the router that turns the click on the popup's button into an open About window.
  FeedbackWindowTest() {
    router_.ws = &ws_;
    router_.store = &store_;
    ws_.set_sink(&router_);
    ws_.load_window(WindowId::Main);
    open_menu_popup(ws_);
    ws_.click(menu_popup::about_button);
  }

  // Needs the About window, whose link it presses. Closing the feedback window brings About back,
  // so a test can call this again after a close.
  void open_feedback() { ws_.press(about_window::feedback_link); }

  // What the user does: focus a box, then type into it.
  void type(Control box, const Text& text) {
    // The order matters for the name box: focus drops its prompt first, then the text is set.
    // Setting the text afterwards also means the focus handling cannot clear what was typed.
    ws_.set_focus(box);
    ws_.set_text(box, text);
  }

  // Boxes shown since the last mark(). Without a mark the offset is 0 and the whole record comes
  // back.
  Texts boxes_from_here() const { return Texts(ws_.message_boxes().begin() + boxes_mark_, ws_.message_boxes().end()); }
  // Remembers the lengths of both records, so later comparisons cover only what the next action
  // adds. Call it directly before that action.
  void mark() {
    boxes_mark_ = ws_.message_boxes().size();
    log_mark_ = ws_.window_log().size();
  }
  Log log_from_here() const { return Log(ws_.window_log().begin() + log_mark_, ws_.window_log().end()); }

  FakeWindowSystem ws_;
  FakeStore store_;
  Router router_;
  std::size_t boxes_mark_ = 0;
  std::size_t log_mark_ = 0;
};

TEST_F(FeedbackWindowTest, EveryOpeningConnectsAndSaysHowItWent) {
  store_.connect_result = true;
  open_feedback();
  // Closing first makes the second opening a new window, which has to connect again.
  ws_.click(fw::close_button);
  store_.connect_result = false;
  open_feedback();

  EXPECT_EQ(store_.connects, 2);
  // The whole record is compared, in order: one box for each opening and none for the close
  // between them.
  EXPECT_EQ(ws_.message_boxes(), (Texts{gbk("数据库连接成功"), gbk("数据库连接失败")}));
  EXPECT_TRUE(ws_.window_exists(WindowId::Feedback)) << "a failed connection leaves the window open";
}

TEST_F(FeedbackWindowTest, ClosingGivesTheAboutWindowBackWhileTheMainWindowStaysHidden) {
  open_feedback();
  EXPECT_FALSE(ws_.window(WindowId::About).visible);
  EXPECT_FALSE(ws_.window(WindowId::About).enabled);
  mark();

  ws_.click(fw::close_button);
  // The log since mark() is compared as a whole, so an extra window call fails the test just as a
  // changed order does.
  EXPECT_EQ(log_from_here(), (Log{"destroy Feedback", "enable About", "show About"}));
  EXPECT_TRUE(ws_.window(WindowId::About).visible);
  EXPECT_TRUE(ws_.window(WindowId::About).enabled);
  // Closing one window goes back one step only. The main window returns when About itself is
  // closed, which the next click checks.
  EXPECT_FALSE(ws_.window(WindowId::Main).visible);
  EXPECT_FALSE(ws_.window(WindowId::Main).enabled);

  ws_.click(about_window::close_button);
  EXPECT_TRUE(ws_.window(WindowId::Main).visible);
  EXPECT_TRUE(ws_.window(WindowId::Main).enabled);
}

TEST_F(FeedbackWindowTest, TheNameBoxDropsOnlyItsPromptOnFocusAndBothKeepWhatWasTyped) {
  open_feedback();
  EXPECT_EQ(ws_.text(fw::feedback_text), "") << "the message box's hint is no text";
  EXPECT_EQ(ws_.text(fw::contact_box), kNamePrompt);
  ws_.set_focus(fw::feedback_text);
  EXPECT_EQ(ws_.text(fw::feedback_text), "");
  ws_.set_focus(fw::contact_box);
  EXPECT_EQ(ws_.text(fw::contact_box), "");

  type(fw::contact_box, gbk("小明"));
  type(fw::feedback_text, gbk("搜索很快"));
  // The name box gets focus twice more while it holds a real name. If focus cleared the box
  // whatever it held, instead of only the prompt, the name would be gone here.
  ws_.set_focus(fw::contact_box);
  ws_.set_focus(fw::feedback_text);
  ws_.set_focus(fw::contact_box);

  EXPECT_EQ(ws_.text(fw::contact_box), gbk("小明"));
  EXPECT_EQ(ws_.text(fw::feedback_text), gbk("搜索很快"));
}

TEST_F(FeedbackWindowTest, EmptyNameOrMessageIsRefused) {
  open_feedback();
  // Covers each way a field can be empty: name only, message only, and both. The texts are set
  // without focus, so the first case truly replaces the prompt with an empty name.
  const struct {
    const char* name;
    const char* message;
  } cases[] = {{"", "留言"}, {"小明", ""}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "|" + c.message);
    ws_.set_text(fw::contact_box, gbk(c.name));
    ws_.set_text(fw::feedback_text, gbk(c.message));
    // Marked in each round, so every case must produce exactly one refusal of its own.
    mark();
    ws_.click(fw::submit_button);
    EXPECT_EQ(boxes_from_here(), (Texts{gbk("不能提交空数据")}));
  }
  // Checked once after the loop: since the fake records failed attempts too, an empty list proves
  // that no refused submit reached the store.
  EXPECT_TRUE(store_.inserts.empty());
}

TEST_F(FeedbackWindowTest, TextsGoToTheStoreAsTheyAre) {
  open_feedback();
  // Marks the limits of the emptiness check: the prompt counts as a name, blanks count as content,
  // and a message of 300 characters is neither cut nor refused.
  const struct {
    const char* what;
    Text name;
    Text message;
  } cases[] = {
      {"untouched name", kNamePrompt, gbk("留言")},
      {"blanks only", "  ", " "},
      {"longer than 20 characters", gbk("小明"), Text(300, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case succeeds and adds a pair, so the list is emptied to compare one pair at a time.
    store_.inserts.clear();
    ws_.set_text(fw::contact_box, c.name);
    ws_.set_text(fw::feedback_text, c.message);
    ws_.click(fw::submit_button);
    EXPECT_EQ(store_.inserts, (std::vector<std::pair<Text, Text>>{{c.name, c.message}}));
  }
}

TEST_F(FeedbackWindowTest, SubmittingTheUntouchedWindowIsRefusedAsEmpty) {
  store_.connect_result = true;
  open_feedback();
  mark();
  // The name box still holds its prompt, which would pass as a name, so it is the empty message
  // that causes the refusal. The prompt also stays in place afterwards.
  ws_.click(fw::submit_button);
  EXPECT_EQ(boxes_from_here(), (Texts{gbk("不能提交空数据")}));
  EXPECT_TRUE(store_.inserts.empty());
  EXPECT_EQ(ws_.text(fw::contact_box), kNamePrompt);
}

TEST_F(FeedbackWindowTest, SuccessEmptiesTheMessageAfterTheBoxIsClosed) {
  open_feedback();
  type(fw::contact_box, gbk("小明"));
  type(fw::feedback_text, gbk("希望增加歌词"));
  Text message_while_box_open;
  // The hook runs while the message box is up and copies the message text at that moment. It stays
  // installed for the second submit, so the copy has to be checked before that click.
  ws_.on_message_box = [&](const Text&) { message_while_box_open = ws_.text(fw::feedback_text); };
  mark();

  ws_.click(fw::submit_button);
  EXPECT_EQ(boxes_from_here(), (Texts{gbk("意见反馈成功")}));
  EXPECT_EQ(message_while_box_open, gbk("希望增加歌词"));
  EXPECT_EQ(ws_.text(fw::feedback_text), "");
  EXPECT_EQ(ws_.text(fw::contact_box), gbk("小明"));

  // The first submit emptied the message but kept the name, so the same click is now refused, and
  // the store still has a single insert.
  ws_.click(fw::submit_button);
  EXPECT_EQ(boxes_from_here(), (Texts{gbk("意见反馈成功"), gbk("不能提交空数据")}));
  EXPECT_EQ(store_.inserts.size(), 1u);
}

TEST_F(FeedbackWindowTest, FailedInsertSaysSoAndKeepsBothTexts) {
  // Only the insert fails; the connection still succeeds. Both texts must remain so that the user
  // can submit again without typing them anew.
  store_.insert_result = false;
  open_feedback();
  type(fw::contact_box, gbk("小明"));
  type(fw::feedback_text, gbk("希望增加歌词"));
  mark();

  ws_.click(fw::submit_button);
  EXPECT_EQ(boxes_from_here(), (Texts{gbk("提交失败，请稍后再试")}));
  EXPECT_EQ(ws_.text(fw::contact_box), gbk("小明"));
  EXPECT_EQ(ws_.text(fw::feedback_text), gbk("希望增加歌词"));
}

// Connecting and sending wait on the network: the window takes events
// meanwhile and answers when the store has.
TEST_F(FeedbackWindowTest, ConnectAndSendRunInTheBackground) {
  // Set before the window opens, so that the connection is held back as well as the send.
  ws_.hold_background(true);
  open_feedback();
  EXPECT_TRUE(ws_.window_exists(WindowId::Feedback));
  EXPECT_TRUE(ws_.message_boxes().empty());
  type(fw::contact_box, gbk("小明"));
  type(fw::feedback_text, gbk("歌词不同步"));
  ws_.click(fw::submit_button);
  EXPECT_FALSE(ws_.control(fw::submit_button).enabled) << "a second click would send it twice";
  ws_.click(fw::submit_button);
  // The two held jobs are the connection and one send. The click on the disabled button added
  // none.
  EXPECT_EQ(ws_.held_background(), 2);

  ws_.finish_background();
  // The answers arrive in the order the work was given, connection first, and the button is
  // enabled again once the send is answered.
  EXPECT_EQ(ws_.message_boxes(), (Texts{gbk("数据库连接成功"), gbk("意见反馈成功")}));
  EXPECT_EQ(store_.inserts.size(), 1u);
  EXPECT_TRUE(ws_.control(fw::submit_button).enabled);
  EXPECT_EQ(ws_.text(fw::feedback_text), "");
}

// An answer for a window the user has closed shows nothing, also when the
// window has been opened again meanwhile.
TEST_F(FeedbackWindowTest, AnswersForAClosedWindowShowNothing) {
  ws_.hold_background(true);
  open_feedback();
  ws_.click(fw::close_button);
  // Changed between the two openings, while the first one's answer is still outstanding.
  store_.connect_result = false;
  open_feedback();
  ws_.finish_background();
  // Two connections but one box: the answer for the first opening was dropped. A window with the
  // same id exists again by then, so checking that the window exists would not be enough to tell
  // the openings apart.
  EXPECT_EQ(ws_.message_boxes(), (Texts{gbk("数据库连接失败")}));
  EXPECT_EQ(store_.connects, 2);
}

// Gives the state a path for the kept note, which the base fixture never sets. The base
// constructor stops at the About window, so the path is in place before any feedback window opens.
class KeptNoteWindowTest : public FeedbackWindowTest {
 protected:
  KeptNoteWindowTest() { router_.state.kept_note_path = kept_note_path_beside((folder_ / "state.json").string()); }
  const std::string& path() const { return router_.state.kept_note_path; }
  // Declared before folder_, which is built from it, and therefore destroyed after it.
  testing::TempDir temp_;
  // Nothing in the fixture creates these two levels. Keeping a note has to do so, and the first
  // test checks the mode the folder gets.
  std::filesystem::path folder_ = temp_ / "state" / "lirova";
};

TEST_F(KeptNoteWindowTest, ANoteThatCouldNotBeSentIsOfferedAtTheNextOpening) {
  store_.insert_result = false;
  open_feedback();
  type(fw::contact_box, gbk("小明"));
  type(fw::feedback_text, gbk("第一行\n第二行 😀"));
  ws_.click(fw::submit_button);
  ws_.click(fw::close_button);

  // The name is the first line and the message is everything after it, so line breaks inside the
  // message survive. The file is UTF-8 although the boxes hold GBK, and the emoji has to survive
  // both conversions.
  EXPECT_EQ(testing::read_file(path()), "小明\n第一行\n第二行 😀");
  struct stat st {};
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  // The mask removes the file type bits. What remains must let only the owner read and write the
  // note, and below, only the owner enter its folder.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(testing::files_in(folder_).size(), 1u) << "no temporary file left behind";

  store_.insert_result = true;
  mark();
  open_feedback();
  // The connection's result is told first, then that the note is back in the boxes.
  EXPECT_EQ(boxes_from_here(), (Texts{gbk("数据库连接成功"), gbk("上次未能提交的反馈已放回输入框，可以再次提交")}));
  EXPECT_EQ(ws_.text(fw::contact_box), gbk("小明"));
  EXPECT_EQ(ws_.text(fw::feedback_text), gbk("第一行\n第二行 😀"));

  ws_.click(fw::submit_button);
  // Takes the last entry because the fake also recorded the failed attempt before it.
  EXPECT_EQ(store_.inserts.back(), std::make_pair(gbk("小明"), gbk("第一行\n第二行 😀")));
  EXPECT_FALSE(std::filesystem::exists(path())) << "sent, so no longer kept";
  ws_.click(fw::close_button);
  // A third opening shows that the note is offered no more: one box only, and the name box has its
  // prompt again.
  mark();
  open_feedback();
  EXPECT_EQ(boxes_from_here(), (Texts{gbk("数据库连接成功")}));
  EXPECT_EQ(ws_.text(fw::contact_box), kNamePrompt);
}

// The note is kept even when the window closes before the store answers.
TEST_F(KeptNoteWindowTest, ClosingWhileTheNoteIsOnItsWayLosesNothing) {
  store_.insert_result = false;
  open_feedback();
  type(fw::contact_box, gbk("小明"));
  type(fw::feedback_text, gbk("下载失败"));
  // Held only after the opening, so the connection has already been answered and the send alone is
  // still under way when the window closes.
  ws_.hold_background(true);
  mark();
  ws_.click(fw::submit_button);
  ws_.click(fw::close_button);
  ws_.finish_background();
  // The failure is not shown, since its window is gone, yet the note must be in the file.
  EXPECT_EQ(boxes_from_here(), Texts{});
  EXPECT_EQ(read_kept_note(path()), (KeptNote{gbk("小明"), gbk("下载失败")}));
}

// What the user has typed before the note comes back wins; a note the user
// emptied and left is not offered again.
TEST_F(KeptNoteWindowTest, TheUserDecidesOverTheKeptNote) {
  // keep_note() returns an empty text on success and is used here to put a note in place without a
  // window.
  ASSERT_EQ(keep_note(path(), {gbk("小明"), gbk("旧的留言")}), "");
  ws_.hold_background(true);
  open_feedback();
  // Typed while the answer that would bring the note back is still held, so the box is no longer
  // empty when it comes.
  type(fw::feedback_text, gbk("新的留言"));
  ws_.finish_background();
  EXPECT_EQ(ws_.text(fw::feedback_text), gbk("新的留言"));
  // The user wrote only a message, yet the old name is not filled in either: the note comes back
  // as a whole or not at all.
  EXPECT_EQ(ws_.text(fw::contact_box), kNamePrompt);
  ws_.click(fw::close_button);
  ws_.finish_background();
  EXPECT_TRUE(std::filesystem::exists(path())) << "not offered, so not given up";

  open_feedback();
  ws_.finish_background();
  EXPECT_EQ(ws_.text(fw::feedback_text), gbk("旧的留言"));
  // This time the note was offered and then emptied. Closing now removes the file, while the
  // earlier close, without an offer, left it alone.
  ws_.set_text(fw::feedback_text, Text());
  ws_.click(fw::close_button);
  ws_.finish_background();
  EXPECT_FALSE(std::filesystem::exists(path()));
}

// The whole road with the MariaDB store: open, type, submit, read the row back.
TEST(FeedbackWindowWithMariadb, SubmittedFeedbackLandsInTheTable) {
  const testing::TestDatabase* db = testing::shared_test_database();
  ASSERT_NE(db, nullptr);
  // The process id keeps the rows of separate runs apart, so the row counts below belong to this
  // run.
  const std::string name = "王五-" + std::to_string(getpid());
  const testing::TempDir empty;
  const Text missing = utf8_to_gbk("缺少模块 lirova_mariadb（" + empty.string() +
                                   "/lirova_mariadb.so: cannot open shared object file: No such file or directory）");

  const struct {
    const char* what;
    Text password;
    std::string module_folder;  // empty: the build's
    Texts expected_boxes;
    // It is 1 in every case because all cases use the same name: the first one stores the row, and
    // the two failing ones must not add another.
    std::size_t expected_rows;
  } cases[] = {
      {"right password", db->settings.db_password, "", {gbk("数据库连接成功"), gbk("意见反馈成功")}, 1},
      {"wrong password", db->settings.db_password + "x", "", {gbk("数据库连接失败"), gbk("提交失败，请稍后再试")}, 1},
      {"missing module",
       db->settings.db_password,
       empty.string(),
       {gbk("数据库连接失败：") + missing, gbk("提交失败：") + missing},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Lasts for one pass of the loop, so only the case that names a folder is pointed at it. It is
    // declared before the store and so outlives it.
    std::optional<testing::ModuleFolder> pointed;
    if (!c.module_folder.empty()) pointed.emplace(c.module_folder);
    Settings settings = db->settings;
    settings.db_password = c.password;
    auto store = make_mariadb_feedback_store(settings);
    FakeWindowSystem ws;
    Router router;
    router.ws = &ws;
    router.store = store.get();
    ws.set_sink(&router);

    // Loaded directly, without the menu or About, because only the feedback window matters here.
    // Loading it is enough to start the connection, whose box is the first one expected.
    ws.load_window(WindowId::Feedback);
    ws.set_focus(fw::contact_box);
    ws.set_text(fw::contact_box, gbk(name));
    ws.set_focus(fw::feedback_text);
    ws.set_text(fw::feedback_text, gbk("下载按钮没有反应"));
    ws.click(fw::submit_button);

    EXPECT_EQ(ws.message_boxes(), c.expected_boxes);
    const auto rows =
        testing::admin_query(*db, "SELECT text FROM uqur WHERE name = '" + name + "'");  // name holds no quote
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), c.expected_rows);
    if (!rows->empty()) {
      // The text went in as GBK from the control and is read back as UTF-8, so this also checks
      // the conversion on the way.
      EXPECT_EQ(rows->front().front(), "下载按钮没有反应");
    }
  }
}

// No server at the address: the note is kept; with the server back, the next
// opening offers it and it lands in the table.
TEST(FeedbackWindowWithMariadb, ANoteKeptWhileTheServerIsDownIsSentNextTime) {
  const testing::TestDatabase* db = testing::shared_test_database();
  ASSERT_NE(db, nullptr);
  const testing::TempDir temp;
  const std::string name = "赵六-" + std::to_string(getpid());
  Settings down = db->settings;
  down.db_port = 1;  // nothing listens there
  // Both stores exist for the whole test; switching the router's pointer between the two openings
  // plays the server coming back.
  auto down_store = make_mariadb_feedback_store(down);
  auto up_store = make_mariadb_feedback_store(db->settings);
  FakeWindowSystem ws;
  Router router;
  router.ws = &ws;
  router.state.kept_note_path = kept_note_path_beside((temp / "state.json").string());
  ws.set_sink(&router);

  router.store = down_store.get();
  ws.load_window(WindowId::Feedback);
  ws.set_focus(fw::contact_box);
  ws.set_text(fw::contact_box, gbk(name));
  ws.set_text(fw::feedback_text, gbk("服务器停了也不丢"));
  ws.click(fw::submit_button);
  // Destroyed directly and not through the close button, as this test never opened an About window
  // to return to.
  ws.destroy_window(WindowId::Feedback);

  router.store = up_store.get();
  // The router's state still has the note's path, so this opening fills both boxes and the submit
  // below needs no typing.
  ws.load_window(WindowId::Feedback);
  ws.click(fw::submit_button);
  // All boxes of both openings in order: two for the failures, then connection, offer and success.
  EXPECT_EQ(ws.message_boxes(), (Texts{gbk("数据库连接失败"), gbk("提交失败，请稍后再试"), gbk("数据库连接成功"),
                                       gbk("上次未能提交的反馈已放回输入框，可以再次提交"), gbk("意见反馈成功")}));
  const auto rows = testing::admin_query(*db, "SELECT text FROM uqur WHERE name = '" + name + "'");
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(*rows, (testing::Rows{{"服务器停了也不丢"}}));
  EXPECT_FALSE(std::filesystem::exists(router.state.kept_note_path));
}

}  // namespace
}  // namespace lirova::ui
