// The interface thread's turn, as a queue the test drains: what the library
// session hands back to the interface thread waits here until the test runs
// it, on the test's own thread (header only).
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace lirova::testing {

struct InterfaceTurns {
  std::mutex mutex;
  std::deque<std::function<void()>> calls;

  // What the session posts through (LibrarySession::ToInterface).
  std::function<void(std::function<void()>)> poster() {
    return [this](std::function<void()> call) {
      const std::lock_guard lock(mutex);
      calls.push_back(std::move(call));
    };
  }
  // Runs calls as they come until done() holds, or gives up after 10 s.
  template <class Done>
  bool run_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::function<void()> call;
      {
        const std::lock_guard lock(mutex);
        if (!calls.empty()) {
          call = std::move(calls.front());
          calls.pop_front();
        }
      }
      if (call)
        call();
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

}  // namespace lirova::testing
