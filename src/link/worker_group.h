#pragma once
// Short-lived background workers. Depending on how the group was made, its owner either waits for
// the running ones when it goes away (workers that use the owner; each bounds itself by its own
// time-outs), or lets them run out on their own (workers that hold only copies and weak pointers,
// so that nothing of the owner is needed once it is gone). The workers are threads Qt knows, so
// that serial ports and sockets made there may use their notifiers.
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace rc {

class WorkerGroup {
public:
    enum class AtEnd { Join, Detach };

    explicit WorkerGroup(AtEnd at_end = AtEnd::Join) : at_end_(at_end) {}
    ~WorkerGroup();
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;

    // Starts fn on a new thread; an exception inside it ends the worker with one console line.
    void start(std::function<void()> fn);
    // Workers still running.
    int running() const { return running_->load(); }

private:
    struct Worker {
        QThread* thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    AtEnd at_end_;
    std::mutex mutex_;
    std::list<Worker> workers_;
    // Shared with the threads, which may outlive the group.
    std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace rc
