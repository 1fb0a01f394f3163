// The main window: borderless, 777 x 427, every control where the design puts
// it. Widgets are created bottom first, so creation order is stacking order.
#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include "ui/controls.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/views.h"
#include "ui/qt/widgets.h"

namespace lirova::ui::qt {

namespace {

namespace mw = main_window;

FlatButton* flat_button(QWidget* parent, Control control, const QString& text, FaceColours faces,
                        QRect geometry) {
  return place(new FlatButton(text, faces, parent), control, geometry.x(), geometry.y(),
               geometry.width(), geometry.height());
}

// The tabs are 120 wide and their left edges 128 apart, which leaves gaps of 8. The last one, at
// 648, ends at 768, level with the result list.
void add_service_tab(QWidget* window, Control control, const QString& caption, QColor own_colour,
                     int left) {
  place(new ClickableLabel(caption, own_colour, window), control, left, 73, 120, 24);
}

QTreeWidget* result_list(QWidget* window) {
  auto* list = place(new QTreeWidget(window), mw::超级列表框1, 8, 106, 760, 258);
  list->setFont(ui_font(12));
  list->setColumnCount(4);
  list->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("歌曲名称"), QStringLiteral("歌手名称"),
                         QStringLiteral("下载地址")});
  // Together 760, the width of the list. The last section does not stretch, so the address column
  // keeps its 410 until someone resizes it.
  const int widths[] = {50, 150, 150, 410};
  for (int column = 0; column < 4; ++column) list->setColumnWidth(column, widths[column]);
  list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list->header()->setStretchLastSection(false);
  list->setRootIsDecorated(false);
  // Lets the tree take one row's height for all of them, which is quick for long lists but holds
  // only while no row is taller than the others.
  list->setUniformRowHeights(true);
  list->setItemsExpandable(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setAllColumnsShowFocus(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return list;
}

// Positions in here count from the area's corner, which is at 1, 32 in the window: the button at
// 647, 2 shows at 648, 34. The white frame therefore starts at 8, 34 and forms the border around
// the search box, which build_main_window puts on the window itself at 16, 35. Move one and the
// other has to follow.
void build_content_area(QWidget* panel) {
  auto* area = place(new Panel(QColor(216, 214, 182), panel), mw::图片框3, 1, 32, 775, 365);
  place(new ShapeFrame(QColor(192, 192, 192), Qt::white, area), mw::外形框1, 7, 2, 633, 26);
  flat_button(area, mw::超级按钮1, QStringLiteral("查询"),
              {QColor(0, 145, 145), QColor(2, 146, 187), QColor(3, 155, 229)}, QRect(647, 2, 120, 26));
  flat_button(area, mw::超级按钮2, QStringLiteral("加载更多"),
              {QColor(192, 96, 0), QColor(255, 128, 0), QColor(192, 96, 0)}, QRect(7, 312, 760, 24));
  // Stands for the download web view; downloads go through the download
  // manager, so it only keeps the name and place.
  place(new QWidget(area), mw::超文本浏览框1, 471, 112, 280, 200);
}

void build_background_panel(QWidget* window, const Settings& settings) {
  // Fills the whole window from 0, 0, so positions in this panel are the same as positions in the
  // window.
  auto* panel = place(new Panel(QColor(128, 128, 192), window), mw::图片框2, 0, 0, 777, 427);
  place(new PictureButton(PictureButton::Symbol::Minimise, panel), mw::最小化, 713, 5, 24, 24);
  place(new PictureButton(PictureButton::Symbol::Close, panel), mw::关闭, 744, 5, 24, 24);
  place(new PictureButton(PictureButton::Symbol::Menu, panel), mw::菜单, 682, 5, 24, 24);
  build_content_area(panel);

  // The host is read from the settings once, here; a later change to them does not reach the
  // label.
  const QString site = QStringLiteral("    vudariviz") + QString(14, QLatin1Char(' ')) +
                       to_qstring(settings.api_host);
  place(new TransparentLabel(site, Qt::white, panel), mw::透明标签2, 0, 400, 504, 24);
  flat_button(panel, mw::超级按钮3, QStringLiteral("下载"),
              {QColor(91, 142, 180), QColor(71, 119, 154), QColor(91, 142, 180)}, QRect(727, 365, 41, 32));
  auto* clock_line = place(new TransparentLabel(QString(), QColor(0, 255, 0), panel), mw::透明标签5, 264,
                           8, 248, 16);
  clock_line->setAlignment(Qt::AlignCenter);
  clock_line->set_takes_mouse_input(false);

  // Only made here, with a tick of one second; it is neither started nor connected. The panel owns
  // it, and its object name is the way to find it.
  auto* clock = new QTimer(panel);
  clock->setObjectName(object_name(mw::时钟1));
  clock->setInterval(1000);

  // Stands for the join-group web view; the page opens in the desktop browser.
  auto* join_view = place(new QWidget(panel), mw::超文本浏览框2, 456, 400, 48, 24);
  // A child hidden explicitly stays hidden when its window is shown.
  join_view->hide();
  flat_button(panel, mw::超级按钮4, QStringLiteral("加入QQ群"),
              {QColor(255, 80, 128), QColor(255, 0, 0), QColor(255, 0, 255)}, QRect(705, 396, 64, 30));
}

}  // namespace

// The order of the calls matters, as a later sibling lies over an earlier one: the background
// panel has to come first, or it would cover the search box, the tabs and the list. The window is
// returned unshown, with its controls as children. finish_main_window looks controls up by name
// and passes over those it does not find, so it must run after this.
QWidget* build_main_window(const Settings& settings) {
  auto* window = new FramelessWindow(777, 427, 32);
  window->setObjectName(QStringLiteral("MainWindow"));
  window->setWindowTitle(QStringLiteral("Lirova"));
  window->setFont(ui_font(12));

  build_background_panel(window, settings);

  auto* search_box = place(new QLineEdit(window), mw::编辑框1, 16, 35, 624, 24);
  // The white frame in the content area already draws the border.
  search_box->setFrame(false);
  search_box->setFont(ui_font(14));
  // Fixes black on white, so that a dark desktop theme does not change the box while the frame
  // around it stays white.
  QPalette palette = search_box->palette();
  palette.setColor(QPalette::Text, Qt::black);
  palette.setColor(QPalette::Base, Qt::white);
  search_box->setPalette(palette);

  add_service_tab(window, mw::网易, QStringLiteral("网  易"), QColor(255, 128, 192), 8);
  add_service_tab(window, mw::QQ, QStringLiteral("Ｑ  Ｑ"), QColor(128, 160, 128), 136);
  add_service_tab(window, mw::酷狗, QStringLiteral("酷  狗"), QColor(0, 136, 255), 264);
  add_service_tab(window, mw::酷我, QStringLiteral("酷  我"), QColor(255, 128, 0), 392);
  add_service_tab(window, mw::虾米, QStringLiteral("虾  米"), QColor(0, 128, 0), 520);
  add_service_tab(window, mw::百度, QStringLiteral("百  度"), QColor(128, 128, 0), 648);

  // Has to be made before the status line that lies over it. It ends at 727, where the download
  // button begins.
  place(new PlayerStrip(window), mw::播放器1, 7, 365, 720, 32);
  result_list(window);

  // The status line lies over the player strip; clicks go through to the
  // player's own controls.
  auto* status = place(new TransparentLabel(QString(), QColor(255, 0, 0), window), mw::透明标签1, 232,
                       364, 472, 32);
  status->set_takes_mouse_input(false);
  // Works on a copy of the font, so bold stays with this label and does not spread to the window's
  // other controls.
  QFont status_font = ui_font(13);
  status_font.setBold(true);
  status->setFont(status_font);
  status->set_halo(QColor(40, 40, 40));  // readable over the player's own controls

  auto* title = place(new TransparentLabel(QStringLiteral("LirovaV2.0"), Qt::white, window), mw::透明标签3,
                      16, 3, 144, 24);
  title->setFont(ui_font(14));
  // The title is only text; the mouse goes through to what lies beneath it.
  title->set_takes_mouse_input(false);
  return window;
}

}  // namespace lirova::ui::qt
