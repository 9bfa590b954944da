#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

namespace rc {

namespace {

QString folder_key(const QString& data_dir) {
    const QFileInfo fi(data_dir);
    const QString path = fi.canonicalFilePath().isEmpty() ? fi.absoluteFilePath() : fi.canonicalFilePath();
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(20));
}

const QByteArray kRaiseRequest = "raise\n";
const QByteArray kRaiseAnswer = "ok\n";

}  // namespace

InstanceGuard::InstanceGuard(const QString& data_dir, QObject* parent)
    : QObject(parent),
      server_name_(QStringLiteral("reefcanvas-") + folder_key(data_dir)),
      lock_(QDir(data_dir).filePath(QStringLiteral(".reefcanvas.lock"))) {
    // A lock is given up only when its program is gone, never for its age.
    lock_.setStaleLockTime(0);
}

InstanceGuard::~InstanceGuard() { release(); }

bool InstanceGuard::acquire(int wait_ms) {
    std::lock_guard lock(lock_mutex_);
    if (lock_.isLocked()) return true;
    const QDeadlineTimer deadline(wait_ms > 0 ? wait_ms : 0);
    for (;;) {
        if (lock_.tryLock(0)) return true;
        if (lock_.error() != QLockFile::LockFailedError || deadline.hasExpired()) return false;
        QThread::msleep(100);
    }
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
    if (!lock_.isLocked()) return;
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a program that ended without closing it: the lock says it is gone.
    if (!server_->listen(server_name_)) {
        QLocalServer::removeServer(server_name_);
        if (!server_->listen(server_name_)) return;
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

void InstanceGuard::release() {
    if (server_) {
        server_->close();
        server_.reset();
    }
    release_lock();
}

void InstanceGuard::release_lock() {
    std::lock_guard lock(lock_mutex_);
    if (lock_.isLocked()) lock_.unlock();
}

}  // namespace rc
