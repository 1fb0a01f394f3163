// The player strip against a local HTTP server, headless (offscreen). Without
// a sound card the media back end plays into a silent sink.
#include "ui/qt/player_strip.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMediaPlayer>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

namespace lirova::ui::qt {
namespace {

using namespace std::chrono_literals;

// A mono 16-bit PCM WAV of a 440 Hz tone.
std::string tone_wav(int seconds) {
  const int rate = 8000;
  const std::uint32_t samples = static_cast<std::uint32_t>(rate * seconds);
  const std::uint32_t data_bytes = samples * 2;
  std::string wav;
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  wav += "RIFF";
  put(36 + data_bytes, 4);
  wav += "WAVEfmt ";
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(rate, 4);
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  wav += "data";
  put(data_bytes, 4);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double sample = 8000.0 * std::sin(2 * 3.14159265358979 * 440.0 * i / rate);
    put(static_cast<std::uint16_t>(static_cast<std::int16_t>(sample)), 2);
  }
  return wav;
}

class AudioServer {
 public:
  AudioServer() {
    const std::string wav = tone_wav(10);
    http_.Get("/tone.wav", [wav](const httplib::Request&, httplib::Response& res) { res.set_content(wav, "audio/wav"); });
    http_.Get("/page.mp3", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body>" + std::string(20000, 'x') + "</body></html>", "text/html");
    });
    port_ = http_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    while (!http_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~AudioServer() {
    http_.stop();
    thread_.join();
  }
  QUrl url(const char* path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path)); }

 private:
  httplib::Server http_;
  int port_ = 0;
  std::thread thread_;
};

// A port on 127.0.0.1 with nobody listening: bound once, then let go.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool wait_for(const std::function<bool()>& condition, int timeout_ms = 20000) {
  QDeadlineTimer deadline(timeout_ms);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(20);
  }
  return true;
}

TEST(PlayerStrip, PlaysAServedWavAndItsPositionAdvances) {
  AudioServer server;
  PlayerStrip strip;
  strip.resize(720, 32);
  strip.show();
  EXPECT_EQ(strip.findChild<QMediaPlayer*>(), nullptr) << "no player before the first address";
  EXPECT_EQ(strip.state(), PlayerStrip::State::NoMedia);

  strip.set_url(server.url("/tone.wav"));
  ASSERT_TRUE(wait_for([&] { return strip.position_ms() > 500; }))
      << "position " << strip.position_ms() << ", error " << strip.error_text().toStdString();
  EXPECT_EQ(strip.state(), PlayerStrip::State::Playing);
  EXPECT_TRUE(strip.error_text().isEmpty());
}

TEST(PlayerStrip, AStreamThatCannotPlayShowsTheErrorStateAndRecovers) {
  AudioServer server;
  const QUrl refused(QStringLiteral("http://127.0.0.1:%1/tone.wav").arg(closed_port()));
  for (const QUrl& bad : {server.url("/missing.mp3"), server.url("/page.mp3"), refused}) {
    SCOPED_TRACE(bad.toString().toStdString());
    PlayerStrip strip;
    strip.show();
    strip.set_url(bad);
    ASSERT_TRUE(wait_for([&] { return strip.state() == PlayerStrip::State::Error; }));
    EXPECT_FALSE(strip.error_text().isEmpty());
    QTest::qWait(500);  // later reports of the same failure change nothing
    EXPECT_EQ(strip.state(), PlayerStrip::State::Error);
    auto* play_button = strip.findChild<QToolButton*>(QStringLiteral("play_button"));
    ASSERT_NE(play_button, nullptr);
    EXPECT_TRUE(play_button->toolTip().contains(QStringLiteral("无法播放")));

    strip.set_url(server.url("/tone.wav"));
    EXPECT_TRUE(wait_for([&] { return strip.state() == PlayerStrip::State::Playing && strip.position_ms() > 200; }));
  }
}

}  // namespace
}  // namespace lirova::ui::qt

// The media stack's own libraries keep a few allocations to the end.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgstreamer-1.0.so\nleak:libpulse.so\n";
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
