#include "common/background_writer.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "common/files.h"
#include "common/jobs.h"

namespace rc {

struct BackgroundWriter::State {
    OnFailure on_failure;
    OnSuccess on_success;
    std::mutex mutex;
    std::condition_variable idle;  // draining turned false
    std::deque<QString> order;
    std::map<QString, QByteArray> waiting;
    bool draining = false;  // a drain job is on its way or writing; false only with nothing waiting

    // The drain job's work: writes until nothing waits. A stop is not looked at: what waits is
    // written either way, and the writer's end waits for it.
    static void drain(const std::shared_ptr<State>& state) {
        // Also when a callback throws: the next write starts a new drain for what is left.
        struct Done {
            State& state;
            ~Done() {
                {
                    std::lock_guard lock(state.mutex);
                    state.draining = false;
                }
                state.idle.notify_all();
            }
        } done{*state};
        std::unique_lock lock(state->mutex);
        while (!state->order.empty()) {
            const QString path = state->order.front();
            state->order.pop_front();
            QByteArray bytes = std::move(state->waiting[path]);
            state->waiting.erase(path);
            lock.unlock();
            QString error;
            const bool ok = write_file_atomic(path, bytes, &error);
            if (!ok && state->on_failure) state->on_failure(path, error);
            if (ok && state->on_success) state->on_success(path);
            lock.lock();
        }
    }
};

BackgroundWriter::BackgroundWriter(OnFailure on_failure, OnSuccess on_success) : state_(std::make_shared<State>()) {
    state_->on_failure = std::move(on_failure);
    state_->on_success = std::move(on_success);
}

BackgroundWriter::~BackgroundWriter() {
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [this] { return !state_->draining; });
}

void BackgroundWriter::write(const QString& path, QByteArray bytes) {
    {
        std::lock_guard lock(state_->mutex);
        auto [it, added] = state_->waiting.insert_or_assign(path, std::move(bytes));
        if (added) state_->order.push_back(path);
        if (state_->draining) return;  // the running drain job takes it
        state_->draining = true;
    }
    try {
        start_job(QStringLiteral("file writer"),
                  [state = state_](const StopToken&, const JobProgress&) { State::drain(state); });
    } catch (...) {
        {
            std::lock_guard lock(state_->mutex);
            state_->draining = false;  // the next write tries again
        }
        state_->idle.notify_all();
        throw;
    }
}

bool BackgroundWriter::flush(int timeout_ms) {
    std::unique_lock lock(state_->mutex);
    return state_->idle.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !state_->draining; });
}

}  // namespace rc
