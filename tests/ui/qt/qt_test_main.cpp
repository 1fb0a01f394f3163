// GoogleTest main for the Qt back-end tests: one QApplication for the whole
// run, headless unless told otherwise.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

// The media stack and the D-Bus libraries, which the player and MPRIS start,
// keep a few allocations of their own to the end: Qt D-Bus's connection
// thread, when the process ends while it is still winding down, leaves its
// thread data behind. Matching that needs whole stacks (the bus tests unwind
// slowly on purpose).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgstreamer-1.0.so\nleak:libpulse.so\nleak:libdbus-1.so\n"
         "leak:libQt6DBus.so\n";
}
