#include "link/ordered_sender.h"

#include <QString>

#include <utility>

#include "common/jobs.h"

namespace rc {

OrderedSender::OrderedSender() : state_(std::make_shared<State>()) {}

OrderedSender::~OrderedSender() {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
    state_->waiting.reset();
}

void OrderedSender::submit(Job job) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stop) return;
        if (state_->waiting) ++state_->replaced;
        state_->waiting = std::move(job);
        if (std::exchange(state_->draining, true)) return;  // the running drain takes it
    }
    try {
        start_job(QStringLiteral("Live values"),
                  [state = state_](const StopToken& stop, const JobProgress&) { drain(state, stop); });
    } catch (...) {
        std::lock_guard lock(state_->mutex);
        state_->draining = false;  // the next submission tries again
    }
}

std::size_t OrderedSender::replaced() const {
    std::lock_guard lock(state_->mutex);
    return state_->replaced;
}

bool OrderedSender::idle() const {
    std::lock_guard lock(state_->mutex);
    return !state_->busy && !state_->waiting;
}

void OrderedSender::drain(const std::shared_ptr<State>& state, const StopToken& stop) {
    std::unique_lock lock(state->mutex);
    while (!state->stop && !stop.stop_requested() && state->waiting) {
        Job job = std::move(*state->waiting);
        state->waiting.reset();
        state->busy = true;
        lock.unlock();
        try {
            job();
        } catch (...) {
            // A failed send is the job's own business; the sender goes on with the next one.
        }
        job = nullptr;
        lock.lock();
        state->busy = false;
    }
    // Stopped by the runner (the window closes): what still waits is dropped.
    if (stop.stop_requested()) state->waiting.reset();
    state->draining = false;
}

}  // namespace rc
