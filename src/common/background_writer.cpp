#include "common/background_writer.h"

#include <chrono>

#include "common/files.h"

namespace rc {

BackgroundWriter::BackgroundWriter(OnFailure on_failure, OnSuccess on_success)
    : on_failure_(std::move(on_failure)), on_success_(std::move(on_success)), worker_([this] { run(); }) {}

BackgroundWriter::~BackgroundWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void BackgroundWriter::write(const QString& path, QByteArray bytes) {
    {
        std::lock_guard lock(mutex_);
        auto [it, added] = waiting_.insert_or_assign(path, std::move(bytes));
        if (added) order_.push_back(path);
    }
    wake_.notify_one();
}

bool BackgroundWriter::flush(int timeout_ms) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [this] { return order_.empty() && !writing_; });
}

void BackgroundWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !order_.empty(); });
        if (order_.empty()) return;  // stopping, and everything is written
        const QString path = order_.front();
        order_.pop_front();
        QByteArray bytes = std::move(waiting_[path]);
        waiting_.erase(path);
        writing_ = true;
        lock.unlock();
        QString error;
        const bool ok = write_file_atomic(path, bytes, &error);
        if (!ok && on_failure_) on_failure_(path, error);
        if (ok && on_success_) on_success_(path);
        lock.lock();
        writing_ = false;
        if (order_.empty()) idle_.notify_all();
    }
}

}  // namespace rc
