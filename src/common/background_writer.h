#pragma once
// Writes files in the background, in the order asked. A newer content for a file that is still
// waiting replaces the waiting one: only a file's last state matters. Each write replaces the
// file atomically. The writes run through a drain queue (common/drain_queue.h) that writes all that
// waits even after its job's stop, since what waits is the program's saved state.
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

#include "common/drain_queue.h"

namespace rc {

class BackgroundWriter {
public:
    // Called on the job's thread after each write that failed, with the path and the reason.
    using OnFailure = std::function<void(const QString& path, const QString& error)>;

    // Called on the job's thread after each write that succeeded, with the path.
    using OnSuccess = std::function<void(const QString& path)>;

    // Any thread.
    explicit BackgroundWriter(OnFailure on_failure = {}, OnSuccess on_success = {});
    // Writes what is still waiting, then stops: returns once the drain job has written the last
    // file and calls no callback any more. Any thread but the drain job's own.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Queues a write; starts the drain job when none runs. Any thread (like start_job()).
    void write(const QString& path, QByteArray bytes);
    // Waits until nothing is waiting or being written, at most timeout_ms, handling no events
    // meanwhile; true when all is written. Any thread.
    bool flush(int timeout_ms);

private:
    struct Callbacks {
        OnFailure on_failure;
        OnSuccess on_success;
    };
    std::shared_ptr<const Callbacks> callbacks_;  // shared with the waiting writes
    DrainQueue queue_;
};

}  // namespace rc
