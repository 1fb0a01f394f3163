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
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "library/library_lists.h"
#include "library/library_session.h"
#include "support/real_main_window.h"
#include "support/test_files.h"
#include "ui/controls.h"
#include "ui/qt/qt_text.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;

// Members are destroyed in reverse order, so the session goes first, then the window its callback
// uses, then the folder holding the database. Moving session_ above app_ would let that callback
// reach a window already gone.
class LibraryWindow : public ::testing::Test {
 protected:
  // The session is handed to the window before it is opened, and the songs are seeded only once it
  // reports ready. qWaitFor keeps processing events while it polls, so calls queued through
  // run_in_turn can arrive during the wait.
  void SetUp() override {
    app_.logic().set_library(&session_);
    session_.open({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return session_.ready(); }, 10000));
    bool seeded = false;
    session_.write(
        [](Database& db) {
          const ListId list = *create_list(db, gbk("夜里听"), 1).value;
          // The tests count on this order: 晴天 is row 0, 七里香 row 1 and Qing Ge row 2.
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
  // The point is in viewport coordinates, so mouse events built from it go to songs()->viewport(),
  // not to the view itself.
  QPoint row_centre(int row) const { return songs()->visualRect(songs()->model()->index(row, 1)).center(); }
  // Asks for the menu as the keyboard's menu key would, at row 0 whatever is selected. A test sets
  // its menu answerer before calling this.
  void menu_on_songs() {
    QContextMenuEvent asked(QContextMenuEvent::Keyboard, row_centre(0),
                            songs()->viewport()->mapToGlobal(row_centre(0)));
    QCoreApplication::sendEvent(songs(), &asked);
  }

  lirova::testing::TempDir dir_{"lirova-library-window"};
  lirova::testing::RealMainWindow app_{Settings{}};
  // The second argument passes the session's calls to the window system, to be run in its turn;
  // that is why the tests wait for results instead of reading them straight after a write.
  LibrarySession session_{(dir_.path() / "library.db").string(),
                          [this](std::function<void()> call) { app_.ws().run_in_turn(std::move(call)); }};
};

TEST_F(LibraryWindow, OpensListsFiltersActsOnSeveralRowsAndGivesTheListAreaBack) {
  QTest::keyClick(app_.window(), Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return songs()->isVisible(); }, 3000));
  EXPECT_FALSE(app_.widget(mw::result_list)->isVisible());
  // Entry 0 is 我喜欢, 1 the seeded list, 2 the history and 4 下载. The other tests pick entries by
  // these positions.
  ASSERT_EQ(entries()->count(), 5);
  EXPECT_EQ(entries()->item(4)->text(), QStringLiteral("下载"));
  EXPECT_EQ(entries()->item(1)->text(), QStringLiteral("夜里听 (3)"));
  EXPECT_FALSE(entries()->accessibleName().isEmpty());

  QTest::mouseClick(entries()->viewport(), Qt::LeftButton, {}, entries()->visualItemRect(entries()->item(1)).center());
  // The click only asks for the list. Its rows arrive later, so the count is polled before a title
  // is read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 3; }, 3000));
  EXPECT_EQ(title(0), QStringLiteral("晴天"));

  auto* filter = qobject_cast<QLineEdit*>(app_.widget(mw::library_filter));
  // Lower-case "qing" finds Qing Ge whatever the case, and leaves out 晴天, although that title is
  // also read "qing".
  QTest::keyClicks(filter, QStringLiteral("qing"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 1; }, 3000));
  EXPECT_EQ(title(0), QStringLiteral("Qing Ge"));
  // Four backspaces take back the four letters typed; with the filter empty the three rows return.
  for (int i = 0; i < 4; ++i) QTest::keyClick(filter, Qt::Key_Backspace);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 3; }, 3000));

  // 复制地址 of two rows chosen with Ctrl.
  QTest::mouseClick(songs()->viewport(), Qt::LeftButton, {}, row_centre(0));
  // Ctrl adds row 2 to the selection and leaves row 1 out, so the copied text must hold addresses
  // 1 and 3 without 2.
  QTest::mouseClick(songs()->viewport(), Qt::LeftButton, Qt::ControlModifier, row_centre(2));
  QStringList offered;
  // The answerer stands in for the user: it notes the labels, then triggers action 5. Counting
  // from 0 that is 复制地址, which the comparison of labels below confirms; a new entry above it would
  // shift the index.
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
  // The two rows chosen for copying are still selected, so 3 - 2 leaves one row, 七里香.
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

  // A press with no release is enough to switch the tab.
  QTest::mousePress(app_.widget(mw::netease_tab), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app_.widget(mw::result_list)->isVisible(); }, 3000));
  EXPECT_FALSE(songs()->isVisible());
  EXPECT_FALSE(entries()->isVisible());
}

// What a drag brings to the table's viewport: it enters at `at`, moves there
// and drops. True when the view took the drop.
bool drop_rows(QAbstractItemView& view, QPoint at, QMimeData* dragged) {
  // Plays the stages of a drag in Qt's order. A refused enter ends it at once, as a view that
  // refuses gets no move or drop.
  QDragEnterEvent enter(at, Qt::MoveAction, dragged, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view.viewport(), &enter);
  if (!enter.isAccepted()) return false;
  // QAbstractItemView works out its drop indicator while handling the move, so the drop is
  // preceded by one at the same point.
  QDragMoveEvent move(at, Qt::MoveAction, dragged, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view.viewport(), &move);
  QDropEvent drop(at, Qt::MoveAction, dragged, Qt::LeftButton, Qt::NoModifier);
  drop.setAccepted(false);  // as the window hands it on: taken only if the view takes it
  QCoreApplication::sendEvent(view.viewport(), &drop);
  return drop.isAccepted();
}

TEST_F(LibraryWindow, RowsDraggedInAListLandWhereTheyAreDroppedAndStaySelected) {
  QTest::keyClick(app_.window(), Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return songs()->isVisible(); }, 3000));
  QTest::mouseClick(entries()->viewport(), Qt::LeftButton, {}, entries()->visualItemRect(entries()->item(1)).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 3; }, 3000));
  EXPECT_EQ(songs()->dragDropMode(), QAbstractItemView::DragDrop);

  // 晴天, dropped on the lower edge of 七里香's row.
  QTest::mouseClick(songs()->viewport(), Qt::LeftButton, {}, row_centre(0));
  // mimeData() returns an object the caller owns. The pointer keeps it alive through the three
  // events that refer to it.
  std::unique_ptr<QMimeData> rows_data(songs()->model()->mimeData(songs()->selectionModel()->selectedIndexes()));
  ASSERT_NE(rows_data, nullptr);
  const QRect second = songs()->visualRect(songs()->model()->index(1, 1));
  // One pixel above the bottom of row 1 means "after this row", so 晴天, 七里香, Qing Ge becomes 七里香,
  // 晴天, Qing Ge.
  EXPECT_TRUE(drop_rows(*songs(), QPoint(second.center().x(), second.bottom() - 1), rows_data.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return title(0) == QStringLiteral("七里香"); }, 5000));
  EXPECT_EQ(title(1), QStringLiteral("晴天"));
  EXPECT_EQ(title(2), QStringLiteral("Qing Ge"));
  EXPECT_EQ(songs()->selectionModel()->selectedRows().size(), 1);
  // The selection follows the song, from row 0 to row 1, rather than staying on the old row
  // number.
  EXPECT_TRUE(songs()->selectionModel()->isRowSelected(1, {}));

  // 七里香 and Qing Ge, below the last row: to the end, together.
  QTest::mouseClick(songs()->viewport(), Qt::LeftButton, {}, row_centre(0));
  QTest::mouseClick(songs()->viewport(), Qt::LeftButton, Qt::ControlModifier, row_centre(2));
  rows_data.reset(songs()->model()->mimeData(songs()->selectionModel()->selectedIndexes()));
  // Only the x of the old rectangle is reused; the y lies near the viewport's foot, under the
  // three rows. Moving rows 0 and 2 there leaves 晴天 first and keeps the pair in order.
  EXPECT_TRUE(drop_rows(*songs(), QPoint(second.center().x(), songs()->viewport()->height() - 2), rows_data.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return title(0) == QStringLiteral("晴天"); }, 5000));
  EXPECT_EQ(title(1), QStringLiteral("七里香"));
  EXPECT_EQ(title(2), QStringLiteral("Qing Ge"));
  EXPECT_TRUE(songs()->selectionModel()->isRowSelected(1, {}));
  EXPECT_TRUE(songs()->selectionModel()->isRowSelected(2, {}));

  // Text from elsewhere is not taken.
  QMimeData text;
  text.setText(QStringLiteral("http://elsewhere.example/x.mp3"));
  EXPECT_FALSE(drop_rows(*songs(), row_centre(0), &text));
  // A move or insert started by mistake would show up later, so it gets a moment to reach the
  // model before the rows are counted.
  QTest::qWait(50);
  EXPECT_EQ(rows(), 3);

  // The history keeps its order.
  QTest::mouseClick(entries()->viewport(), Qt::LeftButton, {}, entries()->visualItemRect(entries()->item(2)).center());
  // The drag mode changes from the DragDrop seen on the seeded list to NoDragDrop, which also
  // shows that the history has been loaded.
  ASSERT_TRUE(QTest::qWaitFor([&] { return songs()->dragDropMode() == QAbstractItemView::NoDragDrop; }, 3000));
}

TEST_F(LibraryWindow, ARefreshKeepsTheScrolledViewAndTheSelectedSong) {
  bool seeded = false;
  session_.write(
      [](Database& db) {
        std::vector<Song> many;
        // Three hundred rows are enough to overfill the viewport, so there is a scroll position to
        // lose.
        for (int n = 0; n < 300; ++n)
          many.push_back(
              Song{"Song " + std::to_string(n), "S", "http://many.example/" + std::to_string(n) + ".mp3", "", "qq"});
        return add_songs(db, *create_list(db, "many", 1).value, many, std::nullopt, Duplicates::Keep, 1);
      },
      [&](DbResult<AddReport>) { seeded = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return seeded; }, 10000));
  QTest::keyClick(app_.window(), Qt::Key_L, Qt::ControlModifier);
  // The new list makes six entries and takes position 2, right after 夜里听, pushing the history
  // down.
  ASSERT_TRUE(QTest::qWaitFor([&] { return entries()->isVisible() && entries()->count() == 6; }, 3000));
  QTest::mouseClick(entries()->viewport(), Qt::LeftButton, {}, entries()->visualItemRect(entries()->item(2)).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 300; }, 3000));

  // Scrolling is repeated inside the condition because a call made before the table is laid out
  // may not take effect. indexAt() gives row -1 where there is no row, which fails the test for >
  // 100 too.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        songs()->scrollTo(songs()->model()->index(150, 0), QAbstractItemView::PositionAtTop);
        return songs()->indexAt(QPoint(1, 1)).row() > 100;
      },
      3000));
  // The top row is measured, not assumed to be 150, and the song clicked is two rows below it,
  // well inside the view.
  const int top = songs()->indexAt(QPoint(1, 1)).row();
  QTest::mouseClick(songs()->viewport(), Qt::LeftButton, {}, row_centre(top + 2));
  ASSERT_TRUE(songs()->selectionModel()->isRowSelected(top + 2, {}));

  // Another list changes: this one is read again.
  bool changed = false;
  session_.write(
      [](Database& db) {
        // The favourite is a song outside the list shown, so its 300 rows stay the same and any
        // jump comes from the refresh itself.
        return set_favourite(db, Song{"F", "S", "http://f.example/f.mp3", "", "qq"}, true, 1);
      },
      [&](DbResult<Done>) {
        // The write is followed by an announcement that the lists changed, which sets off the
        // refresh under test.
        session_.announce(LibrarySession::Change::Lists);
        changed = true;
      });
  ASSERT_TRUE(QTest::qWaitFor([&] { return changed; }, 5000));
  // The new count beside 我喜欢 is the visible sign that the refresh has arrived; checking the scroll
  // position sooner could pass before anything was read again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return entries()->item(0)->text() == QStringLiteral("我喜欢 (1)"); }, 3000));
  EXPECT_EQ(songs()->indexAt(QPoint(1, 1)).row(), top);
  EXPECT_EQ(songs()->selectionModel()->selectedRows().size(), 1);
  EXPECT_TRUE(songs()->selectionModel()->isRowSelected(top + 2, {}));
  // The current index is checked apart from the selection, since Qt keeps the two separately and
  // keyboard movement starts from the current one.
  EXPECT_EQ(songs()->currentIndex().row(), top + 2);
}

}  // namespace
}  // namespace lirova::ui::qt
