// The real main window with the real window logic against the sample
// aggregator on 127.0.0.1, driven by mouse and keyboard.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QLineEdit>
#include <QTest>
#include <QAbstractItemView>

#include "aggregator/catalogue.h"
#include "support/local_aggregator.h"
#include "ui/control_tables.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/widgets.h"
#include "ui/ui_logic.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;

class NoFeedbackStore : public FeedbackStore {
 public:
  bool connect() override { return false; }
  bool insert_feedback(const Text&, const Text&) override { return false; }
};

// Settings that send the searches to the aggregator.
Settings settings_for(const testing::LocalAggregator& aggregator) {
  Settings settings;
  const std::string host = "127.0.0.1:" + std::to_string(aggregator.port());
  settings.api_url = "http://" + host;
  settings.api_host = host;
  settings.api_origin = "http://" + host;
  settings.api_referer = host;
  return settings;
}

class MainWindowEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_.set_event_sink(&logic_);
    ws_.load_window(WindowId::Main);
    window_ = ws_.window_widget(WindowId::Main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  }
  void TearDown() override {
    ws_.set_event_sink(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QWidget* widget(Control control) const { return qobject_cast<QWidget*>(ws_.control_object(control)); }
  QColor search_text_colour() const { return widget(mw::编辑框1)->palette().color(QPalette::Text); }
  QColor frame_colour() const { return qobject_cast<ShapeFrame*>(widget(mw::外形框1))->line_colour(); }

  testing::LocalAggregator aggregator_;
  Settings settings_ = settings_for(aggregator_);
  int main_destroyed_ = 0;
  QtWindowSystem ws_{settings_, [this] { ++main_destroyed_; }};
  NoFeedbackStore store_;
  UiLogic logic_{ws_, settings_, store_};
  QWidget* window_ = nullptr;
};

TEST_F(MainWindowEndToEnd, TheSearchBoxLooksFocusedOnlyWhileItHasTheFocus) {
  const QColor blue(3, 155, 229);
  const QColor grey(192, 192, 192);
  // Start-up gives the search box the focus.
  EXPECT_TRUE(QTest::qWaitFor([&] { return widget(mw::编辑框1)->hasFocus(); }));
  EXPECT_EQ(search_text_colour(), QColor(Qt::black));
  EXPECT_EQ(frame_colour(), blue);

  QTest::keyClicks(widget(mw::编辑框1), "abc");
  auto* list = qobject_cast<QAbstractItemView*>(widget(mw::超级列表框1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton);
  EXPECT_TRUE(list->hasFocus());
  EXPECT_EQ(search_text_colour(), grey);
  EXPECT_EQ(frame_colour(), grey);

  QTest::mouseClick(widget(mw::编辑框1), Qt::LeftButton);
  EXPECT_EQ(search_text_colour(), QColor(Qt::black));
  EXPECT_EQ(frame_colour(), blue);
}

TEST_F(MainWindowEndToEnd, EnterSearchesLoadMoreAppendsAndATabStartsAfresh) {
  const int catalogue = static_cast<int>(sample::catalogue("netease")->size());
  const int first_page = std::min(catalogue, 20);
  const int two_pages = std::min(catalogue, 40);

  QTest::keyClicks(widget(mw::编辑框1), "no-such-song-anywhere");
  QTest::keyClick(widget(mw::编辑框1), Qt::Key_Return);
  ASSERT_EQ(ws_.list_row_count(mw::超级列表框1), first_page);
  EXPECT_EQ(ws_.text(mw::透明标签1), gbk("查询成功") + std::to_string(first_page) + gbk("条数据"));
  EXPECT_EQ(ws_.list_cell(mw::超级列表框1, 0, 0), "1");
  EXPECT_FALSE(ws_.list_cell(mw::超级列表框1, 0, 1).empty());
  EXPECT_EQ(ws_.list_cell(mw::超级列表框1, 0, 3).rfind(settings_.api_url + "/song/netease/", 0), 0u);
  EXPECT_EQ(widget(mw::超级列表框1)->height(), kFilledResultListHeight);
  EXPECT_TRUE(widget(mw::超级按钮2)->isVisible());

  QTest::mouseClick(widget(mw::超级按钮2), Qt::LeftButton);
  ASSERT_EQ(ws_.list_row_count(mw::超级列表框1), two_pages);
  if (two_pages > first_page) {
    EXPECT_EQ(ws_.list_cell(mw::超级列表框1, first_page, 0), std::to_string(first_page + 1));
  }
  EXPECT_EQ(ws_.text(mw::超级按钮2), gbk("加载更多"));
  EXPECT_EQ(ws_.text(mw::透明标签1), gbk("查询成功") + std::to_string(two_pages) + gbk("条数据"));

  QTest::mousePress(widget(mw::酷我), Qt::LeftButton);
  EXPECT_EQ(ws_.list_row_count(mw::超级列表框1), 0);
  EXPECT_FALSE(widget(mw::超级按钮2)->isVisible());
  for (const Control tab : {mw::网易, mw::QQ, mw::酷狗, mw::酷我, mw::虾米, mw::百度}) {
    const auto* label = qobject_cast<ClickableLabel*>(widget(tab));
    const bool selected = tab == mw::酷我;
    EXPECT_EQ(label->tab_style(), selected ? 2 : 0) << tab.name;
    EXPECT_EQ(label->tab_colour(), selected ? QColor(Qt::black) : QColor(Qt::white)) << tab.name;
  }
  QTest::mouseClick(widget(mw::超级按钮1), Qt::LeftButton);
  EXPECT_EQ(ws_.list_cell(mw::超级列表框1, 0, 3).rfind(settings_.api_url + "/song/kuwo/", 0), 0u);
}

TEST_F(MainWindowEndToEnd, TheCloseButtonEndsTheApplicationWhateverElseIsOpen) {
  QTest::mouseClick(widget(mw::菜单), Qt::LeftButton, {}, QPoint(12, 12));
  ASSERT_TRUE(ws_.window_exists(WindowId::MenuPopup));
  const QPoint popup_offset = ws_.window_widget(WindowId::MenuPopup)->pos() - window_->pos();
  EXPECT_EQ(popup_offset, QPoint(630, 30));
  QTest::mouseClick(widget(mw::关闭), Qt::LeftButton, {}, QPoint(12, 12));
  EXPECT_EQ(main_destroyed_, 1);
  EXPECT_FALSE(ws_.window_exists(WindowId::Main));
}

}  // namespace
}  // namespace lirova::ui::qt
