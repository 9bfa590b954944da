/*
 * Counts the running jobs of one owner and, for a joining group, stops and awaits them at
 * destruction. The count, its condition variable and the stop token live in a State that the jobs
 * co-own, so it outlasts the group if need be.
 */
#include "link/worker_group.h"

#include <exception>
#include <string>

#include "common/console.h"

namespace rc {

WorkerGroup::WorkerGroup(AtEnd at_end, QString name) : at_end_(at_end), name_(std::move(name)) {}

WorkerGroup::~WorkerGroup() {
    if (at_end_ == AtEnd::Detach) return;
    state_->stop.request_stop();
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [this] { return state_->running == 0; });
}

void WorkerGroup::start(std::function<void(const StopToken& stop)> fn) {
    std::shared_ptr<State> state = state_;
    {
        // Counted before the job is launched, so a destructor cannot see zero while a job is about
        // to begin.
        std::lock_guard lock(state->mutex);
        ++state->running;
    }
    const auto finish = [state] {
        {
            std::lock_guard lock(state->mutex);
            --state->running;
        }
        state->ended.notify_all();
    };
    try {
        start_job(name_, [state, finish, fn = std::move(fn)](const StopToken& job_stop, const JobProgress&) {
            state->stop.link(job_stop);  // a joining group's end stops the job; at once when it has ended
            try {
                fn(job_stop);
            } catch (const std::exception& e) {
                console_line(std::string("Worker failed: ") + e.what());
            } catch (...) {
                console_line("Worker failed");
            }
            finish();
        });
    } catch (...) {
        // When the launch throws, the count is taken back, or a joining destructor would wait
        // forever.
        finish();
        throw;
    }
}

int WorkerGroup::running() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

}  // namespace rc
