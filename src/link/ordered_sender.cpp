#include "link/ordered_sender.h"

#include <exception>

namespace rc {

OrderedSender::OrderedSender() : state_(std::make_shared<State>()) {}

OrderedSender::~OrderedSender() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
        state_->waiting.reset();
    }
    state_->wake.notify_all();
    if (thread_.joinable()) thread_.detach();
}

void OrderedSender::submit(Job job) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stop) return;
        if (state_->waiting) ++state_->replaced;
        state_->waiting = std::move(job);
        if (!thread_.joinable()) thread_ = std::thread([state = state_] { run(state); });
    }
    state_->wake.notify_one();
}

std::size_t OrderedSender::replaced() const {
    std::lock_guard lock(state_->mutex);
    return state_->replaced;
}

bool OrderedSender::idle() const {
    std::lock_guard lock(state_->mutex);
    return !state_->busy && !state_->waiting;
}

void OrderedSender::run(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stop || state->waiting.has_value(); });
        if (state->stop) return;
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
}

}  // namespace rc
