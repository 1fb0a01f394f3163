// What a listener sees and presses in the real window, headless, against the
// sample aggregator on 127.0.0.1: the selected tab's mark, measured on a grab
// of the window, the lyrics panel, and the list's End, Home and load-more.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "aggregator/catalogue.h"
#include "shown_list.h"
#include "support/local_aggregator.h"
#include "support/real_main_window.h"
#include "ui/controls.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/widgets.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;

// Relative luminance and contrast ratio as WCAG 2 defines them.
double luminance(QColor colour) {
  const auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

double contrast(QColor a, QColor b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of the image have.
QColor commonest_colour(const QImage& image) {
  std::map<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  QRgb commonest = 0;
  int most = 0;
  for (const auto& [rgb, count] : counts)
    if (count > most) std::tie(commonest, most) = std::tie(rgb, count);
  return QColor::fromRgb(commonest);
}

class ListenerInTheWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_.wait_until_active());
    strip_ = ws_.player_strip_widget();
    ASSERT_NE(strip_, nullptr);
  }

  QWidget* widget(Control control) const { return app_.widget(control); }
  QAbstractItemView* list() const { return qobject_cast<QAbstractItemView*>(widget(mw::result_list)); }
  QImage window_grab() const { return window_->grab().toImage(); }
  // Where a widget lies in a grab of the window.
  QRect in_window(const QWidget* w) const { return QRect(w->mapTo(window_, QPoint(0, 0)), w->size()); }
  void double_click_row(int row) {
    const QRect area = list()->visualRect(list()->model()->index(row, 1));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, area.center());
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, area.center());
  }

  lirova::testing::LocalAggregator aggregator_;
  lirova::testing::RealMainWindow app_{aggregator_.settings()};
  QtWindowSystem& ws_ = app_.ws();
  QWidget* window_ = app_.window();
  PlayerStrip* strip_ = nullptr;
};

TEST_F(ListenerInTheWindow, TheSelectedTabsMarkHoldsThreeToOneAgainstItsOwnAndItsNeighboursColours) {
  const std::array<Control, 6> tabs{mw::netease_tab, mw::qq_tab,    mw::kugou_tab,
                                    mw::kuwo_tab,    mw::xiami_tab, mw::baidu_tab};
  // A tab's own colour, read from the grab well inside its edge, beside its caption.
  const auto face = [&](const QImage& grab, Control tab) {
    const QRect box = in_window(widget(tab));
    return grab.pixelColor(box.left() + 6, box.top() + 6);
  };
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    SCOPED_TRACE(tabs[i].name);
    auto* label = qobject_cast<ClickableLabel*>(widget(tabs[i]));
    ASSERT_NE(label, nullptr);
    QTest::mousePress(label, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->tab_style() == kSelectedTabStyle; }));
    const QImage grab = window_grab();
    const QRect box = in_window(label);

    // The mark: a ring at least three pixels broad, one colour all round.
    const QColor mark = grab.pixelColor(box.left(), box.center().y());
    for (int depth = 0; depth < 3; ++depth) {
      for (const QPoint& at :
           {QPoint(box.left() + depth, box.center().y()), QPoint(box.right() - depth, box.center().y()),
            QPoint(box.center().x(), box.top() + depth), QPoint(box.center().x(), box.bottom() - depth),
            QPoint(box.left() + depth, box.top() + depth)}) {
        EXPECT_EQ(grab.pixelColor(at), mark) << at.x() << "," << at.y();
      }
    }

    std::vector<Control> measured{tabs[i]};
    if (i > 0) measured.push_back(tabs[i - 1]);
    if (i + 1 < tabs.size()) measured.push_back(tabs[i + 1]);
    for (const Control other : measured) {
      const QColor colour = face(grab, other);
      EXPECT_EQ(colour, qobject_cast<ClickableLabel*>(widget(other))->background()) << other.name;
      EXPECT_GE(contrast(mark, colour), 3.0) << "against " << other.name << " " << colour.name().toStdString();
    }
    // The neighbours carry no mark.
    for (const Control other : measured) {
      if (other == tabs[i]) continue;
      const QRect other_box = in_window(widget(other));
      EXPECT_EQ(grab.pixelColor(other_box.left(), other_box.center().y()), face(grab, other)) << other.name;
    }
  }
}

TEST_F(ListenerInTheWindow, TheLyricsPanelIsOpaqueEscapeClosesItAndItsButtonKeepsItsGlyph) {
  ASSERT_TRUE(app_.search("no-such-song-anywhere"));
  auto* button = strip_->findChild<QToolButton*>(QStringLiteral("lyrics_button"));
  ASSERT_NE(button, nullptr);
  double_click_row(0);
  ASSERT_TRUE(button->isEnabled());
  const QImage closed_button = button->grab().toImage();
  QTest::mouseClick(button, Qt::LeftButton);
  LyricsPanel* panel = strip_->lyrics_panel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->line_count() >= 3 && panel->current() >= 0; }, 20000));
  strip_->engine().pause();
  QTest::qWait(100);

  // The list underneath shows nowhere through the panel: taking it away
  // changes no pixel of the panel's area.
  const QRect area = in_window(panel);
  ASSERT_TRUE(area.intersects(in_window(list())));
  const QImage over_the_list = window_grab().copy(area);
  list()->hide();
  const QImage over_nothing = window_grab().copy(area);
  list()->show();
  EXPECT_TRUE(over_the_list == over_nothing);
  // Its lines stand out from its face.
  const QColor panel_face = commonest_colour(over_the_list);
  EXPECT_GE(contrast(panel_face, QColor(210, 210, 210)), 7.0);

  // Open, the button looks other than closed, and its glyph stands out from its face.
  const QImage open_button = button->grab().toImage();
  EXPECT_FALSE(open_button == closed_button);
  for (const QImage& look : {closed_button, open_button}) {
    const QColor button_face = commonest_colour(look);
    int glyph_pixels = 0;
    for (int y = 0; y < look.height(); ++y)
      for (int x = 0; x < look.width(); ++x) glyph_pixels += contrast(look.pixelColor(x, y), button_face) >= 3.0;
    EXPECT_GE(glyph_pixels, 20) << "face " << button_face.name().toStdString();
  }

  // Escape closes it wherever the focus is in the window, and only it.
  for (QWidget* focus : {static_cast<QWidget*>(list()), widget(mw::search_box)}) {
    if (!panel->isVisible()) QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(panel->isVisible());
    focus->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }));
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible()) << focus->objectName().toStdString();
    EXPECT_FALSE(button->isChecked());
    EXPECT_TRUE(window_->isVisible());
  }
}

TEST_F(ListenerInTheWindow, EndAndHomeKeepTheNumbersInSightAndLoadMoreShowsTheNewRows) {
  const int catalogue = static_cast<int>(sample::catalogue("netease")->size());
  ASSERT_GT(catalogue, 20) << "two pages to load";
  ASSERT_TRUE(app_.search("no-such-song-anywhere"));
  const int first_page = shown_rows(ws_);
  ASSERT_EQ(first_page, 20);
  QAbstractItemView* view = list();
  const auto in_sight = [&](int row, int column) {
    return view->viewport()->rect().contains(view->visualRect(view->model()->index(row, column)));
  };
  const auto current_row = [&] { return view->currentIndex().row(); };

  // A click on the title column, then End and Home.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(2, 1)).center());
  for (const auto& [key, row] :
       {std::pair{Qt::Key_End, first_page - 1}, std::pair{Qt::Key_Home, 0}, std::pair{Qt::Key_End, first_page - 1}}) {
    QTest::keyClick(view, key);
    EXPECT_EQ(current_row(), row) << key;
    EXPECT_TRUE(in_sight(row, 0)) << key;
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0) << key;
  }

  // Load more: the first new row comes into sight.
  QTest::keyClick(view, Qt::Key_Home);
  ASSERT_TRUE(in_sight(0, 0));
  QTest::mouseClick(widget(mw::load_more_button), Qt::LeftButton);
  const int two_pages = std::min(catalogue, 40);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_rows(ws_) == two_pages; }, 10000));
  QTest::qWait(50);
  EXPECT_TRUE(in_sight(first_page, 0));

  QTest::keyClick(view, Qt::Key_End);
  EXPECT_EQ(current_row(), two_pages - 1);
  EXPECT_TRUE(in_sight(two_pages - 1, 0));
}

}  // namespace
}  // namespace lirova::ui::qt
