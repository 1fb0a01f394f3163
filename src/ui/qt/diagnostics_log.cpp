/*
 * Routes the core's diagnostic lines into Qt's logging through a sink of two plain functions, both
 * of which map the area to its category, and sets the filter rules before installing that sink, so
 * that a report finds its category already switched on or off.
 */
#include "ui/qt/diagnostics_log.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "diagnostics/diagnostics.h"

namespace lirova::ui::qt {

// Info and above by default: the debug lines stay off until asked for.
Q_LOGGING_CATEGORY(search_log, "lirova.search", QtInfoMsg)
Q_LOGGING_CATEGORY(play_log, "lirova.play", QtInfoMsg)
Q_LOGGING_CATEGORY(download_log, "lirova.download", QtInfoMsg)
Q_LOGGING_CATEGORY(feedback_log, "lirova.feedback", QtInfoMsg)

namespace {

const QLoggingCategory& category(diagnostics::Area area) {
  switch (area) {
    case diagnostics::Area::Search: return search_log();
    case diagnostics::Area::Play: return play_log();
    case diagnostics::Area::Download: return download_log();
    case diagnostics::Area::Feedback: return feedback_log();
  }
  return search_log();
}

bool enabled(diagnostics::Area area) { return category(area).isDebugEnabled(); }

void write(diagnostics::Area area, std::string_view line) {
  // The view need not end in a zero byte, so its length goes along; the fixed "%s" keeps a percent
  // sign in the line from being read as a format.
  qCDebug(category(area), "%s", qUtf8Printable(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()))));
}

const diagnostics::Sink kSink{&enabled, &write};

}  // namespace

void start_diagnostics_log() {
  const QByteArray wanted = qgetenv(kDiagnosticsVariable);
  // Rules set here rank below QT_LOGGING_RULES, which can still change them.
  const bool on = !wanted.isEmpty() && wanted != "0";
  QLoggingCategory::setFilterRules(on ? QStringLiteral("lirova.*.debug=true") : QStringLiteral("lirova.*.debug=false"));
  diagnostics::install_sink(&kSink);
}

}  // namespace lirova::ui::qt
