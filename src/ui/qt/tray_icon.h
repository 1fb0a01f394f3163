// The tray icon (a StatusNotifierItem where the desktop offers one) and its
// menu: play/pause, previous, next, the sleep timer, the desktop lyrics (on
// and off, lock), show the window, quit.
// The player's buttons go through the strip's requests, as its own buttons
// do, so that the player controller decides; the tooltip names the song.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace lirova::ui::qt {

class PlayerStrip;
class DesktopLyrics;

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  // What the window's side of the menu does.
  struct WindowActions {
    std::function<void()> show_window;
    std::function<void()> quit;
  };

  TrayIcon(PlayerStrip& strip, const QIcon& icon, WindowActions actions, QObject* parent = nullptr);
  ~TrayIcon() override;

  // Whether the desktop shows tray icons at all.
  static bool available();
  // Adds the desktop lyrics' entries, which follow its state.
  void add_desktop_lyrics(DesktopLyrics& lyrics);
  void show();
  bool is_shown() const;

  QMenu& menu() const { return *menu_; }
  // The menu's entry of that name ("play_pause", "previous", "next",
  // "sleep_timer", "desktop_lyrics", "lock_desktop_lyrics", "show_window",
  // "quit"); null for any other.
  QAction* action(const char* name) const;
  QString tool_tip() const;

 private:
  void show_state();
  void show_song();

  PlayerStrip& strip_;
  QMenu* menu_ = nullptr;
  QSystemTrayIcon* icon_ = nullptr;
};

// The tooltip for a song: "Lirova" and, under it, title and singer. Nothing
// in it can be read as markup by any tray, which may guess rich text.
QString tray_tool_tip(const QString& title, const QString& singer);

}  // namespace lirova::ui::qt
