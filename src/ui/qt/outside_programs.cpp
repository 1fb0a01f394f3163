/*
 * Remembers, in one process-wide record, which proxy variables were set and to what, and rebuilds
 * child environments from it. The record's flag steers both other functions: while it is down, the
 * environment passes unchanged and Qt opens addresses; once up, xdg-open is started with the
 * remembered values.
 */
#include "ui/qt/outside_programs.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <array>
#include <optional>

namespace lirova::ui::qt {
namespace {

// The names route_playback_through_proxy may set.
constexpr std::array<const char*, 2> kProxyVariables = {"http_proxy", "https_proxy"};

struct KeptVariables {
  bool kept = false;
  std::array<std::optional<QString>, kProxyVariables.size()> values;
};

KeptVariables& kept_variables() {
  static KeptVariables kept;
  return kept;
}

}  // namespace

void keep_outside_proxy_variables() {
  KeptVariables& kept = kept_variables();
  // Only the first call records: a later one would take playback's proxy for the user's own
  // values.
  if (kept.kept) return;
  kept.kept = true;
  for (std::size_t i = 0; i < kProxyVariables.size(); ++i) {
    if (qEnvironmentVariableIsSet(kProxyVariables[i])) kept.values[i] = qEnvironmentVariable(kProxyVariables[i]);
  }
}

QProcessEnvironment outside_environment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const KeptVariables& kept = kept_variables();
  if (!kept.kept) return environment;
  for (std::size_t i = 0; i < kProxyVariables.size(); ++i) {
    const QString name = QString::fromLatin1(kProxyVariables[i]);
    // A variable that was unset at the time is removed, not set to an empty value, so the child
    // finds it absent as it was then.
    if (kept.values[i])
      environment.insert(name, *kept.values[i]);
    else
      environment.remove(name);
  }
  return environment;
}

bool open_outside(const QUrl& address) {
  // Qt starts the program with this process's whole environment: fine while
  // that holds nothing of Lirova's.
  if (!kept_variables().kept) return QDesktopServices::openUrl(address);
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return false;
  QProcess process;
  process.setProgram(opener);
  process.setArguments({address.toString(QUrl::FullyEncoded)});
  process.setProcessEnvironment(outside_environment());
  process.setStandardInputFile(QProcess::nullDevice());
  return process.startDetached();
}

}  // namespace lirova::ui::qt
