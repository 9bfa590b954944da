#pragma once
// The controller address typed into the left sidebar's address field, checked before any URL is
// built from it: an IPv4 address or a host name, with an optional ":port". Anything else (paths,
// user info, schemes, blanks inside, IPv6) gives no address, and the caller takes its path for an
// address that gives no valid URL.
#include <QString>
#include <QUrl>
#include <optional>

namespace rc {

struct ControllerAddress {
    QString host;
    std::optional<int> port;
};

std::optional<ControllerAddress> parse_controller_address(const QString& text);

// "http://" + host (+ ":" + port) + path, built with the URL's host and port setters; nullopt when
// the text is no acceptable address.
std::optional<QUrl> controller_url(const QString& address_text, const QString& path);

}  // namespace rc
