// The real window against a sample aggregator whose netease songs are gone
// (404): a dead stream is played from another service, the user's copied
// address stays, and a list of dead songs stops after three in a row.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "shown_list.h"
#include "support/local_aggregator.h"
#include "support/real_main_window.h"
#include "ui/controls.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/qt_window_system.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;

sample::ServerOptions netease_gone() {
  sample::ServerOptions options;
  options.dead_services = {"netease"};
  return options;
}

Settings switching(const Settings& base, const char* on_or_off) {
  Settings settings = base;
  settings.switch_service = on_or_off;
  return settings;
}

class ServiceSwitchInTheWindow : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_.wait_until_active());
    strip_ = app_.ws().player_strip_widget();
    ASSERT_NE(strip_, nullptr);
    // Every catalogue of the sample lists its world songs, so the fourth
    // row (여름밤의 꿈) is on every service; the first three are on netease alone.
    ASSERT_TRUE(app_.search("no-such-song-anywhere"));
  }
  QAbstractItemView* list() const { return qobject_cast<QAbstractItemView*>(app_.widget(mw::result_list)); }
  void double_click_row(int row) {
    const QRect area = list()->visualRect(list()->model()->index(row, 1));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, area.center());
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, area.center());
  }
  Text status() { return app_.ws().text(mw::status_line); }
  Text playing_url() const { return to_text(strip_->engine().url().toString()); }
  bool wait_for(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 20000); }

  lirova::testing::LocalAggregator aggregator_{netease_gone()};
  lirova::testing::RealMainWindow app_{switching(aggregator_.settings(), GetParam())};
  PlayerStrip* strip_ = nullptr;
};

using SwitchedOn = ServiceSwitchInTheWindow;
using SwitchedOff = ServiceSwitchInTheWindow;

TEST_P(SwitchedOn, ADeadStreamPlaysFromAnotherServiceAndTheCopiedAddressStays) {
  const Text row_url = shown_cell(app_.ws(), 3, 3);
  double_click_row(3);
  ASSERT_TRUE(wait_for([&] { return status().starts_with(gbk("原地址无法播放，已换到 ")); })) << status();
  EXPECT_EQ(playing_url().find("/song/netease/"), std::string::npos) << playing_url();
  EXPECT_NE(playing_url().find("/song/"), std::string::npos) << playing_url();
  EXPECT_TRUE(wait_for([&] { return strip_->engine().state() == MediaEngine::State::Playing; }));
  EXPECT_EQ(to_text(QGuiApplication::clipboard()->text()), row_url) << "the user's double-click copied the row";
  EXPECT_EQ(shown_cell(app_.ws(), 3, 3), row_url) << "the row still shows its own address";
}

TEST_P(SwitchedOn, SongsFoundNowhereAreSteppedOverThreeInARowThenPlayStops) {
  double_click_row(0);
  ASSERT_TRUE(wait_for([&] { return status().find(gbk("已停止")) != std::string::npos; })) << status();
  EXPECT_NE(playing_url().find("/song/netease/3.wav"), std::string::npos) << playing_url();
  EXPECT_NE(strip_->engine().state(), MediaEngine::State::Playing);
}

TEST_P(SwitchedOff, ADeadStreamStopsPlayAsBefore) {
  double_click_row(3);
  ASSERT_TRUE(wait_for([&] { return status().starts_with(gbk("无法播放：")); })) << status();
  QTest::qWait(300);
  EXPECT_NE(playing_url().find("/song/netease/4.wav"), std::string::npos) << playing_url();
  EXPECT_TRUE(status().starts_with(gbk("无法播放："))) << status();
}

INSTANTIATE_TEST_SUITE_P(Setting, SwitchedOn, ::testing::Values("on", ""));
INSTANTIATE_TEST_SUITE_P(Setting, SwitchedOff, ::testing::Values("off"));

}  // namespace
}  // namespace lirova::ui::qt
