#pragma once
// Pictures for the trial commands: one PNG of a widget, and a line saying where it went.
#include <QDir>
#include <QString>
#include <QWidget>

#include <cstdio>

namespace rc::trial {

inline void shot(QWidget* widget, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    const bool ok = widget && widget->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    std::fflush(stdout);
}

}  // namespace rc::trial
