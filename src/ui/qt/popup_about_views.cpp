// The popup menu and the About window.
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/controls.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/views.h"
#include "ui/qt/widgets.h"

namespace lirova::ui::qt {

namespace {

// A shade darker than the main window's title strip, so the menu stands out
// from the window it drops from.
FaceColours menu_faces() { return {QColor(84, 84, 136), QColor(116, 116, 180), QColor(66, 66, 108)}; }

// The returned label lets callers chain further calls such as setAlignment() or setWordWrap(). The
// geometry is relative to parent, so text inside a row counts from the row's own corner.
TransparentLabel* label(QWidget* parent, Control control, const QString& text, QRect geometry) {
  return place(new TransparentLabel(text, Qt::black, parent), control, geometry.x(), geometry.y(),
               geometry.width(), geometry.height());
}

// The width of 250 matches the panel behind it, so a row spans the whole panel. Labels of 240
// placed at 5 leave 5 free on each side.
ShapeFrame* row(QWidget* parent, Control control, int top, int height = 30) {
  return place(new ShapeFrame(QColor(220, 220, 220), Qt::white, parent), control, 0, top, 250, height);
}

// The application's emblem: two beamed notes on a rounded tile in the main
// window's colours, drawn at 128 x 128.
QPixmap emblem() {
  // The coordinates below are fixed for a side of 128; only the tile follows kSize, so another
  // size means redrawing the notes too.
  constexpr int kSize = 128;
  QPixmap picture(kSize, kSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);

  QLinearGradient tile(0, 0, 0, kSize);
  tile.setColorAt(0, QColor(156, 156, 220));
  tile.setColorAt(1, QColor(96, 96, 160));
  painter.setPen(Qt::NoPen);
  painter.setBrush(tile);
  painter.drawRoundedRect(QRectF(4, 4, kSize - 8, kSize - 8), 26, 26);

  painter.setBrush(Qt::white);
  QPainterPath notes;
  // The beam climbs 12 from left to right, and so does the top of each stem: the left one runs
  // from 38 to 90, the right one from 26 to 78.
  notes.addPolygon(QPolygonF({QPointF(48, 38), QPointF(94, 26), QPointF(94, 40), QPointF(48, 52)}));
  notes.addRect(QRectF(48, 38, 7, 52));
  notes.addRect(QRectF(87, 26, 7, 52));
  // The beam overlaps both stems. The path's default odd-even rule would leave those overlaps
  // unpainted; the three shapes run the same way round, so winding fills them.
  notes.setFillRule(Qt::WindingFill);
  painter.drawPath(notes);
  // Each head is centred at the foot of its stem and 7 to the left of it. Drawing around a moved
  // origin lets both share one tilted ellipse; save() and restore() keep the second head from
  // adding to the first one's shift.
  for (const QPointF& head : {QPointF(41, 90), QPointF(80, 78)}) {
    painter.save();
    painter.translate(head);
    painter.rotate(-20);
    painter.drawEllipse(QRectF(-13, -9, 26, 18));
    painter.restore();
  }
  return picture;
}

}  // namespace

// The window comes back unshown and without a parent, so whoever takes it shows and deletes it.
// Three buttons of 46 fill its height of 138.
QWidget* build_menu_popup() {
  namespace mp = menu_popup;
  auto* window = new FramelessWindow(134, 138, 0);
  window->setObjectName(QStringLiteral("MenuPopup"));
  window->setWindowTitle(QStringLiteral("Lirova"));
  window->move(50, 50);
  auto* picture = place(new Panel(QColor(84, 84, 136), window), mp::图片框1, 0, 0, 134, 138);
  place(new FlatButton(QStringLiteral("关于我们"), menu_faces(), picture), mp::超级按钮1, 0, 0, 134, 46);
  place(new FlatButton(QStringLiteral("加入我们"), menu_faces(), window), mp::超级按钮2, 0, 46, 134, 46);
  place(new FlatButton(QStringLiteral("加入我们"), menu_faces(), window), mp::超级按钮3, 0, 92, 134, 46);
  return window;
}

QWidget* build_about_window(const Settings& settings) {
  namespace aw = about_window;
  auto* window = new FramelessWindow(248, 480, 28);
  window->setObjectName(QStringLiteral("AboutWindow"));
  window->setWindowTitle(QStringLiteral("Lirova"));
  window->move(50, 50);

  // The panel is 250 wide in a window of 248 and starts at -1, so one pixel on either side is cut
  // off. Everything placed on it therefore sits one pixel further left and up in the window.
  auto* picture = place(new Panel(QColor(245, 245, 245), window), aw::图片框1, -1, -1, 250, 480);
  auto* strip = place(new ShapeFrame(QColor(128, 128, 192), QColor(128, 128, 192), picture), aw::外形框7, 0,
                      0, 250, 28);
  place(new FlatButton(QStringLiteral("×"), {QColor(128, 128, 192), QColor(232, 17, 35), QColor(241, 112, 122)},
                       strip),
        aw::关闭, 224, 0, 25, 25);
  auto* title = place(new TransparentLabel(QStringLiteral("关于"), Qt::white, strip), aw::透明标签1, 65, 8, 120, 16);
  title->setAlignment(Qt::AlignCenter);
  title->set_takes_mouse_input(false);
  // This tall frame is made before the rows, so it lies behind them as their background: 29 + 451
  // reaches the panel's end at 480.
  row(picture, aw::外形框8, 29, 451);
  auto* logo = place(new QLabel(picture), aw::图片框3, 85, 49, 80, 80);
  // The emblem is 128 wide and the label 80, so the picture must be scaled to fit; otherwise only
  // part of it would show.
  logo->setPixmap(emblem());
  logo->setScaledContents(true);
  label(picture, aw::透明标签6, QStringLiteral("版本号：1.1"), QRect(0, 136, 250, 16))
      ->setAlignment(Qt::AlignCenter);
  label(row(picture, aw::外形框1, 167), aw::透明标签2, QStringLiteral("   软件名称：Lirova"), QRect(5, 0, 240, 30));
  label(row(picture, aw::外形框2, 206), aw::透明标签3,
        QStringLiteral("   QQ：") + to_qstring(settings.contact_number), QRect(5, 0, 240, 30));
  label(picture, aw::透明标签7,
        QStringLiteral("点击QQ群立即加入我们 > 电脑登录QQ > 自动打开QQ群页面 > 申请加入."),
        QRect(10, 242, 230, 32))
      ->setWordWrap(true);
  label(row(picture, aw::外形框4, 285), aw::透明标签5, QStringLiteral("    最新动态"), QRect(5, 0, 240, 30));
  label(row(picture, aw::外形框5, 324), aw::透明标签8, QStringLiteral("    官网"), QRect(5, 0, 240, 30));
  label(row(picture, aw::外形框6, 363), aw::透明标签9, QStringLiteral("    分享资源"), QRect(5, 0, 240, 30));
  label(picture, aw::透明标签15, QStringLiteral("本资源为论坛发帖/百度云分享文件"), QRect(10, 399, 230, 16));
  // The only row that does something: it looks like a link.
  auto* feedback = place(new TransparentLabel(QStringLiteral("反馈提交"), QColor(0, 102, 204),
                                             row(picture, aw::外形框3, 422)),
                         aw::透明标签14, 5, 0, 240, 30);
  feedback->setIndent(12);
  feedback->setCursor(Qt::PointingHandCursor);
  // The arrows belong to the window, not the panel, and are made after it, so they lie on top. The
  // row at 167 starts at 166 in the window, which leaves 5 above and 5 below an arrow of 20 at
  // 171.
  label(window, aw::透明标签11, QStringLiteral(">"), QRect(223, 171, 20, 20));
  label(window, aw::透明标签10, QStringLiteral(">"), QRect(223, 210, 20, 20));
  label(window, aw::透明标签12, QStringLiteral(">"), QRect(223, 289, 20, 20));
  label(window, aw::透明标签13, QStringLiteral(">"), QRect(223, 328, 20, 20));
  label(window, aw::透明标签4, QStringLiteral(">"), QRect(223, 367, 20, 20));
  return window;
}

}  // namespace lirova::ui::qt
