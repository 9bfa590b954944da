/*
 * Looks settings up by name in the environment, with the number and the flag both built on
 * setting().
 */
#include "common/settings.h"

#include <QByteArray>
#include <QtGlobal>

namespace rc {

QString setting(const char* name, const QString& fallback) {
    QByteArray var = QByteArray("REEFCANVAS_") + name;
    // A variable that is set but empty still wins over the fallback.
    if (qEnvironmentVariableIsSet(var.constData())) return qEnvironmentVariable(var.constData());
    return fallback;
}

int setting_int(const char* name, int fallback) {
    bool ok = false;
    int v = setting(name, QString()).toInt(&ok);
    return ok ? v : fallback;
}

bool simulated_hardware() {
    const QString v = setting("SIMULATED_HARDWARE", QString()).trimmed();
    // Text such as "false" counts as on.
    return !v.isEmpty() && v != QLatin1String("0");
}

}  // namespace rc
