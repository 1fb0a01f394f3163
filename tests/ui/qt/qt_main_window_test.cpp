// The real main window as the Qt back end builds and shows it.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QHeaderView>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "ui/controls.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/widgets.h"
#include "qt_test_support.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;
using testing::RecordingSink;

class MainWindowView : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings settings;
    settings.api_host = "music.example.net";
    ws_ = std::make_unique<QtWindowSystem>(settings, [] {});
    ws_->set_event_sink(&sink_);
    ws_->load_window(WindowId::Main);
    window_ = ws_->window_widget(WindowId::Main);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }

  QWidget* widget(Control control) const { return qobject_cast<QWidget*>(ws_->control_object(control)); }

  RecordingSink sink_;
  std::unique_ptr<QtWindowSystem> ws_;
  QWidget* window_ = nullptr;
};

struct Placement {
  Control control;
  QRect geometry;  // relative to the parent
};

// Each parent's controls from the bottom of the stack to the top.
const std::vector<std::pair<std::string_view, std::vector<Placement>>>& design() {
  static const std::vector<std::pair<std::string_view, std::vector<Placement>>> layers = {
      {"MainWindow",
       {{mw::图片框2, {0, 0, 777, 427}},
        {mw::编辑框1, {16, 35, 624, 24}},
        {mw::网易, {8, 73, 120, 24}},
        {mw::QQ, {136, 73, 120, 24}},
        {mw::酷狗, {264, 73, 120, 24}},
        {mw::酷我, {392, 73, 120, 24}},
        {mw::虾米, {520, 73, 120, 24}},
        {mw::百度, {648, 73, 120, 24}},
        {mw::播放器1, {7, 365, 720, 32}},
        {mw::超级列表框1, {8, 106, 760, 258}},
        {mw::透明标签1, {232, 364, 472, 32}},
        {mw::透明标签3, {16, 3, 144, 24}}}},
      {"图片框2",
       {{mw::最小化, {713, 5, 24, 24}},
        {mw::关闭, {744, 5, 24, 24}},
        {mw::菜单, {682, 5, 24, 24}},
        {mw::图片框3, {1, 32, 775, 365}},
        {mw::透明标签2, {0, 400, 504, 24}},
        {mw::超级按钮3, {727, 365, 41, 32}},
        {mw::透明标签5, {264, 8, 248, 16}},
        {mw::超文本浏览框2, {456, 400, 48, 24}},
        {mw::超级按钮4, {705, 396, 64, 30}}}},
      {"图片框3",
       {{mw::外形框1, {7, 2, 633, 26}},
        {mw::超级按钮1, {647, 2, 120, 26}},
        {mw::超级按钮2, {7, 312, 760, 24}},
        {mw::超文本浏览框1, {471, 112, 280, 200}}}},
  };
  return layers;
}

TEST_F(MainWindowView, EveryControlHasItsParentPlaceAndStackingOrder) {
  for (const auto& [parent_name, controls] : design()) {
    SCOPED_TRACE(std::string(parent_name));
    std::vector<std::string> expected_order;
    for (const Placement& placement : controls) {
      const std::string name(placement.control.name);
      SCOPED_TRACE(name);
      QWidget* control = widget(placement.control);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->parentWidget()->objectName().toStdString(), parent_name);
      EXPECT_EQ(control->geometry(), placement.geometry);
      expected_order.push_back(name);
    }
    // A widget's children list is its stacking order, bottom first.
    QWidget* parent = parent_name == "MainWindow" ? window_ : window_->findChild<QWidget*>(QString::fromUtf8(
                                                                 parent_name.data(), qsizetype(parent_name.size())));
    std::vector<std::string> actual_order;
    for (QObject* child : parent->children())
      if (child->isWidgetType() && !child->objectName().isEmpty()) actual_order.push_back(child->objectName().toStdString());
    EXPECT_EQ(actual_order, expected_order);
  }
  // Window coordinates of the controls inside the content area.
  EXPECT_EQ(widget(mw::超级按钮1)->mapTo(window_, QPoint(0, 0)), QPoint(648, 34));
  EXPECT_EQ(widget(mw::超文本浏览框1)->mapTo(window_, QPoint(0, 0)), QPoint(472, 144));
  EXPECT_TRUE(qobject_cast<PlayerStrip*>(widget(mw::播放器1)) != nullptr);
}

TEST_F(MainWindowView, IsABorderless777By427WindowCalledLirovaInTheMiddleOfTheScreen) {
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Lirova"));
  EXPECT_TRUE(window_->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(window_->frameGeometry().size(), QSize(777, 427));
  EXPECT_TRUE(window_->isVisible());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE((window_->frameGeometry().center() - screen.center()).manhattanLength(), 2);
  EXPECT_EQ(ws_->window_width(WindowId::Main), 777);
  EXPECT_EQ(ws_->window_left(WindowId::Main), window_->frameGeometry().left());
}

TEST_F(MainWindowView, StartsWithTheDesignTextsColoursAndColumns) {
  const std::vector<std::pair<Control, const char*>> texts = {
      {mw::透明标签3, "LirovaV2.0"},  {mw::透明标签1, ""},        {mw::编辑框1, ""},
      {mw::透明标签5, ""},            {mw::超级按钮1, "查询"},     {mw::超级按钮2, "加载更多"},
      {mw::超级按钮3, "下载"},        {mw::超级按钮4, "加入QQ群"}, {mw::网易, "网  易"},
      {mw::QQ, "Ｑ  Ｑ"},             {mw::酷狗, "酷  狗"},        {mw::酷我, "酷  我"},
      {mw::虾米, "虾  米"},           {mw::百度, "百  度"},
      {mw::透明标签2, "    vudariviz              music.example.net"},
  };
  for (const auto& [control, expected] : texts) {
    SCOPED_TRACE(std::string(control.name));
    EXPECT_EQ(ws_->text(control), gbk(expected));
  }

  const std::vector<std::pair<Control, QColor>> faces = {
      {mw::超级按钮1, QColor(0, 145, 145)},
      {mw::超级按钮2, QColor(192, 96, 0)},
      {mw::超级按钮3, QColor(91, 142, 180)},
      {mw::超级按钮4, QColor(255, 80, 128)},
  };
  for (const auto& [control, face] : faces)
    EXPECT_EQ(qobject_cast<FlatButton*>(widget(control))->face_colour(), face) << control.name;
  for (const Control tab : {mw::网易, mw::QQ, mw::酷狗, mw::酷我, mw::虾米, mw::百度}) {
    auto* label = qobject_cast<ClickableLabel*>(widget(tab));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->tab_style(), 0);
    EXPECT_EQ(label->tab_colour(), QColor(Qt::white));
  }
  EXPECT_EQ(widget(mw::透明标签1)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(widget(mw::透明标签5)->palette().color(QPalette::WindowText), QColor(0, 255, 0));
  EXPECT_EQ(qobject_cast<ShapeFrame*>(widget(mw::外形框1))->line_colour(), QColor(192, 192, 192));
  EXPECT_EQ(widget(mw::图片框2)->palette().color(QPalette::Window), QColor(128, 128, 192));
  EXPECT_EQ(widget(mw::图片框3)->palette().color(QPalette::Window), QColor(216, 214, 182));

  auto* list = qobject_cast<QTreeWidget*>(widget(mw::超级列表框1));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->columnCount(), 4);
  const QStringList titles = {QStringLiteral("序号"), QStringLiteral("歌曲名称"), QStringLiteral("歌手名称"),
                              QStringLiteral("下载地址")};
  const int widths[] = {50, 150, 150, 410};
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(list->headerItem()->text(column), titles[column]);
    EXPECT_EQ(list->columnWidth(column), widths[column]);
  }
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list->font().pixelSize(), 12);

  EXPECT_TRUE(widget(mw::超文本浏览框2)->isHidden());
  EXPECT_FALSE(widget(mw::超文本浏览框1)->isHidden());
  auto* clock = qobject_cast<QTimer*>(ws_->control_object(mw::时钟1));
  ASSERT_NE(clock, nullptr);
  EXPECT_TRUE(clock->isActive());
  EXPECT_EQ(clock->interval(), 1000);
}

TEST_F(MainWindowView, HanTextUsesSimplifiedChineseFonts) {
  const QFont title = widget(mw::透明标签3)->font();
  EXPECT_EQ(title.pixelSize(), 14);
  EXPECT_EQ(title.families().value(0), QStringLiteral("Microsoft YaHei"));
  EXPECT_TRUE(title.families().contains(QStringLiteral("Noto Sans CJK SC")));
  EXPECT_EQ(widget(mw::网易)->font().pixelSize(), 12);
  // Without Microsoft YaHei the window falls back to a font with SC glyph forms.
  const QFontInfo used(widget(mw::网易)->font());
  EXPECT_TRUE(used.family() == QStringLiteral("Microsoft YaHei") || used.family().contains(QStringLiteral("CJK SC")) ||
              used.family() == QStringLiteral("WenQuanYi Micro Hei"))
      << used.family().toStdString();
}

TEST_F(MainWindowView, LabelsOverOtherControlsLetTheMouseThrough) {
  for (const Control label : {mw::透明标签3, mw::透明标签5, mw::透明标签1})
    EXPECT_TRUE(widget(label)->testAttribute(Qt::WA_TransparentForMouseEvents)) << label.name;
  // A press on the status line reaches the player strip below it.
  const QPoint inside_status = widget(mw::透明标签1)->geometry().center();
  QWidget* hit = window_->childAt(inside_status);
  EXPECT_TRUE(hit == widget(mw::播放器1) || widget(mw::播放器1)->isAncestorOf(hit))
      << hit->metaObject()->className() << " " << hit->objectName().toStdString();
}

TEST_F(MainWindowView, DraggingTheTopStripMovesTheWindow) {
  const QPoint before = window_->pos();
  QTest::mousePress(window_, Qt::LeftButton, {}, QPoint(400, 15));
  QTest::mouseMove(window_, QPoint(450, 25));
  QTest::mouseRelease(window_, Qt::LeftButton, {}, QPoint(450, 25));
  EXPECT_EQ(window_->pos(), before + QPoint(50, 10));

  // Below the strip the window stays put.
  const QPoint after_drag = window_->pos();
  QTest::mousePress(window_, Qt::LeftButton, {}, QPoint(400, 415));
  QTest::mouseMove(window_, QPoint(450, 425));
  QTest::mouseRelease(window_, Qt::LeftButton, {}, QPoint(450, 425));
  EXPECT_EQ(window_->pos(), after_drag);
}

}  // namespace
}  // namespace lirova::ui::qt
