#pragma once
// Short-lived background workers that an owner waits for when it goes away (each worker bounds
// itself by its own time-outs), so no worker outlives the objects it was started from.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace rc {

class WorkerGroup {
public:
    WorkerGroup() = default;
    ~WorkerGroup();
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;

    // Starts fn on a new thread; an exception inside it ends the worker quietly.
    void start(std::function<void()> fn);
    // Workers still running.
    int running() const { return running_.load(); }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mutex_;
    std::list<Worker> workers_;
    std::atomic<int> running_{0};
};

}  // namespace rc
