/*
 * Builds and runs one HTTP exchange with the controller. controller_http chains the steps: checked
 * URL, filled request, then controller_exchange, which reduces every unanswered reply to status 0.
 * Callers can therefore branch on the status alone: 0 for no usable answer, anything else for the
 * controller's reply.
 */
#include "link/controller_http.h"

#include <QUrl>

#include "link/controller_address.h"

namespace rc {

std::optional<std::string> controller_url_text(const std::string& address, const char* path) {
    const std::optional<QUrl> url = controller_url(QString::fromStdString(address), QString::fromLatin1(path));
    if (!url) return std::nullopt;
    return url->toString(QUrl::FullyEncoded).toStdString();
}

std::optional<HttpRequest> controller_request(const char* method, const std::string& address, const char* path,
                                              const std::string& body, double timeout_s) {
    const std::optional<std::string> url = controller_url_text(address, path);
    if (!url) return std::nullopt;
    HttpRequest r;
    r.method = method;
    r.url = *url;
    r.body = body;
    r.content_type = "application/json";
    r.connect_timeout_s = timeout_s;
    r.read_timeout_s = timeout_s;
    r.total_timeout_s = timeout_s;  // the whole exchange, however slowly the controller answers
    r.max_body = 64 * 1024;
    return r;
}

HttpResponse controller_exchange(const HttpRequest& request) {
    HttpResponse res = http_request(request);
    // An unanswered reply is rebuilt from scratch below, so a partial body or status cannot slip
    // through with the error.
    if (res.answered()) return res;
    HttpResponse failed;
    // Guarantees a non-empty error text, which callers append to their log lines.
    failed.error = res.error.empty() ? std::string("no status") : res.error;
    failed.timed_out = res.timed_out;
    failed.too_large = res.too_large;
    return failed;
}

HttpResponse controller_http(const char* method, const std::string& address, const char* path, const std::string& body,
                             double timeout_s) {
    const std::optional<HttpRequest> request = controller_request(method, address, path, body, timeout_s);
    if (!request) {
        // Nothing is sent for a refused address; the default response stands in as status 0.
        HttpResponse none;
        none.error = "Invalid URL 'http://" + address + path + "': no valid host";
        return none;
    }
    return controller_exchange(*request);
}

}  // namespace rc
