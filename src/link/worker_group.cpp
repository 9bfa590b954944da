#include "link/worker_group.h"

#include <exception>
#include <string>

#include "common/console.h"

namespace rc {

WorkerGroup::~WorkerGroup() {
    std::list<Worker> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(workers_);
    }
    for (Worker& w : all) {
        if (at_end_ == AtEnd::Detach && !w.done->load()) {
            // Runs out on its own; the thread object goes with it.
            QObject::connect(w.thread, &QThread::finished, w.thread, &QObject::deleteLater);
            if (!w.thread->isFinished()) continue;
            QObject::disconnect(w.thread, &QThread::finished, w.thread, &QObject::deleteLater);
        }
        w.thread->wait();
        delete w.thread;
    }
}

void WorkerGroup::start(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    // Finished workers are joined here, so the list stays as short as the work in flight.
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done->load()) {
            it->thread->wait();
            delete it->thread;
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    running_->fetch_add(1);
    QThread* thread = QThread::create([running = running_, fn = std::move(fn), done] {
        try {
            fn();
        } catch (const std::exception& e) {
            console_line(std::string("Worker failed: ") + e.what());
        } catch (...) {
            console_line("Worker failed");
        }
        running->fetch_sub(1);
        done->store(true);
    });
    workers_.push_back(Worker{thread, done});
    thread->start();
}

}  // namespace rc
