#include "link/ordered_sender.h"

#include <exception>

namespace rc {

OrderedSender::~OrderedSender() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        waiting_.reset();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void OrderedSender::submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stop_) return;
        if (waiting_) ++replaced_;
        waiting_ = std::move(job);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

std::size_t OrderedSender::replaced() const {
    std::lock_guard lock(mutex_);
    return replaced_;
}

bool OrderedSender::idle() const {
    std::lock_guard lock(mutex_);
    return !busy_ && !waiting_;
}

void OrderedSender::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || waiting_.has_value(); });
        if (stop_) return;
        Job job = std::move(*waiting_);
        waiting_.reset();
        busy_ = true;
        lock.unlock();
        try {
            job();
        } catch (...) {
            // A failed send is the job's own business; the sender goes on with the next one.
        }
        lock.lock();
        busy_ = false;
    }
}

}  // namespace rc
