// The running instance and a later start against hostile local programs on
// the single-instance socket: silent and slow peers, a flood of requests, and
// listeners that never accept or never answer.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/single_instance.h"
#include "support/test_files.h"

namespace lirova {
namespace {

using namespace std::chrono_literals;

// A client socket to the instance socket, connected without waiting; -1 when
// the listener's queue is full.
int connect_to(const std::string& path, bool blocking = false) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The longest the event loop went without running a 10 ms timer.
class StallMeter {
 public:
  StallMeter() {
    clock_.start();
    QObject::connect(&tick_, &QTimer::timeout, [this] { longest_ = std::max(longest_, clock_.restart()); });
    tick_.start(10);
  }
  qint64 longest_ms() const { return longest_; }

 private:
  QElapsedTimer clock_;
  QTimer tick_;
  qint64 longest_ = 0;
};

// What the instance logs, so that a later start's reason can be checked.
class CapturedWarnings {
 public:
  CapturedWarnings() {
    lines().clear();
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
      std::lock_guard lock(mutex());
      lines() += text.toStdString() + "\n";
    });
  }
  ~CapturedWarnings() { qInstallMessageHandler(previous_); }
  std::string text() const {
    std::lock_guard lock(mutex());
    return lines();
  }

 private:
  static std::string& lines() {
    static std::string all;
    return all;
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  QtMessageHandler previous_;
};

class RunningInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(first_.hand_over_to_running());
    QObject::connect(&first_, &SingleInstance::raise_requested, [this] { ++raises_; });
  }

  // A later start of Lirova, on a thread of its own while the event loop runs
  // here; true when it handed over.
  bool later_start() {
    std::atomic<int> handed{-1};
    std::thread start([&] {
      SingleInstance later(QString::fromStdString(dir_.string()));
      handed = later.hand_over_to_running() ? 1 : 0;
    });
    const bool ended = QTest::qWaitFor([&] { return handed >= 0; }, 20000);
    start.join();
    return ended && handed == 1;
  }

  testing::TempDir dir_{"lirova-instance-test"};
  const std::string socket_ = (dir_ / "instance").string();
  SingleInstance first_{QString::fromStdString(dir_.string())};
  int raises_ = 0;
};

TEST_F(RunningInstance, SilentAndSlowPeersNeitherStallItNorKeepOutALaterStart) {
  StallMeter meter;
  std::vector<int> silent;
  for (int i = 0; i < 20; ++i) silent.push_back(connect_to(socket_));
  // One byte of the request every 0.9 s: dropped long before it is whole.
  std::atomic<bool> slow_dropped{false};
  std::atomic<bool> slow_ended{false};
  std::thread slow([&] {
    const int fd = connect_to(socket_, true);
    for (const char byte : kRaiseRequest) {
      if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) {
        slow_dropped = true;
        break;
      }
      std::this_thread::sleep_for(900ms);
    }
    char answer[4];
    if (::recv(fd, answer, sizeof(answer), MSG_DONTWAIT) == 0) slow_dropped = true;
    ::close(fd);
    slow_ended = true;
  });
  QTest::qWait(300);

  EXPECT_TRUE(later_start());
  EXPECT_TRUE(QTest::qWaitFor([&] { return raises_ == 1; }, 2000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return slow_ended.load(); }, 10000));
  slow.join();
  EXPECT_TRUE(slow_dropped);
  EXPECT_EQ(raises_, 1);
  EXPECT_LT(meter.longest_ms(), 1500);  // 9 s when peers were read with waits
  for (const int fd : silent) {
    if (fd < 0) continue;
    char byte;
    EXPECT_EQ(::recv(fd, &byte, 1, MSG_DONTWAIT), 0) << "a silent peer is still held";
    ::close(fd);
  }
}

TEST_F(RunningInstance, AFloodOfRequestsBringsTheWindowForwardOnlyAFewTimes) {
  StallMeter meter;
  std::atomic<int> sent{0};
  std::atomic<bool> done{false};
  QElapsedTimer flood_time;
  flood_time.start();
  std::thread flood([&] {
    const auto end = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < end) {
      const int fd = connect_to(socket_);
      if (fd < 0) continue;
      if (::send(fd, kRaiseRequest.data(), kRaiseRequest.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(kRaiseRequest.size()))
        ++sent;
      ::close(fd);
    }
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
  flood.join();
  const qint64 flooded_ms = flood_time.elapsed();
  QTest::qWait(700);  // the request folded into the last interval

  EXPECT_GT(sent, 200);
  EXPECT_GE(raises_, 1);
  EXPECT_LE(raises_, flooded_ms / 500 + 3) << sent << " requests";
  EXPECT_LT(meter.longest_ms(), 1500);
  // The instance still answers a real later start.
  EXPECT_TRUE(later_start());
}

// A program squatting on the socket: a later start gives up within a few
// seconds, says why, and starts on its own; a start after it hands over to it.
TEST(LaterStart, GivesUpOnAListenerThatDoesNotAnswer) {
  struct Case {
    const char* name;
    int backlog;
    bool fill_queue;
    const char* reason;
  };
  for (const Case& c : {Case{"queue full, never accepts", 0, true, "did not take the connection"},
                        Case{"takes connections, never answers", 8, false, "did not answer"}}) {
    testing::TempDir dir("lirova-instance-test");
    const std::string path = (dir / "instance").string();
    const int squatter = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(squatter, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(squatter, c.backlog), 0);
    std::vector<int> queued;
    for (int fd; c.fill_queue && (fd = connect_to(path)) >= 0;) queued.push_back(fd);

    CapturedWarnings warnings;
    SingleInstance later(QString::fromStdString(dir.string()));
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(later.hand_over_to_running()) << c.name;
    EXPECT_LT(took.elapsed(), 8000) << c.name;  // it waited for ever in connect()
    const std::string said = warnings.text();
    EXPECT_NE(said.find(c.reason), std::string::npos) << c.name << ": " << said;
    EXPECT_NE(said.find("starting a window of its own"), std::string::npos) << said;

    // The socket is now the new instance's: a start after it hands over.
    int raises = 0;
    QObject::connect(&later, &SingleInstance::raise_requested, [&] { ++raises; });
    std::atomic<int> handed{-1};
    std::thread next([&] { handed = SingleInstance(QString::fromStdString(dir.string())).hand_over_to_running(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return handed >= 0; }, 20000));
    next.join();
    EXPECT_EQ(handed, 1) << c.name;
    EXPECT_TRUE(QTest::qWaitFor([&] { return raises == 1; }, 2000)) << c.name;
    for (const int fd : queued) ::close(fd);
    ::close(squatter);
  }
}

}  // namespace
}  // namespace lirova

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
