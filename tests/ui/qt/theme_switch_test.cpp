// The theme of the real main window, following a settings portal of the
// test's own on a private session bus (run under dbus-run-session).
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLineEdit>
#include <QObject>
#include <QTest>
#include <QTreeView>

#include "support/local_aggregator.h"
#include "support/real_main_window.h"
#include "ui/control_tables.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/qt/theme_follower.h"
#include "ui/qt/theme_paint.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;

constexpr const char* kPortalConnection = "fake-settings-portal";

// The desktop portal's Settings interface, as much of it as Lirova reads.
class FakeSettingsPortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  explicit FakeSettingsPortal(uint scheme) : scheme_(scheme) {
    bus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(kPortalConnection)));
    registered_ = bus_->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                       QDBusConnection::ExportAllSlots) &&
                  bus_->registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
  }
  ~FakeSettingsPortal() override {
    bus_->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    bus_.reset();
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kPortalConnection));
  }
  bool registered() const { return registered_; }

  void change(const QString& name_space, uint scheme) {
    if (name_space == QStringLiteral("org.freedesktop.appearance")) scheme_ = scheme;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << name_space << QStringLiteral("color-scheme") << QVariant::fromValue(QDBusVariant(scheme));
    bus_->send(signal);
  }

 public slots:
  // The portal answers a variant that holds the value's variant.
  QDBusVariant Read(const QString& name_space, const QString& key) {
    if (name_space != QStringLiteral("org.freedesktop.appearance") || key != QStringLiteral("color-scheme"))
      return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
    return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_)));
  }

 private:
  std::unique_ptr<QDBusConnection> bus_;
  uint scheme_;
  bool registered_ = false;
};

QColor qcolor(Rgb c) { return QColor(c.red, c.green, c.blue); }

class ThemeSwitchTest : public ::testing::Test {
 protected:
  void TearDown() override { show_theme(Theme::Light); }

  // The colours the window is painted in now, where nothing covers them.
  static QColor title_strip(QWidget& window) { return window.grab().toImage().pixelColor(200, 20); }
  static QColor search_area(QWidget& window) { return window.grab().toImage().pixelColor(4, 90); }

  static void expect_painted_in(testing::RealMainWindow& real, Theme theme) {
    QWidget& window = *real.window();
    const Rgb title = *control_spec(mw::designer::图片框2).background;
    const Rgb area = *control_spec(mw::designer::图片框3).background;
    EXPECT_EQ(title_strip(window), qcolor(themed(title, Paint::Face, theme)));
    EXPECT_EQ(search_area(window), qcolor(themed(area, Paint::Face, theme)));
    const auto* box = qobject_cast<QLineEdit*>(real.widget(mw::search_box));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->palette().color(QPalette::Base), qcolor(themed({255, 255, 255}, Paint::Face, theme)));
    const QColor text = box->palette().color(QPalette::Text);
    EXPECT_TRUE(text == qcolor(themed(kSearchTextUnfocused, Paint::Text, theme)) ||
                text == qcolor(themed(kSearchTextFocused, Paint::Text, theme)))
        << text.name().toStdString();
    const auto* list = real.widget(mw::result_list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->palette().color(QPalette::Base), qcolor(native_colours(theme).base));
    EXPECT_EQ(list->palette().color(QPalette::Text), qcolor(native_colours(theme).text));
  }
};

TEST_F(ThemeSwitchTest, AutoFollowsTheDesktopsColourSchemeAsItChanges) {
  testing::RealMainWindow real(testing::loopback_aggregator_settings(1));
  real.window()->show();
  ThemeFollower follower("auto", QDBusConnection::sessionBus());
  ASSERT_TRUE(QTest::qWaitFor([&] { return follower.follows_changes(); }, 5000));
  EXPECT_EQ(shown_theme(), Theme::Light) << "no portal yet";

  // A portal that comes later announces a change as the desktop makes it.
  FakeSettingsPortal portal(2);
  ASSERT_TRUE(portal.registered());
  portal.change(QStringLiteral("org.freedesktop.appearance"), kPrefersDark);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_theme() == Theme::Dark; }, 5000));
  expect_painted_in(real, Theme::Dark);

  portal.change(QStringLiteral("org.freedesktop.appearance"), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_theme() == Theme::Light; }, 5000));
  expect_painted_in(real, Theme::Light);

  // Another namespace's key of the same name changes nothing.
  portal.change(QStringLiteral("org.example.other"), kPrefersDark);
  QTest::qWait(200);
  EXPECT_EQ(shown_theme(), Theme::Light);
}

TEST_F(ThemeSwitchTest, AutoStartsInTheDesktopsColourScheme) {
  FakeSettingsPortal portal(kPrefersDark);
  ASSERT_TRUE(portal.registered());
  testing::RealMainWindow real(testing::loopback_aggregator_settings(1));
  real.window()->show();
  ThemeFollower follower("auto", QDBusConnection::sessionBus());
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_theme() == Theme::Dark; }, 5000)) << "the portal's first answer";
  expect_painted_in(real, Theme::Dark);
}

TEST_F(ThemeSwitchTest, TheUsersChoiceWinsOverTheDesktopAndAppliesAtOnce) {
  FakeSettingsPortal portal(kPrefersDark);
  ASSERT_TRUE(portal.registered());
  testing::RealMainWindow real(testing::loopback_aggregator_settings(1));
  real.window()->show();
  ThemeFollower follower("light", QDBusConnection::sessionBus());
  ASSERT_TRUE(QTest::qWaitFor([&] { return follower.desktop_scheme().has_value(); }, 5000));
  EXPECT_EQ(shown_theme(), Theme::Light);
  expect_painted_in(real, Theme::Light);

  follower.set_setting("auto");
  EXPECT_EQ(shown_theme(), Theme::Dark);
  expect_painted_in(real, Theme::Dark);
  follower.set_setting("light");
  expect_painted_in(real, Theme::Light);
  follower.set_setting("dark");
  portal.change(QStringLiteral("org.freedesktop.appearance"), 2);
  QTest::qWait(200);
  expect_painted_in(real, Theme::Dark);
}

TEST_F(ThemeSwitchTest, WithoutAPortalAutoStaysLight) {
  testing::RealMainWindow real(testing::loopback_aggregator_settings(1));
  real.window()->show();
  ThemeFollower follower("auto", QDBusConnection::sessionBus());
  QTest::qWait(300);
  EXPECT_FALSE(follower.desktop_scheme().has_value());
  expect_painted_in(real, Theme::Light);
}

// A window opened while dark is dark from its first paint.
TEST_F(ThemeSwitchTest, AWindowMadeInTheDarkIsDark) {
  show_theme(Theme::Dark);
  testing::RealMainWindow real(testing::loopback_aggregator_settings(1));
  real.window()->show();
  expect_painted_in(real, Theme::Dark);
}


}  // namespace
}  // namespace lirova::ui::qt

#include "theme_switch_test.moc"
