#include "link/udp_sender.h"

#include <QByteArray>
#include <QHostAddress>
#include <QHostInfo>
#include <QUdpSocket>

#include <thread>

namespace rc {

namespace {

bool send_to(const QHostAddress& address, int port, const std::string& payload) {
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol) return false;
    if (port < 1 || port > 65535) return false;
    QUdpSocket socket;
    const QByteArray bytes(payload.data(), static_cast<qsizetype>(payload.size()));
    const qint64 sent = socket.writeDatagram(bytes, address, static_cast<quint16>(port));
    socket.close();
    return sent == bytes.size();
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
        std::thread([host, port, payload] { send_udp_datagram_blocking(host, port, payload); }).detach();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace rc
