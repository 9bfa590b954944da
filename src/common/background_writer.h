#pragma once
// Writes files on one worker thread, in the order asked. A newer content for a file that is still
// waiting replaces the waiting one: only a file's last state matters. Each write replaces the
// file atomically.
#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace rc {

class BackgroundWriter {
public:
    // Called on the worker thread after each write that failed, with the path and the reason.
    using OnFailure = std::function<void(const QString& path, const QString& error)>;

    // Called on the worker thread after each write that succeeded, with the path.
    using OnSuccess = std::function<void(const QString& path)>;

    explicit BackgroundWriter(OnFailure on_failure = {}, OnSuccess on_success = {});
    ~BackgroundWriter();  // writes what is still waiting, then stops
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    void write(const QString& path, QByteArray bytes);
    // Waits until nothing is waiting or being written, at most timeout_ms; true when all is written.
    bool flush(int timeout_ms);

private:
    void run();

    OnFailure on_failure_;
    OnSuccess on_success_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<QString> order_;
    std::map<QString, QByteArray> waiting_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace rc
