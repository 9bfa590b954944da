/*
 * Turns a controller's address and a path into a checked http URL and fetches it with one blocking
 * GET. An address that fails the check ends the call before any request is made, with the reason
 * in the reply's error.
 */
#include "analysis/controller_requests.h"

#include <QRegularExpression>
#include <QUrl>

#include "common/http_client.h"

namespace rc {

bool has_controller_address(const std::optional<std::string>& address) {
    return address && !address->empty() && *address != "0.0.0.0";
}

// The pattern covers the whole address, so a user part, a path or an IPv6 address does not match.
std::optional<std::string> controller_url(const std::string& address, const std::string& path, QString* why) {
    static const QRegularExpression form(
        QStringLiteral("^(?<host>(?:\\d{1,3}\\.){3}\\d{1,3}|[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*)"
                       "(?::(?<port>\\d{1,5}))?$"));
    const QRegularExpressionMatch m = form.match(QString::fromStdString(address));
    // At most five digits keep toInt() in range. No port means 80; ":0" and ":70000" match the
    // pattern but are refused by the range check.
    const int port = m.hasMatch() && !m.captured(QStringLiteral("port")).isEmpty() ? m.captured(QStringLiteral("port")).toInt() : 80;
    if (!m.hasMatch() || port < 1 || port > 65535) {
        if (why) *why = QStringLiteral("invalid controller address");
        return std::nullopt;
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m.captured(QStringLiteral("host")));
    if (port != 80) url.setPort(port);
    // The setter takes the path as plain text, so a "?" in it is percent-encoded and does not
    // start a query.
    url.setPath(QString::fromStdString(path));
    // Also catches a path without a leading slash, which QUrl rejects after a host.
    if (!url.isValid()) {
        if (why) *why = QStringLiteral("invalid controller address");
        return std::nullopt;
    }
    return url.toString(QUrl::FullyEncoded).toStdString();
}

ControllerReply controller_get(const std::string& address, const std::string& path, double timeout_s,
                               std::shared_ptr<const std::atomic<bool>> cancel) {
    ControllerReply out;
    const std::optional<std::string> url = controller_url(address, path, &out.error);
    if (!url) return out;
    HttpRequest request;  // as http_get: the whole request within the time-out
    request.url = *url;
    request.connect_timeout_s = timeout_s;
    request.read_timeout_s = timeout_s;
    request.total_timeout_s = timeout_s;
    request.cancel = std::move(cancel);
    const HttpResponse r = http_request(request);
    // Without an answer the status stays 0. A reply such as 404 is an answer: it is passed on with
    // its body and an empty error.
    if (!r.answered()) {
        out.error = QString::fromStdString(r.error);
        return out;
    }
    out.status = r.status;
    out.body = r.body;
    return out;
}

}  // namespace rc
