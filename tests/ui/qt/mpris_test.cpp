// MPRIS through a private session bus: run under dbus-run-session, the real
// window and player answer gdbus as a desktop panel would ask.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTest>

#include "shown_list.h"
#include "support/local_aggregator.h"
#include "support/real_main_window.h"
#include "ui/controls.h"
#include "ui/qt/mpris.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/qt_window_system.h"
#include "ui/ui_logic.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;

// Runs a command while the event loop goes on, so that the player can answer it.
QString run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted(5000)) return QStringLiteral("<not started>");
  if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)) process.kill();
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed() +
         QString::fromUtf8(process.readAllStandardError()).trimmed();
}

// gdbus call on the player's object; its answer as gdbus prints it.
QString gdbus_call(const QString& method, const QStringList& arguments = {}) {
  return run(QStringLiteral("gdbus"),
             QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                         QString::fromLatin1(MprisService::kServiceName), QStringLiteral("--object-path"),
                         QString::fromLatin1(MprisService::kObjectPath), QStringLiteral("--method"), method} +
                 arguments);
}

QString property(const char* interface, const char* name) {
  return gdbus_call(QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                    {QString::fromLatin1(interface), QString::fromLatin1(name)});
}

QString player_property(const char* name) { return property("org.mpris.MediaPlayer2.Player", name); }

QString call(const char* method, const QStringList& arguments = {}) {
  return gdbus_call(QStringLiteral("org.mpris.MediaPlayer2.Player.") + QString::fromLatin1(method), arguments);
}

class Mpris : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run under dbus-run-session";
    ASSERT_NE(app_.mpris(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app_.mpris()->service_name().isEmpty(); }, 5000));
    ASSERT_EQ(app_.mpris()->service_name(), QString::fromLatin1(MprisService::kServiceName));
    strip_ = ws_.player_strip_widget();
  }
  void search() { ASSERT_TRUE(app_.search("no-such-song-anywhere")); }
  QString title(int row) const { return to_qstring(shown_cell(ws_, row, 1)); }

  lirova::testing::LocalAggregator aggregator_;
  lirova::testing::RealMainWindow app_{aggregator_.settings()};
  QtWindowSystem& ws_ = app_.ws();
  PlayerStrip* strip_ = nullptr;
};

TEST_F(Mpris, TheRootInterfaceNamesLirova) {
  EXPECT_EQ(property("org.mpris.MediaPlayer2", "Identity"), QStringLiteral("(<'Lirova'>,)"));
  EXPECT_EQ(property("org.mpris.MediaPlayer2", "DesktopEntry"), QStringLiteral("(<'lirova'>,)"));
  EXPECT_EQ(property("org.mpris.MediaPlayer2", "CanRaise"), QStringLiteral("(<true>,)"));
  EXPECT_EQ(property("org.mpris.MediaPlayer2", "SupportedUriSchemes"), QStringLiteral("(<@as []>,)"))
      << "no address is opened over the bus";
  EXPECT_EQ(player_property("PlaybackStatus"), QStringLiteral("(<'Stopped'>,)"));
  EXPECT_EQ(player_property("CanControl"), QStringLiteral("(<true>,)"));
  EXPECT_EQ(player_property("CanPlay"), QStringLiteral("(<false>,)")) << "nothing to play yet";

  ws_.window_widget(WindowId::Main)->showMinimized();
  EXPECT_EQ(gdbus_call(QStringLiteral("org.mpris.MediaPlayer2.Raise")), QStringLiteral("()"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !ws_.window_widget(WindowId::Main)->isMinimized(); }, 3000));
}

TEST_F(Mpris, CallsPlayPauseAndSkipAndThePropertiesFollowWithSignals) {
  search();
  QProcess monitor;
  monitor.start(QStringLiteral("gdbus"), {QStringLiteral("monitor"), QStringLiteral("--session"),
                                          QStringLiteral("--dest"), QString::fromLatin1(MprisService::kServiceName)});
  ASSERT_TRUE(monitor.waitForStarted(5000));
  QString signals_seen;
  const auto monitor_printed = [&](const QString& text) {
    signals_seen += QString::fromUtf8(monitor.readAllStandardOutput());
    return signals_seen.contains(text);
  };
  // It names the owner once its match rule is in place.
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor_printed(QStringLiteral(" is owned by ")); }, 5000))
      << signals_seen.toStdString();

  EXPECT_EQ(player_property("CanGoNext"), QStringLiteral("(<true>,)"));
  EXPECT_EQ(call("Next"), QStringLiteral("()"));  // nothing played yet: the first row
  ASSERT_TRUE(QTest::qWaitFor([&] { return strip_->engine().state() == MediaEngine::State::Playing; }, 10000));
  EXPECT_EQ(player_property("PlaybackStatus"), QStringLiteral("(<'Playing'>,)"));
  const QString metadata = player_property("Metadata");
  EXPECT_TRUE(metadata.contains(QStringLiteral("'xesam:title': <'%1'>").arg(title(0)))) << metadata.toStdString();
  EXPECT_TRUE(metadata.contains(
      QStringLiteral("'xesam:artist': <['%1']>").arg(to_qstring(shown_cell(ws_, 0, 2)))));
  EXPECT_TRUE(metadata.contains(QStringLiteral("'xesam:url': <'%1'>").arg(strip_->engine().url().toString())));
  EXPECT_TRUE(metadata.contains(QStringLiteral("'mpris:trackid': <objectpath '/org/lirova/track/")));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return player_property("Metadata").contains(QStringLiteral("'mpris:length': <int64 ")); }, 20000));

  EXPECT_EQ(call("PlayPause"), QStringLiteral("()"));
  EXPECT_EQ(player_property("PlaybackStatus"), QStringLiteral("(<'Paused'>,)"));
  EXPECT_EQ(call("Play"), QStringLiteral("()"));
  EXPECT_EQ(player_property("PlaybackStatus"), QStringLiteral("(<'Playing'>,)"));
  EXPECT_EQ(call("Next"), QStringLiteral("()"));
  EXPECT_TRUE(player_property("Metadata").contains(title(1)));
  EXPECT_EQ(player_property("CanGoPrevious"), QStringLiteral("(<true>,)"));
  EXPECT_EQ(call("Previous"), QStringLiteral("()"));
  EXPECT_TRUE(player_property("Metadata").contains(title(0)));
  EXPECT_EQ(call("Pause"), QStringLiteral("()"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return strip_->engine().can_seek(); }, 5000));
  EXPECT_EQ(call("SetPosition",
                 {QStringLiteral("/org/lirova/track/%1").arg(strip_->engine().serial()), QStringLiteral("1000000")}),
            QStringLiteral("()"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(strip_->engine().position_ms() - 1000) < 300; }, 3000))
      << strip_->engine().position_ms();
  EXPECT_EQ(call("Stop"), QStringLiteral("()"));
  EXPECT_EQ(player_property("PlaybackStatus"), QStringLiteral("(<'Stopped'>,)"));

  EXPECT_EQ(
      gdbus_call(QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                 {QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Volume"), QStringLiteral("<0.25>")}),
      QStringLiteral("()"));
  EXPECT_EQ(strip_->engine().volume_percent(), 25);

  // The volume's signal is the last one sent.
  EXPECT_TRUE(QTest::qWaitFor([&] { return monitor_printed(QStringLiteral("'Volume': <0.25>")); }, 5000));
  monitor.terminate();
  monitor.waitForFinished(3000);
  for (const char* expected : {"'PlaybackStatus': <'Paused'>", "'PlaybackStatus': <'Playing'>",
                               "'PlaybackStatus': <'Stopped'>", "'Metadata':", "Seeked"})
    EXPECT_TRUE(monitor_printed(QString::fromLatin1(expected))) << expected << "\n" << signals_seen.toStdString();
}

}  // namespace
}  // namespace lirova::ui::qt
