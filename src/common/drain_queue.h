#pragma once
// Work that waits for one background drain: tasks are queued under a key, a newer task for a key
// that still waits replaces the waiting one (keeping its place in the order), and one job of the
// runner (common/jobs.h) runs them one after another, in order. The job starts when something
// waits and none runs, and ends once nothing waits. What a stop of the job does to what still
// waits is the queue's choice: run it all (saved state) or drop it (values only the newest of
// which matters).
#include <QString>

#include <functional>
#include <memory>

namespace rc {

class DrainQueue {
public:
    using Task = std::function<void()>;
    enum class AtStop {
        Finish,  // the job's stop is not looked at; the queue's end waits for what waits
        Drop,    // the job's stop and the queue's end drop what waits; a running task finishes
    };

    // Any thread.
    DrainQueue(QString job_name, AtStop at_stop);
    // Finish: returns once the drain job has run the last task. Drop: drops what waits and
    // returns at once. Any thread but the drain job's own.
    ~DrainQueue();
    DrainQueue(const DrainQueue&) = delete;
    DrainQueue& operator=(const DrainQueue&) = delete;

    // Queues `task` under `key`; starts the drain job when none runs. True when it replaced a
    // waiting task. A task that throws ends the drain job (the runner reports it); the next push
    // starts a new one for what is left. Any thread.
    bool push(const QString& key, Task task);
    // Waits until nothing waits or runs, at most timeout_ms, handling no events meanwhile; true
    // when the queue is idle. Any thread but the drain job's own.
    bool wait_idle(int timeout_ms);
    // Nothing waits or runs. Any thread.
    bool idle() const;

private:
    struct State;  // shared with the drain job, which may return after the queue is gone
    std::shared_ptr<State> state_;
};

}  // namespace rc
