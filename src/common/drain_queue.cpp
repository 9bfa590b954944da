#include "common/drain_queue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "common/jobs.h"

namespace rc {

struct DrainQueue::State {
    QString job_name;
    AtStop at_stop = AtStop::Finish;
    mutable std::mutex mutex;
    std::condition_variable idle;  // draining turned false
    std::deque<QString> order;
    std::map<QString, Task> waiting;
    bool closed = false;  // a dropping queue has gone: nothing more is taken or run
    // A drain job is on its way or running. Turns false in the same hold of the mutex that found
    // nothing waiting, so a push either finds it true and leaves its task to the running job, or
    // false and starts a new one (a task that throws is the only other way out).
    bool draining = false;

    void drop_waiting() {
        order.clear();
        waiting.clear();
    }

    void end_drain(std::unique_lock<std::mutex>& lock) {
        draining = false;
        lock.unlock();
        idle.notify_all();
    }

    static void drain(const std::shared_ptr<State>& state, const StopToken& stop) {
        std::unique_lock lock(state->mutex);
        for (;;) {
            if (state->closed || (state->at_stop == AtStop::Drop && stop.stop_requested())) state->drop_waiting();
            if (state->order.empty()) {
                state->end_drain(lock);
                return;
            }
            const QString key = std::move(state->order.front());
            state->order.pop_front();
            auto it = state->waiting.find(key);
            Task task = std::move(it->second);
            state->waiting.erase(it);
            lock.unlock();
            try {
                task();
            } catch (...) {
                lock.lock();
                state->end_drain(lock);
                throw;
            }
            task = nullptr;  // its captures go outside the lock
            lock.lock();
        }
    }
};

DrainQueue::DrainQueue(QString job_name, AtStop at_stop) : state_(std::make_shared<State>()) {
    state_->job_name = std::move(job_name);
    state_->at_stop = at_stop;
}

DrainQueue::~DrainQueue() {
    std::unique_lock lock(state_->mutex);
    if (state_->at_stop == AtStop::Drop) {
        state_->closed = true;
        state_->drop_waiting();
        return;
    }
    state_->idle.wait(lock, [this] { return !state_->draining; });
}

bool DrainQueue::push(const QString& key, Task task) {
    bool replaced = false;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return false;
        auto [it, added] = state_->waiting.insert_or_assign(key, std::move(task));
        replaced = !added;
        if (added) state_->order.push_back(key);
        if (state_->draining) return replaced;  // the running drain job takes it
        state_->draining = true;
    }
    try {
        start_job(state_->job_name, [state = state_](const StopToken& stop, const JobProgress&) { State::drain(state, stop); });
    } catch (...) {
        {
            std::lock_guard lock(state_->mutex);
            state_->draining = false;  // the next push tries again
        }
        state_->idle.notify_all();
        throw;
    }
    return replaced;
}

bool DrainQueue::wait_idle(int timeout_ms) {
    std::unique_lock lock(state_->mutex);
    return state_->idle.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !state_->draining; });
}

bool DrainQueue::idle() const {
    std::lock_guard lock(state_->mutex);
    return !state_->draining;
}

}  // namespace rc
