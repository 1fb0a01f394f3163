// Work that waits (a request, a database write) runs off the user-interface
// thread, so that waiting blocks nothing.
#pragma once

#include <functional>

namespace lirova::ui {

class BackgroundTasks {
 public:
  virtual ~BackgroundTasks() = default;
  // The continuation work returns then runs on the user-interface thread like
  // an event handler, after the handler running at that time. work must not
  // call the window system, should not throw (an exception drops the
  // continuation), and must own or share whatever it uses: the window system
  // waits for running work only a moment when it ends and lets the rest run
  // on, its continuation dropped. Whoever starts work that may take long must
  // be able to end it (a cancel flag).
  using Work = std::function<std::function<void()>()>;
  virtual void run(Work work) = 0;
};

}  // namespace lirova::ui
