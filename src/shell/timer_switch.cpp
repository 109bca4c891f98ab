#include "shell/timer_switch.h"

#include <QProcess>
#include <QStringList>

namespace numloto {
namespace {

const QString kTimer = QStringLiteral("numloto-update.timer");
// systemctl answers at once; a manager that hangs must not hang the window.
constexpr int kWaitMillis = 30000;

// Runs "systemctl --user <verb> numloto-update.timer". Returns "" when it
// succeeded, else its reason; what it wrote to stderr is added to `said`.
QString Systemctl(const QString& verb, QString& said, QString* out = nullptr) {
  QProcess process;
  process.start(QStringLiteral("systemctl"), {QStringLiteral("--user"), verb, kTimer});
  if (!process.waitForStarted(kWaitMillis)) return process.errorString();
  if (!process.waitForFinished(kWaitMillis)) {
    process.kill();
    process.waitForFinished();
    return QStringLiteral("systemctl --user %1 %2: %3").arg(verb, kTimer, process.errorString());
  }
  const QString err = QString::fromUtf8(process.readAllStandardError()).trimmed();
  if (out) *out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  if (!err.isEmpty()) said += (said.isEmpty() ? QString() : QStringLiteral("\n")) + err;
  if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {};
  const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return lines.isEmpty() ? QStringLiteral("systemctl --user %1 %2: %3").arg(verb, kTimer).arg(process.exitCode())
                         : lines.back();
}

}  // namespace

bool TimerEnabled() {
  QString said;
  QString out;
  return Systemctl(QStringLiteral("is-enabled"), said, &out).isEmpty() && out == QStringLiteral("enabled");
}

QString SwitchTimer(bool on, QString& said) {
  said.clear();
  QString reason = Systemctl(on ? QStringLiteral("start") : QStringLiteral("stop"), said);
  if (reason.isEmpty()) reason = Systemctl(on ? QStringLiteral("enable") : QStringLiteral("disable"), said);
  return reason;
}

}  // namespace numloto
