/*
 * Turns each write into a task on a drain queue under the file's path, and reports its outcome
 * through callbacks that the tasks share with the writer.
 */
#include "common/background_writer.h"

#include <utility>

#include "common/files.h"

namespace rc {

BackgroundWriter::BackgroundWriter(OnFailure on_failure, OnSuccess on_success)
    : callbacks_(std::make_shared<const Callbacks>(Callbacks{std::move(on_failure), std::move(on_success)})),
      queue_(QStringLiteral("file writer"), DrainQueue::AtStop::Finish) {}

BackgroundWriter::~BackgroundWriter() = default;  // the queue's end writes what waits

void BackgroundWriter::write(const QString& path, QByteArray bytes) {
    // The task owns its path and bytes and shares the callbacks, so it uses no member of the
    // writer.
    queue_.push(path, [callbacks = callbacks_, path, bytes = std::move(bytes)] {
        QString error;
        const bool ok = write_file_atomic(path, bytes, &error);
        if (!ok && callbacks->on_failure) callbacks->on_failure(path, error);
        if (ok && callbacks->on_success) callbacks->on_success(path);
    });
}

bool BackgroundWriter::flush(int timeout_ms) { return queue_.wait_idle(timeout_ms); }

}  // namespace rc
