// The settings window in the real application window: opened from the menu,
// walked with Tab, a value changed and saved with Enter, and the file read
// back by the settings reader.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/settings_reader.h"
#include "support/real_main_window.h"
#include "support/test_files.h"
#include "ui/control_tables.h"
#include "ui/controls.h"

namespace lirova::ui::qt {
namespace {

namespace sw = settings_window;

// Walks one settings window through a rejected save and then an accepted one, with the application
// logic pointed at a hand-written file in a temporary directory. A hook collects what gets saved
// in `changes`, which has to be still empty after the rejected proxy, because the later wait takes
// its first entry as the sign that the good save went through. The result is then checked in three
// places: the hook's values, the bytes of the file, and what the settings reader makes of them.
TEST(SettingsWindowInTheRealWindow, SavesWithEnterAndKeepsTheFileAsItWas) {
  testing::TempDir dir("lirova-qt-settings");
  const std::filesystem::path path = dir / "settings.ini";
  // The stream is a temporary, so the text is flushed and the file closed at the end of this
  // statement, before the logic is given the path.
  std::ofstream(path) << "# written by hand\r\n"
                         "[lirova]\r\n"
                         "api_url = http://127.0.0.1:9\r\n"
                         "; a note about the proxy\r\n"
                         "my_own_key = stays\r\n"
                         "\r\n"
                         "[elsewhere]\r\n"
                         "proxy = not ours\r\n";
  Settings settings;
  settings.api_url = "http://127.0.0.1:9";
  lirova::testing::RealMainWindow app(settings);
  QtWindowSystem& ws = app.ws();
  std::vector<Settings> changes;
  app.logic().set_settings_file(path.string(), {});
  SettingsWindowHooks hooks;
  hooks.settings_changed = [&](const Settings& saved) { changes.push_back(saved); };
  app.logic().set_settings_window_hooks(std::move(hooks));
  ASSERT_TRUE(app.wait_until_active());

  QTest::mouseClick(app.widget(main_window::menu_button), Qt::LeftButton, {}, QPoint(12, 12));
  auto* menu_entry = qobject_cast<QWidget*>(ws.control_object(menu_popup::settings_button));
  ASSERT_NE(menu_entry, nullptr);
  QTest::mouseClick(menu_entry, Qt::LeftButton);
  QWidget* window = ws.window_widget(WindowId::Settings);
  ASSERT_NE(window, nullptr);
  // The focus checks below need an active window, since Qt reports no focus widget while the
  // application has none.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));

  // Every field has its Chinese name, and Tab walks them top to bottom.
  const std::vector<Control> fields = {sw::api_url_box,       sw::api_host_box,  sw::proxy_box,
                                       sw::folder_box,        sw::folder_button, sw::name_template_box,
                                       sw::concurrency_box,   sw::theme_box,     sw::interface_size_box,
                                       sw::notifications_box, sw::save_button,   sw::cancel_button};
  for (const Control field : fields) {
    QWidget* widget = qobject_cast<QWidget*>(ws.control_object(field));
    ASSERT_NE(widget, nullptr) << field.name;
    // A button without a name of its own is read out by its text.
    const auto* button = qobject_cast<QAbstractButton*>(widget);
    // The button's text stands in only for a button; a nameless edit box or combo box still yields
    // an empty string and fails the check.
    const QString name =
        widget->accessibleName().isEmpty() && button != nullptr ? button->text() : widget->accessibleName();
    EXPECT_FALSE(name.isEmpty()) << field.name;
  }
  auto* proxy = qobject_cast<QLineEdit*>(ws.control_object(sw::proxy_box));
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->accessibleName(), QStringLiteral("代理"));
  // The first field has the focus from the start, so the walk checks it here and the loop begins
  // at 1: twelve fields take eleven Tabs.
  EXPECT_EQ(QApplication::focusWidget(), app.widget(sw::api_url_box));
  for (std::size_t i = 1; i < fields.size(); ++i) {
    // The key goes to whatever has the focus now, so the walk follows the window's real tab order
    // and not the list above.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), app.widget(fields[i])) << "Tab " << i << " to " << fields[i].name;
  }

  // A bad value: said in the window, and the file is left alone.
  proxy->setFocus();
  // A host and a port without a scheme, which the check on the message's wording below relies on.
  proxy->setText(QStringLiteral("127.0.0.1:8888"));
  QTest::keyClick(proxy, Qt::Key_Return);
  auto* message = qobject_cast<QLabel*>(ws.control_object(sw::message_line));
  ASSERT_NE(message, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return message->text().contains(QStringLiteral("未保存")); }, 5000));
  EXPECT_TRUE(message->text().contains(QStringLiteral("is not an http://, https:// or socks5:// URL")));
  EXPECT_EQ(message->textFormat(), Qt::PlainText);
  // The empty list means something only after the message has appeared, when the attempt to save
  // is known to be over.
  EXPECT_TRUE(changes.empty());

  // A good one, and a choice, saved with Enter.
  proxy->setText(QStringLiteral("socks5://127.0.0.1:1080"));
  auto* theme = qobject_cast<QComboBox*>(ws.control_object(sw::theme_box));
  ASSERT_NE(theme, nullptr);
  // The third entry of the box is the one that must come out as "dark" in the hook, in the file
  // and in the reader's result.
  theme->setCurrentIndex(2);
  QTest::keyClick(proxy, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.empty(); }, 5000));
  EXPECT_TRUE(message->text().startsWith(QStringLiteral("设置已保存")));
  // The last entry is the accepted save, as the rejected one added nothing.
  EXPECT_EQ(changes.back().proxy, "socks5://127.0.0.1:1080");
  EXPECT_EQ(changes.back().theme, "dark");
  // With LIROVA_README_PICTURES_DIR set, the README's picture of the window.
  if (const QString pictures = qEnvironmentVariable("LIROVA_README_PICTURES_DIR"); !pictures.isEmpty()) {
    QTest::qWait(300);
    ASSERT_TRUE(window->grab().save(QDir(pictures).filePath(QStringLiteral("settings_window.png"))));
  }

  // The two changed keys land after the section's last key and before the blank line, with the
  // same CRLF ends. Fields left alone add no lines, and the `proxy` under `[elsewhere]` keeps its
  // own value.
  EXPECT_EQ(lirova::testing::read_file(path),
            "# written by hand\r\n"
            "[lirova]\r\n"
            "api_url = http://127.0.0.1:9\r\n"
            "; a note about the proxy\r\n"
            "my_own_key = stays\r\n"
            "proxy = socks5://127.0.0.1:1080\r\n"
            "theme = dark\r\n"
            "\r\n"
            "[elsewhere]\r\n"
            "proxy = not ours\r\n");
  // The path is handed over as a `LIROVA_SETTINGS` entry in the argument, so the process's own
  // environment need not be changed.
  const SettingsResult read = read_settings({{"LIROVA_SETTINGS", path.string()}});
  EXPECT_EQ(read.settings.proxy, "socks5://127.0.0.1:1080");
  EXPECT_EQ(read.settings.theme, "dark");
  EXPECT_EQ(read.settings.api_url, "http://127.0.0.1:9");

  // Escape closes it.
  QTest::keyClick(proxy, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ws.window_exists(WindowId::Settings); }, 5000));
}

}  // namespace
}  // namespace lirova::ui::qt
