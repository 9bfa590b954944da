#include "app/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QLocalSocket>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/child_process.h"
#include "common/restart.h"

namespace rc {

namespace {

QString folder_key(const QString& data_dir) {
    const QFileInfo fi(data_dir);
    const QString path = fi.canonicalFilePath().isEmpty() ? fi.absoluteFilePath() : fi.canonicalFilePath();
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(20));
}

// The socket goes where only this user can reach it: the runtime folder when it is what it has to
// be (absolute, this user's, closed to everyone else), else the data folder.
QString socket_path(const QString& data_dir) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!runtime.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(runtime)) &&
        ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
        return QDir(QString::fromLocal8Bit(runtime)).filePath(QStringLiteral("reefcanvas-") + folder_key(data_dir));
    return QDir(data_dir).filePath(QStringLiteral(".reefcanvas.sock"));
}

const QByteArray kRaiseRequest = "raise\n";
const QByteArray kRaiseAnswer = "ok\n";

// The files the ways out that skip destructors remove: fixed strings a signal handler can read.
struct ExitFiles {
    std::atomic<bool> armed{false};
    char socket[512] = {};
    char lock[4096] = {};
};
ExitFiles exit_files;

void copy_path(char* to, std::size_t size, const std::string& from) {
    if (from.size() < size) std::memcpy(to, from.c_str(), from.size() + 1);
    else to[0] = '\0';
}

void arm_exit_files(const QString& socket, const std::string& lock) {
    exit_files.armed = false;
    copy_path(exit_files.socket, sizeof exit_files.socket, QFile::encodeName(socket).toStdString());
    copy_path(exit_files.lock, sizeof exit_files.lock, lock);
    exit_files.armed = true;
}

// SIGTERM, SIGINT, SIGHUP (a closed terminal) and SIGQUIT: the files and the children go, then
// the signal ends the program as it would have.
void on_end_signal(int sig) {
    remove_instance_files();
    end_child_processes();
    ::raise(sig);  // the handler was reset to the default; the signal arrives once this returns
}

void handle_end_signals() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_handler = on_end_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
    });
}

}  // namespace

void remove_instance_files() noexcept {
    if (!exit_files.armed.exchange(false)) return;
    if (exit_files.socket[0]) ::unlink(exit_files.socket);
    if (exit_files.lock[0]) ::unlink(exit_files.lock);
}

InstanceGuard::InstanceGuard(const QString& data_dir, QObject* parent)
    : QObject(parent),
      server_name_(socket_path(data_dir)),
      lock_path_(QFile::encodeName(QDir(data_dir).filePath(QStringLiteral(".reefcanvas.lock"))).toStdString()) {}

InstanceGuard::~InstanceGuard() { release(); }

namespace {

// What sits at a place that should hold a regular file, as a person names it.
QString kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return QStringLiteral("a symbolic link");
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("a named pipe (FIFO)");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    return QStringLiteral("something");
}

const QString kRemoveIt = QStringLiteral("Remove it, then start the program again.");

// Why the lock file at `path` in `folder` could not be opened (errno `why`).
InstanceGuard::Problem open_problem(const std::string& path, int why) {
    const QString file = QFile::decodeName(path.c_str());
    const QString folder = QFileInfo(file).absolutePath();
    struct stat there {};
    const bool exists = ::lstat(path.c_str(), &there) == 0;
    if (exists && !S_ISREG(there.st_mode))
        return {file + QStringLiteral(" is ") + kind_of(there.st_mode) + QStringLiteral(", not a regular file."), kRemoveIt};
    const bool denied = why == EACCES || why == EPERM;
    if (why == EROFS || (denied && !exists))
        return {QStringLiteral("The data folder ") + folder + QStringLiteral(" cannot be written (") +
                    (why == EROFS ? QStringLiteral("it lies on a read-only file system")
                                  : QStringLiteral("this user may not write in it")) +
                    QStringLiteral("), so the program cannot keep its lock file there."),
                QStringLiteral("Make the folder writable for this user, or set XDG_DATA_HOME to a writable place for the "
                               "data folder, then start the program again.")};
    if (denied)
        return {file + QStringLiteral(" cannot be opened for writing: this user may not write it."),
                QStringLiteral("Remove it, or give this user permission to write it, then start the program again.")};
    return {file + QStringLiteral(" cannot be opened (") + QString::fromLocal8Bit(std::strerror(why)) + QStringLiteral(")."),
            QStringLiteral("Check the data folder, then start the program again.")};
}

}  // namespace

bool InstanceGuard::try_lock() {
    if (lock_fd_ >= 0) return true;
    // A few rounds: a holder that ends removes the file, and a lock taken on the removed file
    // guards nothing.
    for (int round = 0; round < 3; ++round) {
        // Never through a symbolic link (a link named like the lock would have the start write the
        // file it names); O_NONBLOCK: a FIFO in its place must not hold the start.
        const int fd = ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) {
            lock_problem_ = open_problem(lock_path_, errno);
            return false;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            lock_problem_ = {lock_path() + QStringLiteral(" is ") + kind_of(held.st_mode) + QStringLiteral(", not a regular file."),
                             kRemoveIt};
            return false;
        }
        // A second hard link: the file is also another one, which writing who holds the lock
        // would overwrite.
        if (held.st_nlink > 1) {
            ::close(fd);
            lock_problem_ = {lock_path() + QStringLiteral(" is a file with another name as well (a hard link): the program "
                                                          "would overwrite that other file."),
                             QStringLiteral("Remove this name (the file stays under its other name), then start the program "
                                            "again.")};
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;  // a running program holds it
        }
        if (::lstat(lock_path_.c_str(), &named) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
            ::close(fd);
            continue;
        }
        // Who holds it, for a person looking into the folder: process, program and computer.
        const QByteArray who = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                               QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n' +
                               QHostInfo::localHostName().toUtf8() + '\n';
        if (::ftruncate(fd, 0) == 0 && ::write(fd, who.constData(), who.size()) != who.size()) {
            // A full disk: the lock holds all the same.
        }
        lock_fd_ = fd;
        lock_problem_ = {};
        return true;
    }
    return false;
}

bool InstanceGuard::acquire(int wait_ms) {
    const QDeadlineTimer deadline(wait_ms > 0 ? wait_ms : 0);
    for (;;) {
        {
            std::lock_guard lock(lock_mutex_);
            lock_problem_ = {};
            if (try_lock()) return true;
            if (!lock_problem_.isEmpty()) return false;  // waiting mends nothing
        }
        if (deadline.hasExpired()) return false;
        QThread::msleep(100);
    }
}

bool InstanceGuard::hold_for_start(int restart_wait_ms, const std::function<void()>& on_wait) {
    const bool restarted = qEnvironmentVariableIsSet(kRestartedVariable);
    qunsetenv(kRestartedVariable);
    if (!acquire()) {
        if (!restarted || !lock_problem().isEmpty()) return false;
        if (on_wait) on_wait();
        if (!acquire(restart_wait_ms)) return false;
    }
    arm_exit_files(server_name_, lock_path_);
    exit_files_armed_ = true;
    handle_end_signals();
    // The restart may run on a worker: the socket file goes and the lock is handed over; the
    // listening socket itself closes with the old process image. When the new image could not be
    // started the folder is taken back and the socket made again on the UI thread.
    set_restart_handover([this]() { release_lock(); },
                         [this]() {
                             if (!acquire()) return;
                             arm_exit_files(server_name_, lock_path_);
                             exit_files_armed_ = true;
                             QMetaObject::invokeMethod(this, [this]() { listen_again(); }, Qt::QueuedConnection);
                         });
    return true;
}

bool InstanceGuard::ask_holder_to_raise(int timeout_ms) {
    QLocalSocket socket;
    socket.connectToServer(server_name_);
    if (!socket.waitForConnected(timeout_ms)) return false;
    socket.write(kRaiseRequest);
    if (!socket.waitForBytesWritten(timeout_ms)) return false;
    QByteArray answer;
    const QDeadlineTimer deadline(timeout_ms);
    while (!answer.endsWith('\n') && answer.size() < 16 && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
        answer += socket.read(16 - answer.size());
    }
    return answer == kRaiseAnswer;
}

void InstanceGuard::listen(std::function<void()> on_raise) {
    on_raise_ = std::move(on_raise);
    {
        std::lock_guard lock(lock_mutex_);
        if (lock_fd_ < 0) return;
    }
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a program that ended without removing it: the lock says it is gone.
    if (!server_->listen(server_name_)) {
        QLocalServer::removeServer(server_name_);
        if (!server_->listen(server_name_)) return;
    }
    {
        std::lock_guard lock(lock_mutex_);
        listening_ = true;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this]() {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer]() {
                // Only the one request is known; anything else closes the connection.
                if (peer->bytesAvailable() < kRaiseRequest.size() &&
                    kRaiseRequest.startsWith(peer->peek(kRaiseRequest.size())))
                    return;  // the rest is on its way
                const QByteArray request = peer->read(kRaiseRequest.size());
                if (request == kRaiseRequest) {
                    peer->write(kRaiseAnswer);
                    peer->flush();
                    if (on_raise_) on_raise_();
                }
                peer->disconnectFromServer();
            });
        }
    });
}

void InstanceGuard::listen_again() {
    if (server_) {
        server_->close();
        server_.reset();
    }
    listen(on_raise_);
}

void InstanceGuard::release() {
    if (server_) {
        server_->close();
        server_.reset();
    }
    release_lock();
}

void InstanceGuard::release_lock() {
    std::lock_guard lock(lock_mutex_);
    if (lock_fd_ < 0) return;
    if (exit_files_armed_) exit_files.armed = false;
    exit_files_armed_ = false;
    if (listening_) ::unlink(QFile::encodeName(server_name_).constData());
    listening_ = false;
    // Removed while still locked, so that no start takes the lock on a file about to go.
    ::unlink(lock_path_.c_str());
    ::close(lock_fd_);
    lock_fd_ = -1;
}

}  // namespace rc
