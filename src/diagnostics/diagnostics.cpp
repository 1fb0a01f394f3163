/*
 * Passes lines to the sink behind one atomic pointer, loaded once per call, and masks secrets in
 * text.
 */
#include "diagnostics/diagnostics.h"

#include <atomic>

namespace lirova::diagnostics {
namespace {

std::atomic<const Sink*> installed{nullptr};

}  // namespace

const char* area_name(Area area) {
  switch (area) {
    case Area::Search: return "search";
    case Area::Play: return "play";
    case Area::Download: return "download";
    case Area::Feedback: return "feedback";
  }
  return "?";
}

// Release pairs with the acquire loads: a thread that sees the pointer also sees the fields filled
// in before it.
void install_sink(const Sink* sink) { installed.store(sink, std::memory_order_release); }

bool enabled(Area area) {
  const Sink* sink = installed.load(std::memory_order_acquire);
  return sink != nullptr && sink->enabled != nullptr && sink->write != nullptr && sink->enabled(area);
}

void report(Area area, std::string_view line) {
  const Sink* sink = installed.load(std::memory_order_acquire);
  if (sink == nullptr || sink->enabled == nullptr || sink->write == nullptr || !sink->enabled(area)) return;
  sink->write(area, line);
}

std::string without_secrets(std::string text, std::initializer_list<std::string_view> secrets) {
  for (std::string_view secret : secrets) {
    if (secret.empty()) continue;
    // Goes on after the three asterisks, or a secret of "*" would match its own replacement
    // forever. With "pw", "a=pw&b=pw" is hit at 2, searched on from 5 and hit at 8.
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
      text.replace(at, secret.size(), "***");
  }
  return text;
}

}  // namespace lirova::diagnostics
