// The "我的" view in the real window, offscreen, over a real library in a
// temporary folder: Ctrl+L opens it, a list is chosen and filtered, several
// rows are selected and acted on from the context menu, a removal is undone,
// and the service tab brings the search results back.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include "library/library_lists.h"
#include "library/library_session.h"
#include "support/real_main_window.h"
#include "support/test_files.h"
#include "ui/controls.h"
#include "ui/qt/qt_text.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;

class LibraryWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.logic().set_library(&session_);
    session_.open({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return session_.ready(); }, 10000));
    bool seeded = false;
    session_.write(
        [](Database& db) {
          const ListId list = *create_list(db, gbk("夜里听"), 1).value;
          return add_songs(db, list,
                           {Song{gbk("晴天"), gbk("周杰伦"), "http://music.example/1.mp3", "", "qq"},
                            Song{gbk("七里香"), gbk("周杰伦"), "http://music.example/2.mp3", "", "qq"},
                            Song{"Qing Ge", "Band", "http://music.example/3.mp3", "", "qq"}},
                           std::nullopt, Duplicates::Keep, 1);
        },
        [&](DbResult<AddReport>) { seeded = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return seeded; }, 10000));
    ASSERT_TRUE(app_.wait_until_active());
  }

  QAbstractItemView* songs() const { return qobject_cast<QAbstractItemView*>(app_.widget(mw::library_songs)); }
  QListWidget* entries() const { return qobject_cast<QListWidget*>(app_.widget(mw::library_entries)); }
  int rows() const { return songs()->model()->rowCount(); }
  QString title(int row) const { return songs()->model()->index(row, 1).data().toString(); }
  QPoint row_centre(int row) const { return songs()->visualRect(songs()->model()->index(row, 1)).center(); }
  void menu_on_songs() {
    QContextMenuEvent asked(QContextMenuEvent::Keyboard, row_centre(0),
                            songs()->viewport()->mapToGlobal(row_centre(0)));
    QCoreApplication::sendEvent(songs(), &asked);
  }

  lirova::testing::TempDir dir_{"lirova-library-window"};
  lirova::testing::RealMainWindow app_{Settings{}};
  LibrarySession session_{(dir_.path() / "library.db").string(),
                          [this](std::function<void()> call) { app_.ws().run_in_turn(std::move(call)); }};
};

TEST_F(LibraryWindow, OpensListsFiltersActsOnSeveralRowsAndGivesTheListAreaBack) {
  QTest::keyClick(app_.window(), Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return songs()->isVisible(); }, 3000));
  EXPECT_FALSE(app_.widget(mw::result_list)->isVisible());
  ASSERT_EQ(entries()->count(), 4);
  EXPECT_EQ(entries()->item(1)->text(), QStringLiteral("夜里听 (3)"));
  EXPECT_FALSE(entries()->accessibleName().isEmpty());

  QTest::mouseClick(entries()->viewport(), Qt::LeftButton, {}, entries()->visualItemRect(entries()->item(1)).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 3; }, 3000));
  EXPECT_EQ(title(0), QStringLiteral("晴天"));

  auto* filter = qobject_cast<QLineEdit*>(app_.widget(mw::library_filter));
  QTest::keyClicks(filter, QStringLiteral("qing"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 1; }, 3000));
  EXPECT_EQ(title(0), QStringLiteral("Qing Ge"));
  for (int i = 0; i < 4; ++i) QTest::keyClick(filter, Qt::Key_Backspace);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 3; }, 3000));

  // 复制地址 of two rows chosen with Ctrl.
  QTest::mouseClick(songs()->viewport(), Qt::LeftButton, {}, row_centre(0));
  QTest::mouseClick(songs()->viewport(), Qt::LeftButton, Qt::ControlModifier, row_centre(2));
  QStringList offered;
  app_.ws().set_menu_answerer([&](QMenu& menu) {
    for (QAction* action : menu.actions()) offered << action->text();
    menu.actions().at(5)->trigger();
  });
  menu_on_songs();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !offered.isEmpty(); }, 3000));
  EXPECT_EQ(offered,
            (QStringList{"播放", "下一首播放", "添加到播放队列", "收藏到…", "下载", "复制地址", "从列表中删除"}));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return QApplication::clipboard()->text() == "http://music.example/1.mp3\nhttp://music.example/3.mp3"; },
      3000));

  // Delete takes both at once; Ctrl+Z brings them back in place.
  songs()->setFocus();
  QTest::keyClick(songs(), Qt::Key_Delete);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 1; }, 5000));
  EXPECT_EQ(title(0), QStringLiteral("七里香"));
  QTest::keyClick(songs(), Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 3; }, 5000));
  EXPECT_EQ(title(2), QStringLiteral("Qing Ge"));

  if (const QString folder = qEnvironmentVariable("LIROVA_README_PICTURES_DIR"); !folder.isEmpty()) {
    songs()->selectionModel()->clearSelection();
    app_.ws().library_view().select_rows({1});
    QTest::qWait(50);
    EXPECT_TRUE(app_.window()->grab().save(QDir(folder).filePath(QStringLiteral("library.png"))));
  }

  QTest::mousePress(app_.widget(mw::netease_tab), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app_.widget(mw::result_list)->isVisible(); }, 3000));
  EXPECT_FALSE(songs()->isVisible());
  EXPECT_FALSE(entries()->isVisible());
}

}  // namespace
}  // namespace lirova::ui::qt
