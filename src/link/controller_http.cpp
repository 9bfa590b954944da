#include "link/controller_http.h"

#include <QUrl>

#include "link/controller_address.h"

namespace rc {

std::optional<std::string> controller_url_text(const std::string& address, const char* path) {
    const std::optional<QUrl> url = controller_url(QString::fromStdString(address), QString::fromLatin1(path));
    if (!url) return std::nullopt;
    return url->toString(QUrl::FullyEncoded).toStdString();
}

HttpResponse controller_http(const char* method, const std::string& address, const char* path, const std::string& body,
                             double timeout_s) {
    const std::optional<std::string> url = controller_url_text(address, path);
    if (!url) {
        HttpResponse none;
        none.error = "Invalid URL 'http://" + address + path + "': no valid host";
        return none;
    }
    HttpRequest r;
    r.method = method;
    r.url = *url;
    r.body = body;
    r.content_type = "application/json";
    r.connect_timeout_s = timeout_s;
    r.read_timeout_s = timeout_s;
    r.total_timeout_s = timeout_s;  // the whole exchange, however slowly the controller answers
    r.max_body = 64 * 1024;
    return http_request(r);
}

}  // namespace rc
