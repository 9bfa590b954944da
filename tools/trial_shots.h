#pragma once
// Pictures for the trial commands: one PNG of a widget, and a line saying where it went; and the
// wait for a window state before the next click.
#include <QDir>
#include <QObject>
#include <QTimer>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace rc::trial {

inline void shot(QWidget* widget, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    const bool ok = widget && widget->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    std::fflush(stdout);
}

// Runs `step` once `ready` holds (checked every 100 ms).
inline void when(QObject* owner, std::function<bool()> ready, std::function<void()> step) {
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ready, step] {
        if (!ready()) return;
        timer->deleteLater();
        step();
    });
    timer->start(100);
}

}  // namespace rc::trial
