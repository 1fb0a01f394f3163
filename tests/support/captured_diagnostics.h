// Diagnostics switched on for the lifetime of the object, every line kept.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/diagnostics.h"

namespace lirova::testing {

// Installs a process-wide sink on construction and removes it on destruction, while write()
// appends each reported line to one static buffer under one static mutex. lines() and text() copy
// out of that buffer under the same lock, so other threads may go on reporting. Since the buffer
// is shared by all instances, only one object should be alive at a time.
class CapturedDiagnostics {
 public:
  // Emptied before the sink goes in, so lines left by an earlier object are not mixed with this
  // one's.
  CapturedDiagnostics() {
    clear();
    diagnostics::install_sink(&kSink);
  }
  ~CapturedDiagnostics() { diagnostics::install_sink(nullptr); }
  CapturedDiagnostics(const CapturedDiagnostics&) = delete;
  CapturedDiagnostics& operator=(const CapturedDiagnostics&) = delete;

  // The lines of one area, in order.
  std::vector<std::string> lines(diagnostics::Area area) const {
    std::lock_guard lock(mutex());
    std::vector<std::string> wanted;
    for (const Line& line : all())
      if (line.area == area) wanted.push_back(line.text);
    return wanted;
  }
  // Every line of every area, one per row.
  std::string text() const {
    std::lock_guard lock(mutex());
    std::string joined;
    for (const Line& line : all()) joined += std::string(diagnostics::area_name(line.area)) + ": " + line.text + "\n";
    return joined;
  }
  void clear() {
    std::lock_guard lock(mutex());
    all().clear();
  }

 private:
  struct Line {
    diagnostics::Area area;
    std::string text;
  };
  // Static like the buffer, because the sink holds plain function pointers and has no object to
  // reach.
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<Line>& all() {
    static std::vector<Line> lines;
    return lines;
  }
  static bool on(diagnostics::Area) { return true; }
  static void write(diagnostics::Area area, std::string_view text) {
    std::lock_guard lock(mutex());
    all().push_back({area, std::string(text)});
  }
  static constexpr diagnostics::Sink kSink{&on, &write};
};

}  // namespace lirova::testing
