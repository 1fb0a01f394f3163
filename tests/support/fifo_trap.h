// A FIFO that tells whether anything opened it for reading, without letting
// the reader hang: a watch thread keeps trying to open it for writing
// without blocking, which succeeds only while a reader has it open, and
// closes it at once, so that the reader sees the end of the file and goes on.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/test_files.h"

namespace lirova::testing {

class FifoTrap {
 public:
  FifoTrap() {
    if (dir_.path().empty() || ::mkfifo(path_.c_str(), 0600) != 0) return;
    made_ = true;
    watch_ = std::thread([this] {
      while (!stopping_) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          ++reads_;
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~FifoTrap() {
    stopping_ = true;
    if (watch_.joinable()) watch_.join();
  }
  FifoTrap(const FifoTrap&) = delete;
  FifoTrap& operator=(const FifoTrap&) = delete;

  bool made() const { return made_; }
  const std::string& path() const { return path_; }
  // How often a reader was caught with the FIFO open.
  int reads() const { return reads_; }

 private:
  TempDir dir_{"lirova-fifo"};
  std::string path_ = (dir_ / "trap").string();
  bool made_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<int> reads_{0};
  std::thread watch_;
};

}  // namespace lirova::testing
