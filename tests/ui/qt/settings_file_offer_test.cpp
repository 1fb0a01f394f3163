// The first start without settings: the box speaks Chinese whatever the
// locale (the test runs under LC_ALL=C and under zh_CN.UTF-8), and its button
// makes the settings file from the example, private, and opens it with the
// desktop's program. A stand-in xdg-open on PATH records what it was given.
#include "ui/qt/settings_file_offer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_files.h"
#include "ui/qt/chinese_translations.h"
#include "ui/qt/media_engine.h"

namespace lirova::ui::qt {
namespace {

namespace fs = std::filesystem;

const QByteArray kExample = "; an example\n[lirova]\napi_url = http://music.example.invalid\n";

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

struct SeenBox {
  QString text;
  QStringList buttons;
};

// Presses the button named so in the next box that opens, and notes the box.
void press_in_next_box(const QString& button_name, SeenBox* seen) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, button_name, seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    seen->text = box->text();
    for (QAbstractButton* button : box->buttons()) seen->buttons.push_back(button->text());
    if (auto* chosen = box->findChild<QPushButton*>(button_name)) chosen->click();
  });
  poll->start();
}

class SettingsFileOffer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    install_chinese_qt_translations(*QCoreApplication::instance());
    // As in the program: playback's proxy, with a password, is in the environment.
    route_playback_through_proxy("http://lirova:Zebra-Secret-7@127.0.0.1:9");
  }
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    fs::create_directories(dir_ / "bin");
    std::ofstream opener(dir_ / "bin" / "xdg-open");
    opener << "#!/bin/sh\n{ printf '%s\\n' \"$1\"; tr '\\0' '\\n' </proc/$$/environ; } >\"" << opened_.string()
           << ".part\"\nmv \"" << opened_.string() << ".part\" \"" << opened_.string() << "\"\n";
    opener.close();
    ASSERT_EQ(::chmod((dir_ / "bin" / "xdg-open").c_str(), 0755), 0);
    qputenv("PATH", QByteArray::fromStdString((dir_ / "bin").string()) + ':' + qgetenv("PATH"));
  }
  bool offer(const QString& button, SeenBox* seen, const QStringList& others = {}) {
    press_in_next_box(button, seen);
    return offer_settings_file(nullptr, QString::fromStdString(settings_.string()), kExample, others);
  }
  // What the stand-in was given: the address, then its environment.
  std::string opened() {
    return QTest::qWaitFor([&] { return fs::exists(opened_); }, 10000) ? testing::read_file(opened_) : std::string();
  }

  testing::TempDir dir_{"lirova-first-start"};
  const fs::path settings_ = dir_ / "config" / "lirova" / "settings.ini";
  const fs::path opened_ = dir_ / "opened";
};

TEST_F(SettingsFileOffer, SaysItInChineseAndOpensTheSettingsFileMadeFromTheExample) {
  SeenBox seen;
  EXPECT_TRUE(offer(QStringLiteral("open_settings_file"), &seen, {QStringLiteral("db_port: not a number")}));
  EXPECT_TRUE(seen.text.startsWith(QStringLiteral("还没有设置聚合接口地址（api_url），搜索将找不到任何歌曲。")))
      << seen.text.toStdString();
  EXPECT_TRUE(seen.text.contains(QString::fromStdString(settings_.string())));
  EXPECT_TRUE(seen.text.contains(QStringLiteral("其他设置问题：\ndb_port: not a number")));
  seen.buttons.sort();
  QStringList expected{QStringLiteral("打开设置文件"), QStringLiteral("以后再说")};
  expected.sort();
  EXPECT_EQ(seen.buttons, expected);

  ASSERT_TRUE(fs::exists(settings_));
  EXPECT_EQ(testing::read_file(settings_), kExample.toStdString());
  EXPECT_EQ(mode_of(settings_), 0600u);
  EXPECT_EQ(mode_of(settings_.parent_path()), 0700u);
  EXPECT_EQ(mode_of(settings_.parent_path().parent_path()), 0700u);

  const std::string given = opened();
  EXPECT_EQ(given.rfind("file://" + settings_.string() + "\n", 0), 0u) << given;
  EXPECT_EQ(given.find("Zebra-Secret-7"), std::string::npos) << "the proxy password went to the editor";
}

TEST_F(SettingsFileOffer, LaterMakesNothingAndAFileAlreadyThereIsOpenedAsItIs) {
  SeenBox seen;
  EXPECT_FALSE(offer(QStringLiteral("settings_later"), &seen));
  EXPECT_FALSE(fs::exists(settings_.parent_path()));
  EXPECT_FALSE(seen.text.contains(QStringLiteral("其他设置问题")));

  fs::create_directories(settings_.parent_path());
  { std::ofstream(settings_) << "db_port = 3306\n"; }
  ASSERT_EQ(::chmod(settings_.c_str(), 0640), 0);
  EXPECT_TRUE(offer(QStringLiteral("open_settings_file"), &seen));
  EXPECT_EQ(testing::read_file(settings_), "db_port = 3306\n");
  EXPECT_EQ(mode_of(settings_), 0640u);
  EXPECT_EQ(opened().rfind("file://" + settings_.string() + "\n", 0), 0u);
}

TEST_F(SettingsFileOffer, ALinkInTheFilesPlaceIsNeverWrittenThrough) {
  const fs::path target = dir_ / "elsewhere";
  fs::create_directories(settings_.parent_path());
  fs::create_symlink(target, settings_);
  EXPECT_TRUE(create_settings_file(QString::fromStdString(settings_.string()), kExample).isEmpty());
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(SettingsFileOffer, WithoutAnyPlaceForTheFileOnlyTheVariableIsNamed) {
  SeenBox seen;
  press_in_next_box(QStringLiteral("settings_later"), &seen);
  EXPECT_FALSE(offer_settings_file(nullptr, QString(), kExample, {}));
  EXPECT_TRUE(seen.text.contains(QStringLiteral("LIROVA_API_URL")));
  EXPECT_EQ(seen.buttons, QStringList({QStringLiteral("以后再说")}));
}

}  // namespace
}  // namespace lirova::ui::qt
