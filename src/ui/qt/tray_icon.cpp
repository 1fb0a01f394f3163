/*
 * Puts the player's controls into a tray menu and keeps the menu and the tooltip in step with the
 * player. Clicks go out as the strip's signals or the window's callbacks; changes come back
 * through the signals of the engine and the strip, which end in show_state and show_song. The
 * entries are not stored: they are found again by object name, so the names given when the menu is
 * built must match those looked up later.
 */
#include "ui/qt/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <utility>

#include "ui/qt/desktop_lyrics.h"
#include "ui/qt/media_engine.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"

namespace lirova::ui::qt {

// Title "a" and singer "b" give "Lirova" with "a - b" on the line below; with both empty, "Lirova"
// stands alone.
QString tray_tool_tip(const QString& title, const QString& singer) {
  QString song = singer.isEmpty() ? title : title + QStringLiteral(" - ") + singer;
  // A tray that guesses rich text sees a tag only after '<': the full-width
  // sign reads the same in Chinese text and starts none.
  song.replace(QLatin1Char('<'), QChar(0xFF1C));
  // A line break inside a title would otherwise spread the song over more than one line.
  song.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return song.trimmed().isEmpty() ? QStringLiteral("Lirova") : QStringLiteral("Lirova\n") + song.trimmed();
}

TrayIcon::TrayIcon(PlayerStrip& strip, const QIcon& icon, WindowActions actions, QObject* parent)
    : QObject(parent), strip_(strip), menu_(new QMenu()), icon_(new QSystemTrayIcon(icon, this)) {
  menu_->setObjectName(QStringLiteral("tray_menu"));
  const auto add = [this](const char* name, const QString& text, auto slot) {
    QAction* action = menu_->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  add("play_pause", QStringLiteral("播放"), [this] { emit strip_.play_pause_requested(); });
  add("previous", QStringLiteral("上一首"), [this] { emit strip_.previous_requested(); });
  add("next", QStringLiteral("下一首"), [this] { emit strip_.next_requested(); });
  menu_->addSeparator();
  add("sleep_timer", QStringLiteral("定时暂停…"), [this] { emit strip_.sleep_timer_requested(); });
  menu_->addSeparator();
  // Either callback may be empty, and its entry then does nothing.
  add("show_window", QStringLiteral("显示主窗口"), [show = std::move(actions.show_window)] {
    if (show) show();
  });
  add("quit", QStringLiteral("退出"), [quit = std::move(actions.quit)] {
    if (quit) quit();
  });
  icon_->setContextMenu(menu_);
  // A click on the icon itself brings the window; the menu has the rest.
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Goes through the menu entry, so a click on the icon and the entry run the same callback.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) action("show_window")->trigger();
  });

  MediaEngine& engine = strip_.engine();
  connect(&engine, &MediaEngine::state_changed, this, &TrayIcon::show_state);
  connect(&engine, &MediaEngine::song_changed, this, &TrayIcon::show_song);
  connect(&strip_, &PlayerStrip::neighbours_changed, this, &TrayIcon::show_state);
  // The signals report later changes only, so the present state and song are filled in here.
  show_state();
  show_song();
}

// The menu has no parent (a tray menu is a top-level window of its own).
TrayIcon::~TrayIcon() {
  // The icon is a child of this object and is destroyed only after this body, so it must let go of
  // the menu before the menu is deleted.
  icon_->setContextMenu(nullptr);
  delete menu_;
}

// Places both entries and a separator just above "show_window", which must already be in the menu.
// Call it once: a second call would add another pair under the same names.
void TrayIcon::add_desktop_lyrics(DesktopLyrics& lyrics) {
  QAction* before = action("show_window");
  auto* shown = new QAction(QStringLiteral("桌面歌词"), menu_);
  shown->setObjectName(QStringLiteral("desktop_lyrics"));
  shown->setCheckable(true);
  auto* locked = new QAction(QStringLiteral("锁定桌面歌词"), menu_);
  locked->setObjectName(QStringLiteral("lock_desktop_lyrics"));
  locked->setCheckable(true);
  menu_->insertAction(before, shown);
  menu_->insertAction(before, locked);
  menu_->insertSeparator(before);
  const auto follow = [shown, locked, &lyrics] {
    // Without the blockers, setChecked would emit toggled and send the lyrics' own state back to
    // them as a command.
    const QSignalBlocker quiet_shown(shown);
    const QSignalBlocker quiet_locked(locked);
    shown->setChecked(lyrics.isVisible());
    locked->setChecked(lyrics.locked());
    locked->setEnabled(lyrics.isVisible());
  };
  follow();
  // The receiver bounds each connection: this one ends with the menu entry, the two below end with
  // the lyrics, so none calls into a destroyed object.
  connect(&lyrics, &DesktopLyrics::state_changed, shown, follow);
  connect(shown, &QAction::toggled, &lyrics, [&lyrics](bool on) { lyrics.set_shown(on); });
  connect(locked, &QAction::toggled, &lyrics, [&lyrics](bool on) { lyrics.set_locked(on); });
}

bool TrayIcon::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayIcon::show() { icon_->show(); }

bool TrayIcon::is_shown() const { return icon_->isVisible(); }

// Searches only the menu's direct children, which is why each entry is created with the menu as
// its parent. The callers here use the result without a null check, so a renamed entry needs its
// lookups changed too.
QAction* TrayIcon::action(const char* name) const {
  return menu_->findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

QString TrayIcon::tool_tip() const { return icon_->toolTip(); }

void TrayIcon::show_state() {
  const MediaEngine::State state = strip_.engine().state();
  QAction* play_pause = action("play_pause");
  // Only Playing offers a pause; in every other state the entry reads "play".
  play_pause->setText(state == MediaEngine::State::Playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
  action("previous")->setEnabled(strip_.has_previous());
  action("next")->setEnabled(strip_.has_next());
}

void TrayIcon::show_song() {
  const Song& song = strip_.engine().song();
  icon_->setToolTip(tray_tool_tip(to_qstring(song.title), to_qstring(song.singer)));
  // A new song refreshes the entries too, not just the tooltip.
  show_state();
}

}  // namespace lirova::ui::qt
