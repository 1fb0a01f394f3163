// The diagnostics log: the core's failure reports written through Qt logging
// categories lirova.search, lirova.play, lirova.download and lirova.feedback
// at debug level. They are off unless the environment variable LIROVA_DEBUG
// is set (to anything but "0"), or Qt's own QT_LOGGING_RULES turns them on.
#pragma once

#include <QLoggingCategory>

namespace lirova::ui::qt {

inline constexpr const char* kDiagnosticsVariable = "LIROVA_DEBUG";

Q_DECLARE_LOGGING_CATEGORY(search_log)
Q_DECLARE_LOGGING_CATEGORY(play_log)
Q_DECLARE_LOGGING_CATEGORY(download_log)
Q_DECLARE_LOGGING_CATEGORY(feedback_log)

// Installs the sink and, when LIROVA_DEBUG asks for it, switches the
// categories on. Once at start-up, before any thread reports.
void start_diagnostics_log();

}  // namespace lirova::ui::qt
