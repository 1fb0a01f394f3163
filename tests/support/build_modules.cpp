// Test programs live outside the build's bin/, so <bin>/../lib/lirova is not
// where the build put the modules: point the loader there before main, unless
// the environment already names a folder.
#include <stdlib.h>

namespace {

[[maybe_unused]] const int pointed = ::setenv("LIROVA_MODULE_DIR", LIROVA_BUILD_MODULE_DIR, 0);

}  // namespace
