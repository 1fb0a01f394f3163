// The player strip against a local HTTP server, headless (offscreen). Without
// a sound card the media back end plays into a silent sink.
#include "ui/qt/player_strip.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QMediaPlayer>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "aggregator/wav.h"
#include "support/captured_diagnostics.h"
#include "support/local_http_servers.h"
#include "support/module_folder.h"
#include "support/test_files.h"
#include "ui/qt/qt_text.h"

namespace lirova::ui::qt {
namespace {

// A ten-second tone and a page that is no audio, on 127.0.0.1.
class AudioServer {
 public:
  QUrl url(const char* path) const { return QUrl(QString::fromStdString(server_.url(path))); }
  // The Via header of the last request for the tone: a proxy names itself there.
  std::string via() const {
    std::lock_guard lock(mutex_);
    return via_;
  }

 private:
  mutable std::mutex mutex_;
  std::string via_;
  testing::LocalHttpServer server_{[this](httplib::Server& http) {
    const std::string wav = sample::make_tone_wav(440.0, 8000, 10.0);
    http.Get("/tone.wav", [this, wav](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        via_ = req.get_header_value("Via");
      }
      res.set_content(wav, "audio/wav");
    });
    http.Get("/failing.mp3", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    http.Get("/page.mp3", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body>" + std::string(20000, 'x') + "</body></html>", "text/html");
    });
  }};
};

// The strip's engine plays the address as a song of its own.
void play_address(PlayerStrip& strip, const QUrl& url) {
  static int serial = 0;
  strip.engine().play(Song{"", "", to_text(url.toString(QUrl::FullyEncoded)), "", ""}, ++serial);
}

// Generous: a loaded machine may be slow, and a pass ends the wait at once.
constexpr int kWaitMs = 20000;

TEST(PlayerStrip, PlaysAServedWavAndItsPositionAdvances) {
  AudioServer server;
  PlayerStrip strip;
  strip.resize(720, 32);
  strip.show();
  EXPECT_EQ(strip.findChild<QMediaPlayer*>(), nullptr) << "no player before the first address";
  EXPECT_EQ(strip.engine().state(), MediaEngine::State::NoMedia);

  play_address(strip, server.url("/tone.wav"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return strip.engine().position_ms() > 500; }, kWaitMs))
      << "position " << strip.engine().position_ms() << ", error " << strip.engine().error_text().toStdString();
  EXPECT_EQ(strip.engine().state(), MediaEngine::State::Playing);
  EXPECT_TRUE(strip.engine().error_text().isEmpty());
}

TEST(PlayerStrip, AStreamThatCannotPlayShowsTheErrorStateAndRecovers) {
  AudioServer server;
  const QUrl refused(QStringLiteral("http://127.0.0.1:%1/tone.wav").arg(testing::unused_loopback_port()));
  const QUrl bad_urls[] = {server.url("/missing.mp3"), server.url("/page.mp3"), refused};
  // One strip for each address, failing side by side: the media stack takes
  // its time to give up on each.
  std::vector<std::unique_ptr<PlayerStrip>> strips;
  for (const QUrl& bad : bad_urls) {
    strips.push_back(std::make_unique<PlayerStrip>());
    strips.back()->show();
    play_address(*strips.back(), bad);
  }
  const auto each = [&](const std::function<void(PlayerStrip&)>& check) {
    for (std::size_t i = 0; i < strips.size(); ++i) {
      SCOPED_TRACE(bad_urls[i].toString().toStdString());
      check(*strips[i]);
    }
  };
  each([](PlayerStrip& strip) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.engine().state() == MediaEngine::State::Error; }, kWaitMs));
    EXPECT_FALSE(strip.engine().error_text().isEmpty());
  });
  // Later reports of the same failure change nothing.
  EXPECT_FALSE(QTest::qWaitFor(
      [&] {
        return std::any_of(strips.begin(), strips.end(),
                           [](const auto& strip) { return strip->engine().state() != MediaEngine::State::Error; });
      },
      500));
  each([&](PlayerStrip& strip) {
    auto* play_button = strip.findChild<QToolButton*>(QStringLiteral("play_button"));
    ASSERT_NE(play_button, nullptr);
    EXPECT_TRUE(play_button->toolTip().contains(QStringLiteral("无法播放")));
    play_address(strip, server.url("/tone.wav"));
  });
  each([](PlayerStrip& strip) {
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return strip.engine().state() == MediaEngine::State::Playing && strip.engine().position_ms() > 200; },
        kWaitMs));
  });
}

// A song server down, without the song or failing: the strip says the
// address could not be reached, not (as the media stack's Chinese has it)
// that the sound system could not. A page that is no audio is not said so.
TEST(PlayerStrip, AnUnreachableSongAddressIsSaidToBeSo) {
  AudioServer server;
  const QUrl refused(QStringLiteral("http://127.0.0.1:%1/tone.wav").arg(testing::unused_loopback_port()));
  const struct {
    QUrl address;
    bool unreachable;
  } cases[] = {{refused, true},
               {server.url("/missing.mp3"), true},
               {server.url("/failing.mp3"), true},
               {server.url("/page.mp3"), false}};
  const QString unreachable = QStringLiteral("无法连接歌曲地址");
  std::vector<std::unique_ptr<PlayerStrip>> strips;
  for (const auto& c : cases) {
    strips.push_back(std::make_unique<PlayerStrip>());
    strips.back()->show();
    play_address(*strips.back(), c.address);
  }
  for (std::size_t i = 0; i < strips.size(); ++i) {
    SCOPED_TRACE(cases[i].address.toString().toStdString());
    PlayerStrip& strip = *strips[i];
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.engine().state() == MediaEngine::State::Error; }, kWaitMs));
    EXPECT_EQ(strip.engine().error_text() == unreachable, cases[i].unreachable)
        << strip.engine().error_text().toStdString();
    const QString tip = strip.findChild<QToolButton*>(QStringLiteral("play_button"))->toolTip();
    EXPECT_EQ(tip.contains(QStringLiteral("无法播放：") + unreachable), cases[i].unreachable) << tip.toStdString();
  }
}

TEST(PlayerStrip, AMissingMediaModuleIsNamedInTheError) {
  const testing::TempDir empty;
  const testing::ModuleFolder pointed(empty.string());
  PlayerStrip strip;
  strip.show();
  play_address(strip, QUrl(QStringLiteral("http://127.0.0.1:9/tone.wav")));
  EXPECT_EQ(strip.engine().state(), MediaEngine::State::Error);
  const QString expected =
      QStringLiteral("缺少模块 lirova_media（%1/lirova_media.so").arg(QString::fromStdString(empty.string()));
  EXPECT_TRUE(strip.engine().error_text().startsWith(expected)) << strip.engine().error_text().toStdString();
}

TEST(PlayerStrip, AFailureIsLoggedWithThePlayersWordsButNoPassword) {
  AudioServer server;
  QUrl missing = server.url("/missing.mp3");
  missing.setUserInfo(QStringLiteral("user:S3cretPass"));
  testing::CapturedDiagnostics captured;
  PlayerStrip strip;
  strip.show();
  play_address(strip, missing);
  ASSERT_TRUE(QTest::qWaitFor([&] { return strip.engine().state() == MediaEngine::State::Error; }, kWaitMs));
  const std::vector<std::string> lines = captured.lines(diagnostics::Area::Play);
  ASSERT_EQ(lines.size(), 1u) << captured.text();
  const std::string address = server.url("/missing.mp3").toString().toStdString();
  EXPECT_EQ(lines[0].rfind("play " + address + " failed: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(strip.engine().error_text().toStdString()), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("S3cretPass"), std::string::npos) << lines[0];
}

TEST(PlayerStrip, PlaysThroughTheProxySetting) {
  if (!testing::TinyproxyProcess::installed()) GTEST_SKIP() << "tinyproxy is not installed";
  testing::TinyproxyProcess proxy;
  ASSERT_TRUE(proxy.running());
  AudioServer server;
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  route_playback_through_proxy("http://" + proxy.address());

  PlayerStrip strip;
  strip.show();
  play_address(strip, server.url("/tone.wav"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return strip.engine().position_ms() > 200; }, kWaitMs))
      << strip.engine().error_text().toStdString();
  EXPECT_NE(server.via().find("tinyproxy"), std::string::npos) << "Via: " << server.via();
  ::unsetenv("http_proxy");
  ::unsetenv("https_proxy");
}

}  // namespace
}  // namespace lirova::ui::qt
