#include "ui/qt/main_window_extras.h"

#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <vector>

#include "ui/control_tables.h"
#include "ui/controls.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/views.h"
#include "ui/theme.h"
#include "ui/qt/widgets.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;

QWidget* child(QWidget& window, Control control) { return window.findChild<QWidget*>(object_name(control)); }

// The strip keeps its controls clear of the status line, at any size of the
// window.
void keep_clear_of_status_line(PlayerStrip& strip, QWidget& status) {
  strip.set_status_line(&status);
  const int strip_left = strip.x();
  strip.set_free_span(status.x() - strip_left, status.x() + status.width() - strip_left);
}

// The lyrics line being sung shows in the free part of the bottom strip,
// right of the site line's text; the lyrics panel lies over the right of the
// result list. These are parts of the strip, not controls of the window:
// they carry no control names. Their boxes are for the window's designed
// size, whatever size it has now.
void add_player_extras(QWidget& window) {
  auto* strip = qobject_cast<PlayerStrip*>(child(window, mw::player_strip));
  QWidget* status = child(window, mw::status_line);
  if (strip == nullptr || status == nullptr) return;
  keep_clear_of_status_line(*strip, *status);
  if (auto* frameless = qobject_cast<FramelessWindow*>(&window)) {
    QObject::connect(frameless, &FramelessWindow::laid_out, strip, [strip, status = QPointer<QWidget>(status)] {
      if (status) keep_clear_of_status_line(*strip, *status);
    });
  }

  const ControlSpec& site_row = control_spec(mw::site_line);
  const auto* site = qobject_cast<QLabel*>(child(window, mw::site_line));
  const int site_end = site == nullptr ? 0 : site_row.box.left + site->fontMetrics().horizontalAdvance(site->text());
  const int line_right = control_spec(mw::join_group_button).box.left - 8;
  const int line_left = std::max(site_end + 16, 300);
  auto* line = new TransparentLabel(QString(), painted::kLyricLineText, &window);
  follow_window(*line, WindowId::Main, {line_left, site_row.box.top, std::max(40, line_right - line_left), 24},
                kFollowBottomStretched);
  line->setAlignment(Qt::AlignCenter);
  line->set_takes_mouse_input(false);
  line->set_halo(painted::kLyricLineHalo);
  strip->set_lyric_line(line);

  auto* panel = new LyricsPanel(&window);
  const Box list = control_spec(mw::result_list).box;
  constexpr Follow kRightOfList{.left = false, .top = true, .right = true, .bottom = true};
  follow_window(*panel, WindowId::Main, {list.left + list.width - 1 - 300, list.top + 26, 300, 212}, kRightOfList);
  strip->set_lyrics_panel(panel);
}

// Tab walks the window as a user reads it: search, the tabs (全部 with the
// six, though it sits in the title strip), list, the player, download, then
// the title-strip buttons.
void set_tab_order(QWidget& window) {
  std::vector<QWidget*> chain;
  for (Control control : {mw::search_box, mw::search_button, mw::netease_tab, mw::qq_tab, mw::kugou_tab, mw::kuwo_tab,
                          mw::xiami_tab, mw::baidu_tab, mw::all_services_tab, mw::result_list, mw::load_more_button}) {
    if (QWidget* widget = child(window, control)) chain.push_back(widget);
  }
  if (auto* strip = qobject_cast<PlayerStrip*>(child(window, mw::player_strip)))
    for (QWidget* widget : strip->focus_chain()) chain.push_back(widget);
  for (Control control :
       {mw::download_button, mw::join_group_button, mw::menu_button, mw::minimise_button, mw::close_button}) {
    if (QWidget* widget = child(window, control)) chain.push_back(widget);
  }
  for (QWidget* widget : chain)
    if (widget->focusPolicy() == Qt::NoFocus) widget->setFocusPolicy(Qt::TabFocus);
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

}  // namespace

void finish_main_window(QWidget& window) {
  add_player_extras(window);
  set_tab_order(window);
}

}  // namespace lirova::ui::qt
