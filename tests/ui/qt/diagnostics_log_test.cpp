/*
 * Checks that diagnostics reports come out as Qt debug messages only when an environment variable
 * asks for them. Each run sets or clears that variable, starts the log, then lets a recording
 * handler stand in for Qt's own while one report goes out per area. The recorded list is shared by
 * the runs, so it is emptied before the reports and handed back as a copy.
 */
#include "ui/qt/diagnostics_log.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>
#include <vector>

#include "diagnostics/diagnostics.h"

namespace lirova::ui::qt {
namespace {

struct Message {
  QtMsgType type;
  QString category;
  QString text;
};

std::vector<Message>& messages() {
  static std::vector<Message> all;
  return all;
}

void keep(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  messages().push_back({type, QString::fromUtf8(context.category), text});
}

// The lines that reach Qt's message handler for one report in each area.
std::vector<Message> logged_with(const char* variable_value) {
  // A null value removes the variable, which is a different case from setting it to an empty
  // string; both have to leave the log off.
  if (variable_value == nullptr)
    qunsetenv(kDiagnosticsVariable);
  else
    qputenv(kDiagnosticsVariable, variable_value);
  start_diagnostics_log();
  messages().clear();
  const QtMessageHandler previous = qInstallMessageHandler(&keep);
  for (auto area :
       {diagnostics::Area::Search, diagnostics::Area::Play, diagnostics::Area::Download, diagnostics::Area::Feedback})
    diagnostics::report(area, "没找到: connection refused");
  qInstallMessageHandler(previous);
  diagnostics::install_sink(nullptr);
  return messages();
}

TEST(DiagnosticsLog, OffUnlessTheVariableAsksForIt) {
  qunsetenv("QT_LOGGING_RULES");
  EXPECT_TRUE(logged_with(nullptr).empty());
  EXPECT_TRUE(logged_with("0").empty());
  EXPECT_TRUE(logged_with("").empty());

  const std::vector<Message> on = logged_with("1");
  ASSERT_EQ(on.size(), 4u);
  const char* names[] = {"lirova.search", "lirova.play", "lirova.download", "lirova.feedback"};
  for (std::size_t i = 0; i < on.size(); ++i) {
    EXPECT_EQ(on[i].type, QtDebugMsg);
    EXPECT_EQ(on[i].category, QString::fromUtf8(names[i]));
    EXPECT_EQ(on[i].text, QStringLiteral("没找到: connection refused"));
  }
  EXPECT_TRUE(logged_with(nullptr).empty());  // a later start without it turns them off again
}

}  // namespace
}  // namespace lirova::ui::qt
