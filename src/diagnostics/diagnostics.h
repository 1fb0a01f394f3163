// Why a search, a play, a download or a feedback insert failed, for whoever
// runs the program with diagnostics on. The code that sees a failure reports
// a line here without knowing where it goes; the program installs one sink at
// start-up. Lines are UTF-8 and never carry passwords, cookie values or
// whole bodies.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace lirova::diagnostics {

enum class Area { Search, Play, Download, Feedback };

// "search", "play", "download", "feedback".
const char* area_name(Area area);

struct Sink {
  // Asked before a line is put together; may change while the program runs.
  bool (*enabled)(Area area) = nullptr;
  // Any thread, possibly several at once.
  void (*write)(Area area, std::string_view line) = nullptr;
};

// The sink must outlive every report; null removes it. Without a sink every
// area is off.
void install_sink(const Sink* sink);

bool enabled(Area area);
void report(Area area, std::string_view line);

// Builds the line only when the area is on.
template <typename Build>
void report_lazily(Area area, Build&& build) {
  if (enabled(area)) report(area, std::forward<Build>(build)());
}

// text with every occurrence of each non-empty secret replaced by "***".
std::string without_secrets(std::string text, std::initializer_list<std::string_view> secrets);

}  // namespace lirova::diagnostics
