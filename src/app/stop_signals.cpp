/*
 * Turns a signal into an event: the handler puts one byte into a pipe, and a socket notifier on
 * the read end picks it up in the event loop.
 */
#include "app/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <utility>

namespace lirova {
namespace {

int stop_pipe_write = -1;

extern "C" void on_stop_signal(int signal) {
  // The signal may interrupt code that is about to read errno, which write can change.
  const int saved_errno = errno;
  const char number = static_cast<char>(signal);
  // A full pipe already holds a signal not yet handled; the byte may go.
  [[maybe_unused]] const ssize_t written = ::write(stop_pipe_write, &number, 1);
  errno = saved_errno;
}

}  // namespace

bool call_on_stop_signal(QObject* context, std::function<void(int)> on_stop) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  // Set before sigaction below, so that the handler finds an open descriptor from its first run.
  stop_pipe_write = ends[1];
  auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, on_stop = std::move(on_stop)] {
    char number = 0;
    if (::read(static_cast<int>(notifier->socket()), &number, 1) != 1) return;
    notifier->setEnabled(false);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    on_stop(number);
  });
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // System calls that the signal interrupts are resumed where the kernel can, not failed with
  // EINTR.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  return true;
}

}  // namespace lirova
