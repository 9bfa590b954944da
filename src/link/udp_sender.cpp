#include "link/udp_sender.h"

#include <QHostAddress>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>

#include "common/jobs.h"

namespace rc {

namespace {

bool send_to(const QHostAddress& address, int port, const std::string& payload) {
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol) return false;
    if (port < 1 || port > 65535) return false;
    // A new socket for each datagram, closed right after it. A plain socket: the live stream
    // sends 25 a second from the UI thread, and a QUdpSocket's engine and notifier cost several
    // times the datagram itself.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(address.toIPv4Address());
    const ssize_t sent =
        ::sendto(fd, payload.data(), payload.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ::close(fd);
    return sent == static_cast<ssize_t>(payload.size());
}

QHostAddress ipv4_literal(const std::string& host) {
    QHostAddress address;
    if (!address.setAddress(QString::fromStdString(host)) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return QHostAddress();
    return address;
}

}  // namespace

// Shared with the lookup jobs, which may outlive the sender (a lookup cannot be broken off).
struct LiveStreamSender::State {
    std::mutex mutex;
    std::string name;                                // the name sent to last
    QHostAddress address;                            // its address, once a lookup found one
    std::chrono::steady_clock::time_point retry_at;  // after a lookup that found nothing
    std::set<std::string> looking_up;                // names whose lookup runs
};

void LiveStreamSender::start_lookup(const std::shared_ptr<State>& state, const std::string& host, const Lookup& lookup) {
    try {
        start_job(QStringLiteral("Live-stream name lookup"), [state, host, lookup](const StopToken&, const JobProgress&) {
            std::optional<std::string> found;
            try {
                found = lookup(host);
            } catch (...) {
            }
            const QHostAddress answer = found ? ipv4_literal(*found) : QHostAddress();
            std::lock_guard lock(state->mutex);
            state->looking_up.erase(host);
            if (host != state->name) return;  // the stream has moved on to another address
            state->address = answer;
            if (answer.isNull()) state->retry_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRetryPauseMs);
        });
    } catch (...) {
        std::lock_guard lock(state->mutex);
        state->looking_up.erase(host);
    }
}

LiveStreamSender::LiveStreamSender() : state_(std::make_shared<State>()) {}
LiveStreamSender::~LiveStreamSender() = default;

bool LiveStreamSender::send(const std::string& host, int port, const std::string& payload, const Lookup& lookup) {
    try {
        const QHostAddress literal = ipv4_literal(host);
        if (!literal.isNull()) return send_to(literal, port, payload);
        if (host.empty()) return false;
        QHostAddress address;
        bool start = false;
        {
            std::lock_guard lock(state_->mutex);
            State& s = *state_;
            if (host != s.name) {
                s.name = host;
                s.address = QHostAddress();
                s.retry_at = {};
            }
            address = s.address;
            start = address.isNull() && lookup && s.looking_up.count(host) == 0 &&
                    std::chrono::steady_clock::now() >= s.retry_at;
            if (start) s.looking_up.insert(host);
        }
        if (start) start_lookup(state_, host, lookup);
        return send_to(address, port, payload);
    } catch (...) {
        return false;
    }
}

bool send_udp_datagram_to_ipv4(const std::string& address, int port, const std::string& payload) {
    try {
        return send_to(ipv4_literal(address), port, payload);
    } catch (...) {
        return false;
    }
}

}  // namespace rc
