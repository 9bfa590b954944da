#include "common/threading.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <exception>
#include <thread>

namespace rc {

void post_to_ui(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [fn = std::move(fn)]() {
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

QThread* start_qt_thread(std::function<void()> fn) {
    QThread* thread = QThread::create([fn = std::move(fn)]() {
        try {
            fn();
        } catch (const std::exception& e) {
            std::fprintf(stdout, "Worker failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stdout, "Worker failed\n");
        }
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

void wait_for_worker(const std::function<void()>& work) {
    if (!on_ui_thread()) {
        work();
        return;
    }
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace rc
