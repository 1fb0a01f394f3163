/*
 * Checks that diagnostic text is built only when a sink wants its area, and that secrets are
 * masked in text. A counter inside the builder shows whether report_lazily called it: with no
 * sink, with a sink that accepts one area, and with a capturing sink.
 */
#include "diagnostics/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/captured_diagnostics.h"

namespace lirova::diagnostics {
namespace {

bool search_only(Area area) { return area == Area::Search; }
void ignore(Area, std::string_view) {}

TEST(Diagnostics, LinesAreBuiltOnlyForAnAreaThatIsOn) {
  int built = 0;
  const auto build = [&built] {
    ++built;
    return std::string("line");
  };
  report_lazily(Area::Search, build);  // no sink at all
  EXPECT_EQ(built, 0);

  const Sink partial{&search_only, &ignore};
  install_sink(&partial);
  report_lazily(Area::Download, build);
  EXPECT_EQ(built, 0);
  report_lazily(Area::Search, build);
  EXPECT_EQ(built, 1);
  // The sink was installed by address and is a local variable, so it is taken out before the next
  // one goes in.
  install_sink(nullptr);

  testing::CapturedDiagnostics captured;
  report_lazily(Area::Feedback, build);
  report(Area::Play, "direct");
  EXPECT_EQ(captured.lines(Area::Feedback), std::vector<std::string>{"line"});
  EXPECT_EQ(captured.lines(Area::Play), std::vector<std::string>{"direct"});
  EXPECT_TRUE(captured.lines(Area::Search).empty());
}

TEST(Diagnostics, WithoutSecretsHidesEveryOccurrence) {
  EXPECT_EQ(without_secrets("a pw b pw", {"pw"}), "a *** b ***");
  // Order matters: masking pw first would give user:***@host, and the longer secret would no
  // longer match.
  EXPECT_EQ(without_secrets("user:pw@host", {"user:pw", "pw"}), "***@host");
  // An empty secret would match at every position, so it has to be skipped.
  EXPECT_EQ(without_secrets("nothing", {"", "absent"}), "nothing");
  // A secret that reappears through its replacement is not looped over.
  EXPECT_EQ(without_secrets("**", {"*"}), "******");
}

}  // namespace
}  // namespace lirova::diagnostics
