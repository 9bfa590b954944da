#include "link/udp_sender.h"

#include <QByteArray>
#include <QHostAddress>
#include <QHostInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

bool send_udp_datagram_blocking(const std::string& host, int port, const std::string& payload) {
    try {
        QHostAddress address = ipv4_literal(host);
        if (address.isNull()) {
            if (host.empty()) return false;
            const QHostInfo info = QHostInfo::fromName(QString::fromStdString(host));
            for (const QHostAddress& a : info.addresses())
                if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                    address = a;
                    break;
                }
        }
        return send_to(address, port, payload);
    } catch (...) {
        return false;
    }
}

bool send_udp_datagram(const std::string& host, int port, const std::string& payload) {
    try {
        const QHostAddress address = ipv4_literal(host);
        if (!address.isNull()) return send_to(address, port, payload);
        if (host.empty()) return false;
        start_job(QStringLiteral("Live-stream datagram"),
                  [host, port, payload](const StopToken&, const JobProgress&) { send_udp_datagram_blocking(host, port, payload); });
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace rc
