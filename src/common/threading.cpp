/*
 * Queues tasks on the application object's event loop and reports there what they throw.
 */
#include "common/threading.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <exception>

namespace rc {

void post_to_ui(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no loop to queue on, so the task is dropped.
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [fn = std::move(fn)]() {
            // Qt does not support exceptions leaving an event handler, so a throwing task has to
            // end here.
            try {
                fn();
            } catch (const std::exception& e) {
                std::fprintf(stdout, "UI task failed: %s\n", e.what());
            } catch (...) {
                std::fprintf(stdout, "UI task failed\n");
            }
        },
        Qt::QueuedConnection);
}

bool on_ui_thread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace rc
