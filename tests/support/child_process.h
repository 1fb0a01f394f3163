// A program of the tests started with its standard output on a pipe, for the
// tests that kill a process mid-work and read what it reported first.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace lirova::testing {

class ChildProcess {
 public:
  ChildProcess(const char* program, const std::vector<std::string>& args) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output_ = out[0];
  }
  ~ChildProcess() {
    if (output_ >= 0) close(output_);
    if (!waited_) {
      kill(pid_, SIGKILL);
      wait();
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads until what it printed holds wanted; false if it ended first.
  bool read_until(std::string_view wanted) {
    char buffer[4096];
    while (printed_.find(wanted) == std::string::npos) {
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) return false;
      printed_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Reads what is left, up to its end.
  void read_rest() {
    char buffer[4096];
    for (ssize_t n; (n = read(output_, buffer, sizeof buffer)) > 0;)
      printed_.append(buffer, static_cast<std::size_t>(n));
  }
  void kill_now() { kill(pid_, SIGKILL); }
  void send_signal(int signal) { kill(pid_, signal); }
  // Its wait status.
  int wait() {
    if (!waited_) {
      waitpid(pid_, &status_, 0);
      waited_ = true;
    }
    return status_;
  }
  const std::string& printed() const { return printed_; }

 private:
  pid_t pid_ = 0;
  int output_ = -1;
  std::string printed_;
  bool waited_ = false;
  int status_ = 0;
};

}  // namespace lirova::testing
