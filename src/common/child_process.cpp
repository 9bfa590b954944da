#include "common/child_process.h"

#include <QProcess>

namespace rc {

bool is_secret_setting(const QString& variable) {
    static const QString prefix = QStringLiteral("REEFCANVAS_");
    if (!variable.startsWith(prefix, Qt::CaseInsensitive)) return false;
    const QString name = variable.mid(prefix.size()).toUpper();
    for (const char* word : {"KEY", "SECRET", "TOKEN", "PASSWORD", "PASSPHRASE", "PSK"})
        if (name.contains(QLatin1String(word))) return true;
    return false;
}

QProcessEnvironment child_environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (is_secret_setting(name)) env.remove(name);
    return env;
}

void prepare_child(QProcess& process) { process.setProcessEnvironment(child_environment()); }

}  // namespace rc
