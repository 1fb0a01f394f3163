// Programs Lirova starts for the user (the browser from the join-group button,
// the file manager for a saved song's folder) must not inherit playback's
// proxy credentials. A stand-in xdg-open on PATH records the environment it
// was given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/real_main_window.h"
#include "support/test_files.h"
#include "ui/qt/desktop_notifier.h"
#include "ui/qt/media_engine.h"

namespace lirova {
namespace {

TEST(OutsidePrograms, GetTheUsersProxyVariablesNotLirovasCredentials) {
  testing::TempDir dir("lirova-outside-test");
  const std::filesystem::path bin = dir / "bin";
  std::filesystem::create_directories(bin);
  const std::filesystem::path dumps = dir / "dumps";
  std::filesystem::create_directories(dumps);
  {
    std::ofstream opener(bin / "xdg-open");
    opener << "#!/bin/sh\ntr '\\0' '\\n' </proc/$$/environ >\"" << dumps.string() << "/$$.part\"\nmv \""
           << dumps.string() << "/$$.part\" \"" << dumps.string() << "/$$\"\n";
  }
  ASSERT_EQ(::chmod((bin / "xdg-open").c_str(), 0755), 0);
  qputenv("PATH", QByteArray::fromStdString(bin.string()) + ':' + qgetenv("PATH"));
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");  // the folder goes to xdg-open too
  qputenv("http_proxy", "http://users-own.invalid:3128");
  qunsetenv("https_proxy");

  ui::qt::route_playback_through_proxy("http://lirova:Zebra-Secret-7@127.0.0.1:9");
  // The media engine still finds it where it looks.
  ASSERT_EQ(qgetenv("http_proxy"), "http://lirova:Zebra-Secret-7@127.0.0.1:9");

  Settings settings;
  settings.group_join_url = "http://127.0.0.1:9/group";
  testing::RealMainWindow window(settings);
  QWidget* join = window.widget(ui::main_window::join_group_button);
  ASSERT_NE(join, nullptr);
  QTest::mouseClick(join, Qt::LeftButton);
  ui::qt::open_folder_of(QString::fromStdString((dir / "song.mp3").string()));

  const auto dumped = [&] {
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(dumps))
      if (entry.path().extension() != ".part") all.push_back(testing::read_file(entry.path()));
    return all;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return dumped().size() == 2; }, 10000)) << dumped().size() << " programs ran";
  for (const std::string& environment : dumped()) {
    EXPECT_EQ(environment.find("Zebra-Secret-7"), std::string::npos) << environment;
    EXPECT_NE(environment.find("\nhttp_proxy=http://users-own.invalid:3128\n"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("https_proxy="), std::string::npos) << environment;
  }
}

}  // namespace
}  // namespace lirova
