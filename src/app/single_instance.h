#pragma once
// One program per data folder: two programs on one folder would overwrite each other's profiles.
// The folder is held by a lock file in it (released by the system when the program ends, also
// when it crashes); the program holding it listens on a local socket named after the folder, so
// that a second start can ask it to bring its window to the front.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace rc {

class InstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit InstanceGuard(const QString& data_dir, QObject* parent = nullptr);
    ~InstanceGuard() override;

    // Takes the data folder; false when another program holds it. With `wait_ms` > 0 it waits
    // up to that long for the other program to end (the program's own restart).
    bool acquire(int wait_ms = 0);
    // Asks the program holding the folder to show its window in front; true when it answered.
    bool ask_holder_to_raise(int timeout_ms = 2000);
    // While held: `on_raise` runs on the UI thread when a second start asks for the window.
    void listen(std::function<void()> on_raise);
    // Lets go of the folder and stops listening.
    void release();
    // Lets go of the folder only (any thread; before the process is replaced by a new start).
    void release_lock();

    QString lock_path() const { return lock_.fileName(); }
    QString server_name() const { return server_name_; }

private:
    QString server_name_;
    QLockFile lock_;
    std::mutex lock_mutex_;  // the restart lets go of the lock from any thread
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> on_raise_;
};

}  // namespace rc
