// SIGTERM (logout, shutdown, kill) and SIGINT (Ctrl+C) become a call on the
// event loop, where saving and an orderly quit are safe; the handler itself
// only writes the signal's number into a pipe.
#pragma once

#include <QObject>
#include <functional>

namespace lirova {

// Calls on_stop(signal number) on context's thread for the first SIGTERM or
// SIGINT; from then on the signals have their default effect again, so that a
// second one ends a program that does not quit. False (and the default
// effect kept) when the pipe cannot be made.
bool call_on_stop_signal(QObject* context, std::function<void(int)> on_stop);

}  // namespace lirova
