#pragma once
// One program per data folder: two programs on one folder would overwrite each other's profiles.
// The folder is held by a lock on a file in it, which the system lets go of when the program ends
// (also when it crashes): what the file says (empty after a power cut, another computer's name) does
// not matter, only whether a running program on this machine holds the lock. The program holding the
// folder listens on a local socket in a folder only its user reaches (the runtime folder, else the
// data folder), so that a second start can ask it to bring its window to the front.
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace rc {

class InstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit InstanceGuard(const QString& data_dir, QObject* parent = nullptr);
    ~InstanceGuard() override;

    // Takes the data folder; false when a running program holds it. With `wait_ms` > 0 it waits
    // up to that long for the other program to end (the program's own restart).
    bool acquire(int wait_ms = 0);
    // What a start does: takes the folder, waiting `restart_wait_ms` when this start is the
    // program's own restart (the restart variable is set; it is cleared here); `on_wait` runs once
    // when it has to wait. Once held, an exec restart hands the folder over, and SIGTERM, SIGINT,
    // SIGHUP, SIGQUIT and remove_instance_files() clear the socket and the lock file away (the
    // signals end the program's children too, then the program as the signal would have).
    bool hold_for_start(int restart_wait_ms, const std::function<void()>& on_wait = {});
    // Asks the program holding the folder to show its window in front; true when it answered.
    bool ask_holder_to_raise(int timeout_ms = 2000);
    // While held: `on_raise` runs on the UI thread when a second start asks for the window.
    void listen(std::function<void()> on_raise);
    // Lets go of the folder and stops listening.
    void release();
    // Lets go of the folder and removes the socket file (any thread; before the process is replaced
    // by a new start).
    void release_lock();

    QString lock_path() const { return QString::fromStdString(lock_path_); }
    // Why the last acquire() could not take the folder when no running program holds it, in words:
    // what is at the lock file's place, or why the file cannot be made or written (`what`, naming
    // the file or the folder), and what to do about it (`todo`). Empty when a running program
    // holds the folder, or nothing was wrong.
    struct Problem {
        QString what;
        QString todo;
        bool isEmpty() const { return what.isEmpty(); }
    };
    Problem lock_problem() const {
        std::lock_guard lock(lock_mutex_);
        return lock_problem_;
    }
    // The socket's full path.
    QString server_name() const { return server_name_; }

private:
    bool try_lock();  // under lock_mutex_
    void listen_again();

    QString server_name_;
    std::string lock_path_;
    int lock_fd_ = -1;
    mutable std::mutex lock_mutex_;  // the restart lets go of the lock from any thread
    Problem lock_problem_;           // under lock_mutex_
    std::unique_ptr<QLocalServer> server_;
    bool listening_ = false;  // under lock_mutex_: the socket file at server_name_ is this program's
    std::atomic<bool> exit_files_armed_{false};  // remove_instance_files() removes this guard's files
    std::function<void()> on_raise_;
};

// Removes the socket and lock files of the folder this process holds (see hold_for_start), for the
// ways out that skip destructors. Safe in a signal handler.
void remove_instance_files() noexcept;

}  // namespace rc
