// Lirova: obtains the settings, shows the main window and runs the event loop
// until the main window is destroyed.
//
// Environment variables for demonstrations and measurements:
//   LIROVA_EXIT_WHEN_SHOWN=1     quit once every widget of the main window that can be
//                                seen has been painted; stderr gets the memory then
//   LIROVA_EXIT_DELAY_MS=n       with the above: stay n ms longer (idle memory)
//   LIROVA_DEMO_QUERY=keyword    type the keyword into the search box and press Enter
//   LIROVA_DEMO_PLAY=row         then play that row (0-based) and open its lyrics panel
//   LIROVA_SCREENSHOT=file.png   save a picture of the main window, then quit
//   LIROVA_DOWNLOAD_DIR=folder   save every download there without asking
// LIROVA_DEBUG=1 logs why a search, play, download or feedback insert failed
// (ui/qt/diagnostics_log.h).
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/interface_scale.h"
#include "app/settings_reader.h"
#include "app/single_instance.h"
#include "app/state_file.h"
#include "app/state_keeper.h"
#include "app/stop_signals.h"
#include "app/version.h"
#include "app/window_platform.h"
#include "download/download_queue.h"
#include "library/download_queue_store.h"
#include "library/library_file.h"
#include "library/library_session.h"
#include "store/feedback_store.h"
#include "store/kept_note.h"
#include "ui/controls.h"
#include "ui/qt/chinese_translations.h"
#include "ui/qt/desktop_lyrics.h"
#include "ui/qt/diagnostics_log.h"
#include "ui/qt/download_manager.h"
#include "ui/qt/first_paint.h"
#include "ui/qt/media_engine.h"
#include "ui/qt/mpris.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/theme_follower.h"
#include "ui/qt/theme_paint.h"
#include "ui/qt/settings_file_offer.h"
#include "ui/qt/tray_icon.h"
#include "ui/ui_logic.h"

namespace {

Q_LOGGING_CATEGORY(lcWindow, "lirova.instance", QtInfoMsg)

using lirova::ui::WindowId;
using lirova::ui::qt::FirstPaintWatch;
using lirova::ui::qt::QtWindowSystem;

void type_and_press_enter(QtWindowSystem& ws, const std::string& keyword_utf8) {
  namespace mw = lirova::ui::main_window;
  ws.set_focus(mw::search_box);
  ws.set_text(mw::search_box, lirova::utf8_to_gbk(keyword_utf8));
  QObject* box = ws.control_object(mw::search_box);
  if (box == nullptr) return;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QCoreApplication::sendEvent(box, &press);
  QCoreApplication::sendEvent(box, &release);
}

// Enter on the row, as a user would play it, and the lyrics panel opened.
void play_row(QtWindowSystem& ws, int row) {
  namespace mw = lirova::ui::main_window;
  ws.result_list().select_row(row);
  ws.set_focus(mw::result_list);
  QObject* list = ws.control_object(mw::result_list);
  if (list == nullptr) return;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QCoreApplication::sendEvent(list, &press);
  if (lirova::ui::qt::PlayerStrip* strip = ws.player_strip_widget()) {
    if (auto* lyrics = strip->findChild<QAbstractButton*>(QStringLiteral("lyrics_button"))) lyrics->click();
  }
}

// Once the clock line has its first text (and a song its first lyrics), the
// picture shows a window in use.
void save_screenshot_later(QtWindowSystem& ws, const QString& path, int delay_ms) {
  QTimer::singleShot(delay_ms, &ws, [&ws, path] {
    QWidget* window = ws.window_widget(WindowId::Main);
    const bool saved = window != nullptr && window->grab().save(path);
    if (!saved) std::fprintf(stderr, "lirova: could not save the screenshot to %s\n", qPrintable(path));
    QCoreApplication::exit(0);
  });
}

// Brings the application's windows forward: the main window, or the About or
// feedback window that has taken its place.
void raise_windows() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || (window->windowFlags() & Qt::Popup) == Qt::Popup) continue;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->raise();
    window->activateWindow();
  }
}

// The main window back from the tray (unless the About or feedback window
// has taken its place), and the application's windows forward.
void bring_forward(QtWindowSystem& ws) {
  if (!ws.window_exists(WindowId::About) && !ws.window_exists(WindowId::Feedback))
    ws.set_window_visible(WindowId::Main, true);
  raise_windows();
  const QWidget* main_window = ws.window_widget(WindowId::Main);
  qCDebug(lcWindow, "the main window is %s", main_window != nullptr && main_window->isVisible() ? "shown" : "hidden");
}

// The desktop lyrics follow the strip; the strip's lyrics button menu turns
// them on and off and unlocks them; whatever the user changes is remembered.
std::unique_ptr<lirova::ui::qt::DesktopLyrics> make_desktop_lyrics(QtWindowSystem& ws, lirova::StateKeeper& keeper) {
  lirova::ui::qt::PlayerStrip* strip = ws.player_strip_widget();
  if (strip == nullptr) return nullptr;
  auto lyrics = std::make_unique<lirova::ui::qt::DesktopLyrics>(*strip);
  lirova::DesktopLyricsState remembered = keeper.state().desktop_lyrics;
  remembered.shown = false;  // shown once the window is up
  lyrics->apply(remembered);
  lirova::ui::qt::DesktopLyrics* shown = lyrics.get();
  strip->show_desktop_lyrics_state(false, shown->locked());
  QObject::connect(strip, &lirova::ui::qt::PlayerStrip::desktop_lyrics_toggled, shown,
                   [shown](bool on) { shown->set_shown(on); });
  QObject::connect(strip, &lirova::ui::qt::PlayerStrip::desktop_lyrics_unlock_requested, shown,
                   [shown] { shown->set_locked(false); });
  QObject::connect(shown, &lirova::ui::qt::DesktopLyrics::state_changed, strip, [strip, shown, &keeper] {
    strip->show_desktop_lyrics_state(shown->isVisible(), shown->locked());
    keeper.update([&](lirova::RememberedState& state) { state.desktop_lyrics = shown->state(); });
  });
  return lyrics;
}

// The tray, where the desktop has one: made after the first paint, so that
// start-up does not wait for it. Close to tray takes effect only then, so
// that a desktop without a tray closes as ever.
std::unique_ptr<lirova::ui::qt::TrayIcon> make_tray(QtWindowSystem& ws, lirova::ui::UiLogic& logic,
                                                    const lirova::Settings& settings,
                                                    lirova::ui::qt::DesktopLyrics* desktop_lyrics) {
  lirova::ui::qt::PlayerStrip* strip = ws.player_strip_widget();
  if (strip == nullptr || !lirova::ui::qt::TrayIcon::available()) return nullptr;
  lirova::ui::qt::TrayIcon::WindowActions actions;
  actions.show_window = [&ws] { bring_forward(ws); };
  actions.quit = [&ws] { ws.destroy_window(WindowId::Main); };
  auto tray = std::make_unique<lirova::ui::qt::TrayIcon>(*strip, QApplication::windowIcon(), std::move(actions));
  if (desktop_lyrics != nullptr) tray->add_desktop_lyrics(*desktop_lyrics);
  tray->show();
  logic.set_close_to_tray(lirova::closes_to_tray(settings));
  return tray;
}

// Downloads show in the main window. LIROVA_DOWNLOAD_DIR, when set, is where
// every song goes without asking; else the prompt opens where the user saved
// last, and each folder chosen comes back into the kept state.
lirova::ui::qt::DownloadManagerSetup download_setup(const lirova::Settings& settings, lirova::StateKeeper& keeper) {
  lirova::ui::qt::DownloadManagerSetup setup;
  setup.queue = lirova::ui::qt::queue_settings(settings);
  setup.folders = lirova::ui::qt::desktop_download_folders(qEnvironmentVariable("LIROVA_DOWNLOAD_DIR").toStdString());
  setup.remembered_folder = keeper.state().download_folder;
  setup.notifications = lirova::shows_notifications(settings);
  setup.on_folder_chosen = [&keeper](const std::string& folder) {
    keeper.update([&](lirova::RememberedState& state) { state.download_folder = folder; });
  };
  return setup;
}

// The settings window's reach: the remembered download folder and its
// prompt, and the settings record everything else reads. The next search
// reads the record, so the aggregator's address and the proxy hold from it on.
lirova::ui::SettingsWindowHooks settings_window_hooks(
    lirova::Settings& settings, lirova::StateKeeper& keeper, lirova::ui::qt::DownloadManager& downloads,
    const std::vector<std::function<void(const lirova::Settings&)>>& listeners) {
  lirova::ui::SettingsWindowHooks hooks;
  hooks.download_folder = [&keeper] { return keeper.state().download_folder; };
  hooks.choose_folder = [&downloads](const std::string& start,
                                     std::function<void(std::optional<std::string>)> on_chosen) {
    downloads.choose_folder(start, std::move(on_chosen));
  };
  hooks.set_download_folder = [&keeper, &downloads](const std::string& folder) {
    downloads.set_remembered_folder(folder);
    keeper.update([&](lirova::RememberedState& state) { state.download_folder = folder; });
  };
  hooks.settings_changed = [&settings, &listeners](const lirova::Settings& saved) {
    settings = saved;
    for (const auto& listener : listeners) listener(saved);
  };
  return hooks;
}

void follow_strip(QtWindowSystem& ws, lirova::StateKeeper& keeper) {
  lirova::ui::qt::PlayerStrip* strip = ws.player_strip_widget();
  if (strip == nullptr) return;
  lirova::ui::qt::MediaEngine* engine = &strip->engine();
  engine->set_volume_percent(keeper.state().volume_percent);
  engine->set_muted(keeper.state().muted);
  strip->set_mode(keeper.state().play_mode);
  QObject::connect(engine, &lirova::ui::qt::MediaEngine::volume_changed, strip, [engine, &keeper] {
    keeper.update([&](lirova::RememberedState& state) {
      state.volume_percent = engine->volume_percent();
      state.muted = engine->muted();
    });
  });
  QObject::connect(strip, &lirova::ui::qt::PlayerStrip::mode_changed, strip, [&keeper](lirova::PlayMode mode) {
    keeper.update([&](lirova::RememberedState& state) { state.play_mode = mode; });
  });
}

// Passes events to the window logic and notes the service tab it settles on
// and the keyword it last searched for.
class SearchFollower final : public lirova::ui::EventSink {
 public:
  SearchFollower(lirova::ui::UiLogic& logic, lirova::StateKeeper& keeper) : logic_(logic), keeper_(keeper) {}
  void handle(const lirova::ui::Event& event) override {
    logic_.handle(event);
    if (logic_.chosen_service() != keeper_.state().service)
      keeper_.update([&](lirova::RememberedState& state) { state.service = logic_.chosen_service(); });
    if (const std::string keyword = lirova::gbk_to_utf8(logic_.last_keyword()); keyword != keeper_.state().last_keyword)
      keeper_.update([&](lirova::RememberedState& state) { state.last_keyword = keyword; });
  }

 private:
  lirova::ui::UiLogic& logic_;
  lirova::StateKeeper& keeper_;
};

}  // namespace

int main(int argc, char** argv) {
  const lirova::CommandLine command_line = lirova::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (command_line.action != lirova::CommandLineAction::Run) {
    std::fputs(command_line.output.c_str(), command_line.action == lirova::CommandLineAction::Error ? stderr : stdout);
    return command_line.exit_code;
  }

  lirova::ui::qt::start_diagnostics_log();
  const lirova::SettingsResult obtained = lirova::read_settings(lirova::process_environment());
  // What the program runs with: the settings window changes it while it runs.
  lirova::Settings settings = obtained.settings;
  // Before any thread starts: the media stack reads it from the environment.
  lirova::ui::qt::route_playback_through_proxy(lirova::gbk_to_utf8(settings.proxy));
  if (const auto platform = lirova::chosen_window_platform(lirova::process_environment()))
    qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));
  // Qt reads its scale factor as the application object is made.
  if (const std::optional<std::string> factor = lirova::scale_factor_for(settings, lirova::process_environment()))
    qputenv("QT_SCALE_FACTOR", QByteArray::fromStdString(*factor));

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lirova"));
  QApplication::setApplicationVersion(QStringLiteral(LIROVA_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("lirova"));

  // A picture or a timing run is not a user's start: it never hands over.
  const bool exit_when_shown = qEnvironmentVariable("LIROVA_EXIT_WHEN_SHOWN") == QLatin1String("1");
  const QString screenshot = qEnvironmentVariable("LIROVA_SCREENSHOT");
  bool play_wanted = false;
  const int demo_row = qEnvironmentVariableIntValue("LIROVA_DEMO_PLAY", &play_wanted);
  lirova::SingleInstance instance;
  if (!exit_when_shown && screenshot.isEmpty() && instance.hand_over_to_running()) return 0;
  lirova::ui::qt::install_chinese_qt_translations(app);
  // The store outlives the window system, which waits for a feedback
  // connect or insert still running when it ends.
  const std::unique_ptr<lirova::FeedbackStore> feedback_store = lirova::make_mariadb_feedback_store(settings);
  // A chosen theme is there from the first paint; "auto" waits on the portal.
  lirova::ui::qt::show_theme(lirova::ui::theme_to_show(settings.theme, std::nullopt));
  QtWindowSystem ws(settings);
  lirova::ui::qt::ThemeFollower theme(settings.theme, QDBusConnection::sessionBus());
  const std::string state_path = lirova::state_file_path(lirova::process_environment());
  const lirova::StateReadResult remembered = lirova::read_state(state_path);
  if (!remembered.warning.empty()) std::fprintf(stderr, "lirova: %s\n", remembered.warning.c_str());
  lirova::StateKeeper keeper(state_path, remembered.state);
  // Opened after the first paint; the logic, the views and the downloads
  // read and write it. It outlives the downloads, which save as they end.
  lirova::LibrarySession library(lirova::default_library_path(),
                                 [&ws](std::function<void()> call) { ws.run_in_turn(std::move(call)); });
  std::unique_ptr<lirova::WriterQueueStore> download_store;
  lirova::ui::qt::DownloadManager downloads([&ws] { return ws.window_widget(WindowId::Main); },
                                            download_setup(settings, keeper));
  lirova::ui::UiLogic logic(ws, settings, *feedback_store, downloads);
  logic.set_library(&library);
  const auto open_library = [&library, &logic, &downloads, &download_store] {
    library.open([&](const lirova::LibraryOpened& opened) {
      if (!opened.error.what.empty()) std::fprintf(stderr, "lirova: library: %s\n", opened.error.what.c_str());
      if (opened.usable && library.writer() != nullptr) {
        auto loaded = library.read([](lirova::Database& db) { return lirova::load_queue_items(db); });
        download_store = std::make_unique<lirova::WriterQueueStore>(*library.writer());
        downloads.use_library(*download_store,
                              loaded && loaded->ok() ? std::move(*loaded->value) : std::vector<lirova::QueueItem>{});
      }
      logic.library_opened(opened);
    });
  };
  SearchFollower follower(logic, keeper);
  ws.set_event_sink(&follower);
  // The remembered service tab is selected, and the last search made again,
  // as the main window is made.
  logic.set_start_service(keeper.state().service);
  logic.set_start_keyword(lirova::utf8_to_gbk(keeper.state().last_keyword));
  logic.set_kept_note_path(lirova::kept_note_path_beside(state_path));
  // Whoever applies a setting while the program runs listens here; each
  // hears the settings as saved, after the shared record has taken them.
  std::vector<std::function<void(const lirova::Settings&)>> on_settings_saved;
  on_settings_saved.push_back([&downloads](const lirova::Settings& saved) { downloads.apply_settings(saved); });
  on_settings_saved.push_back([&theme](const lirova::Settings& saved) { theme.set_setting(saved.theme); });
  logic.set_settings_file(obtained.file_path, lirova::process_environment());
  logic.set_settings_window_hooks(settings_window_hooks(settings, keeper, downloads, on_settings_saved));
  // Logout's SIGTERM, or Ctrl+C: the state is saved, then the window closes
  // as on any quit.
  int stop_signal = 0;
  lirova::call_on_stop_signal(&keeper, [&keeper, &stop_signal](int signal) {
    stop_signal = signal;
    keeper.save_now();
    QCoreApplication::quit();
  });

  ws.set_main_starts_hidden(command_line.hidden);
  ws.set_main_window_place(keeper.state().main_window);
  ws.on_main_window_placed([&keeper](const lirova::MainWindowPlace& place) {
    keeper.update([&](lirova::RememberedState& state) { state.main_window = place; });
  });
  ws.load_window(WindowId::Main);
  follow_strip(ws, keeper);
  // The downloads view lives in "我的", where the strip's summary opens it.
  downloads.set_list_area(
      [&ws] { return qobject_cast<QWidget*>(ws.control_object(lirova::ui::main_window::downloads_area)); },
      [&ws, &logic] { ws.run_in_turn([&logic] { logic.show_downloads(); }); });
  // The desktop's media controls, over the same controller as the strip; the
  // service goes with the main window's player.
  if (lirova::ui::qt::MediaEngine* engine = ws.media_engine())
    new lirova::ui::qt::MprisService(
        logic.player(), *engine, [&ws](std::function<void()> call) { ws.run_in_turn(std::move(call)); },
        [&ws] { bring_forward(ws); });
  QWidget* main_window = ws.window_widget(WindowId::Main);
  qCDebug(lcWindow, "started with the main window %s",
          main_window != nullptr && main_window->isVisible() ? "shown" : "hidden");
  QObject::connect(&instance, &lirova::SingleInstance::raise_requested, &app, [&ws] { bring_forward(ws); });
  std::unique_ptr<lirova::ui::qt::TrayIcon> tray;
  const std::unique_ptr<lirova::ui::qt::DesktopLyrics> desktop_lyrics = make_desktop_lyrics(ws, keeper);

  // The icon's SVG plugin stays out of the first paint. A timing run quits at
  // the first paint, or stays the time asked for with the icon set.
  const auto set_icon = [&] {
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/lirova/lirova.svg")));
    open_library();
    // A picture or a timing run leaves the desktop's tray alone.
    if (exit_when_shown || !screenshot.isEmpty() || tray) return;
    tray = make_tray(ws, logic, settings, desktop_lyrics.get());
    if (desktop_lyrics && keeper.state().desktop_lyrics.shown) desktop_lyrics->set_shown(true);
  };
  if (command_line.hidden) {
    // Nothing is painted: the icon and the tray come at once.
    set_icon();
    if (!tray) std::fprintf(stderr, "lirova: no tray on this desktop; a second start shows the window\n");
  } else if (main_window != nullptr) {
    const int delay_ms = qEnvironmentVariableIntValue("LIROVA_EXIT_DELAY_MS");
    const auto report_and_quit = [] {
      std::fprintf(stderr, "lirova: shown, %s\n", lirova::ui::qt::shown_report().constData());
      QCoreApplication::exit(0);
    };
    new FirstPaintWatch(
        main_window,
        [=] {
          if (exit_when_shown && delay_ms <= 0) return report_and_quit();
          set_icon();
          if (exit_when_shown) QTimer::singleShot(delay_ms, report_and_quit);
        },
        [=] { exit_when_shown ? QCoreApplication::exit(3) : set_icon(); });
  }

  for (const std::string& problem : obtained.problems) std::fprintf(stderr, "lirova: %s\n", problem.c_str());
  if (obtained.api_url_missing && !exit_when_shown) {
    // A first start: said in Chinese, with the settings file a click away.
    QStringList others;
    for (std::size_t i = 0; i + 1 < obtained.problems.size(); ++i)
      others.push_back(QString::fromStdString(obtained.problems[i]));
    QFile example(QStringLiteral(":/lirova/settings.example.ini"));
    const QByteArray example_text = example.open(QIODevice::ReadOnly) ? example.readAll() : QByteArray();
    lirova::ui::qt::offer_settings_file(main_window, QString::fromStdString(obtained.file_path), example_text, others);
  } else if (!obtained.problems.empty() && !exit_when_shown) {
    std::string all;
    for (const std::string& problem : obtained.problems) all += (all.empty() ? "" : "\n") + problem;
    ws.dialogs().message_box(lirova::utf8_to_gbk(all));
  }

  const QByteArray demo_query = qgetenv("LIROVA_DEMO_QUERY");
  if (main_window != nullptr && main_window->windowHandle() != nullptr &&
      (!demo_query.isEmpty() || !screenshot.isEmpty())) {
    new FirstPaintWatch(
        main_window,
        [&ws, demo_query, screenshot, play_wanted, demo_row] {
          if (!demo_query.isEmpty()) type_and_press_enter(ws, demo_query.toStdString());
          if (play_wanted) play_row(ws, demo_row);
          if (!screenshot.isEmpty()) save_screenshot_later(ws, screenshot, play_wanted ? 2600 : 1500);
        },
        [] { QCoreApplication::exit(3); });
  }

  if (ws.window_exists(WindowId::Main)) QApplication::exec();

  // Exit clean-up.
  tray.reset();
  if (desktop_lyrics) desktop_lyrics->hide();
  keeper.save_now();
  ws.set_event_sink(nullptr);
  logic.release_search_state();
  return stop_signal == 0 ? 0 : 128 + stop_signal;
}
