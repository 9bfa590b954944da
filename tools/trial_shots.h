#pragma once
// Pictures for the trial and picture commands: one PNG of a widget, and a line saying where it went;
// the wait for a window state before the next click; and letting the event loop run for a while.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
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

// Handles events for `ms` milliseconds.
inline void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Handles events until `ready` holds, at most `ms` milliseconds; whether it holds then.
inline bool settle_until(const std::function<bool()>& ready, int ms) {
    QElapsedTimer t;
    t.start();
    while (!ready() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return ready();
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
