/*
 * Splits typed text into a host and an optional port, and builds http URLs from those parts alone.
 * controller_url relies on parse_controller_address for every check, so text that fails there
 * never reaches QUrl.
 */
#include "link/controller_address.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace rc {

std::optional<ControllerAddress> parse_controller_address(const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression form(QStringLiteral(R"(^([A-Za-z0-9.-]+)(?::([0-9]{1,5}))?$)"));
    const auto m = form.match(t);
    if (!m.hasMatch()) return std::nullopt;
    ControllerAddress addr;
    addr.host = m.captured(1);
    if (m.hasCaptured(2) && !m.captured(2).isEmpty()) {
        const int port = m.captured(2).toInt();
        // The pattern lets five digits through, so 70000 matches it and is refused here; port 0 is
        // refused too.
        if (port < 1 || port > 65535) return std::nullopt;
        addr.port = port;
    }
    // All-digit dotted text must be a real IPv4 address.
    static const QRegularExpression dotted_digits(QStringLiteral(R"(^[0-9.]+$)"));
    if (dotted_digits.match(addr.host).hasMatch()) {
        static const QRegularExpression ipv4(QStringLiteral(R"(^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$)"));
        const auto ip = ipv4.match(addr.host);
        if (!ip.hasMatch()) return std::nullopt;
        for (int i = 1; i <= 4; ++i)
            if (ip.captured(i).toInt() > 255) return std::nullopt;
        return addr;
    }
    // Host name: labels of letters, digits and inner hyphens, at most 63 characters each.
    if (addr.host.size() > 253) return std::nullopt;
    // split keeps empty parts, so "a..b" or a trailing dot yields an empty label and is refused.
    for (const QString& label : addr.host.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
            return std::nullopt;
    }
    return addr;
}

std::optional<QUrl> controller_url(const QString& address_text, const QString& path) {
    const std::optional<ControllerAddress> addr = parse_controller_address(address_text);
    if (!addr) return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(addr->host);
    if (addr->port) url.setPort(*addr->port);
    url.setPath(path);
    if (!url.isValid()) return std::nullopt;
    return url;
}

}  // namespace rc
