#include "common/http_client.h"

#include <httplib.h>

#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cmath>

namespace rc {

namespace {

using Clock = std::chrono::steady_clock;

void set_timeout(httplib::Client& cli, double seconds, bool connect) {
    seconds = std::max(0.0, seconds);
    auto sec = static_cast<time_t>(std::floor(seconds));
    auto usec = static_cast<time_t>(std::llround((seconds - static_cast<double>(sec)) * 1e6));
    if (sec == 0 && usec == 0) usec = 1000;  // zero would mean "no time-out" to some sockets
    if (connect) {
        cli.set_connection_timeout(sec, usec);
    } else {
        cli.set_read_timeout(sec, usec);
        cli.set_write_timeout(sec, usec);
    }
}

bool is_https(const std::string& url) {
    return QUrl(QString::fromStdString(url)).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}  // namespace

std::string HttpResponse::header(const std::string& name) const {
    const std::string want = lower(name);
    for (const auto& [k, v] : headers)
        if (lower(k) == want) return v;
    return {};
}

namespace {

// One request on one connection. With `follow`, a 3xx answer that names a Location fills `*location`
// and its body is dropped.
HttpResponse exchange(const HttpRequest& request, bool follow, std::string* location) {
    HttpResponse out;
    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        out.error = "invalid URL";
        return out;
    }
    const bool tls = scheme == "https";
    const int port = url.port(tls ? 443 : 80);
    std::string path = url.path(QUrl::FullyEncoded).toStdString();
    if (path.empty()) path = "/";
    if (url.hasQuery()) path += "?" + url.query(QUrl::FullyEncoded).toStdString();
    const std::string host = url.host(QUrl::FullyEncoded).toStdString();

    std::unique_ptr<httplib::Client> cli;
    try {
        cli = std::make_unique<httplib::Client>((tls ? "https://" : "http://") + host + ":" + std::to_string(port));
    } catch (const std::exception& e) {
        out.error = e.what();
        return out;
    }
    set_timeout(*cli, request.connect_timeout_s, true);
    double read_s = request.read_timeout_s;
    if (request.total_timeout_s > 0) read_s = std::min(read_s, request.total_timeout_s);
    set_timeout(*cli, read_s, false);
    cli->set_follow_location(false);
    cli->set_keep_alive(false);
    if (tls) cli->enable_server_certificate_verification(true);

    httplib::Headers headers;
    for (const auto& [k, v] : request.headers) headers.emplace(k, v);

    const auto start = Clock::now();
    const auto deadline_passed = [&] {
        if (request.total_timeout_s <= 0) return false;
        return std::chrono::duration<double>(Clock::now() - start).count() > request.total_timeout_s;
    };
    std::size_t received = 0;
    bool stopped_by_caller = false;
    bool redirecting = false;
    httplib::ContentReceiver receiver = [&](const char* data, std::size_t len) {
        if (redirecting) return len <= request.max_body;
        if (deadline_passed()) {
            out.timed_out = true;
            return false;
        }
        received += len;
        if (received > request.max_body) {
            out.too_large = true;
            return false;
        }
        if (request.on_data) {
            if (!request.on_data(data, len)) {
                stopped_by_caller = true;
                return false;
            }
            return true;
        }
        out.body.append(data, len);
        return true;
    };

    httplib::Result res{nullptr, httplib::Error::Unknown};
    httplib::Request req;
    req.method = request.method;
    req.path = path;
    req.headers = headers;
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
        req.body = request.body;
        if (!request.content_type.empty()) req.set_header("Content-Type", request.content_type);
    }
    // The status line and headers are kept as soon as they arrive: a reply whose body is then cut
    // (too large, too slow) still carries the status the peer gave.
    const auto keep_head = [&out](const httplib::Response& head) {
        out.status = head.status;
        out.headers.clear();
        for (const auto& [k, v] : head.headers) out.headers.emplace_back(k, v);
        out.content_type = head.get_header_value("Content-Type");
    };
    req.response_handler = [&](const httplib::Response& head) {
        keep_head(head);
        redirecting = follow && head.status > 300 && head.status < 400 && head.has_header("Location");
        return true;
    };
    req.content_receiver = [&](const char* data, std::size_t len, uint64_t, uint64_t) { return receiver(data, len); };
    try {
        res = cli->send(req);
    } catch (const std::exception& e) {
        out.error = e.what();
        return out;
    }
    if (!res) {
        const httplib::Error err = res.error();
        if (out.too_large) {
            out.error = "reply too large";
        } else if (out.timed_out || err == httplib::Error::Read || err == httplib::Error::ConnectionTimeout) {
            out.timed_out = out.timed_out || err != httplib::Error::Read || deadline_passed() ||
                            std::chrono::duration<double>(Clock::now() - start).count() >= read_s * 0.9;
            out.error = err == httplib::Error::ConnectionTimeout ? "connection timed out"
                        : out.timed_out                         ? "read timed out"
                                                                : httplib::to_string(err);
        } else if (stopped_by_caller) {
            out.error = "stopped";
        } else {
            out.error = httplib::to_string(err);
        }
        return out;
    }
    keep_head(*res);
    if (out.status <= 0) out.error = "no status";
    if (redirecting) *location = res->get_header_value("Location");
    return out;
}

}  // namespace

HttpResponse http_request(const HttpRequest& request) {
    // Redirects are followed here, each hop on a fresh connection: the library would send the next
    // request over the connection it had asked the server to close, and fail whenever the close
    // arrives first.
    HttpRequest hop = request;
    const auto start = Clock::now();
    bool reached_https = false;
    for (int hops = 0;; ++hops) {
        // No redirect leaves https once the chain has reached it; with `https_only` every hop,
        // the first included, must be https.
        const bool tls = is_https(hop.url);
        if (!tls && (request.https_only || reached_https)) {
            HttpResponse refused;
            refused.error = hops == 0 ? "not an https URL" : "redirect leaves https";
            return refused;
        }
        reached_https = reached_https || tls;
        std::string location;
        HttpResponse out = exchange(hop, request.follow_redirects && hops < 20, &location);
        if (location.empty() || !out.error.empty()) return out;
        const QUrl next = QUrl(QString::fromStdString(hop.url)).resolved(QUrl(QString::fromStdString(location)));
        hop.url = next.toString(QUrl::FullyEncoded).toStdString();
        if (out.status == 303 && hop.method != "GET" && hop.method != "HEAD") {
            hop.method = "GET";
            hop.body.clear();
        }
        if (request.total_timeout_s > 0) {
            const double left = request.total_timeout_s - std::chrono::duration<double>(Clock::now() - start).count();
            if (left <= 0) {
                HttpResponse late;
                late.timed_out = true;
                late.error = "read timed out";
                return late;
            }
            hop.total_timeout_s = left;
        }
    }
}

HttpResponse http_get(const std::string& url, double connect_timeout_s, double read_timeout_s, std::size_t max_body) {
    HttpRequest r;
    r.url = url;
    r.connect_timeout_s = connect_timeout_s;
    r.read_timeout_s = read_timeout_s;
    r.max_body = max_body;
    return http_request(r);
}

HttpResponse http_post_json(const std::string& url, const std::string& body, double connect_timeout_s,
                            double read_timeout_s, std::size_t max_body) {
    HttpRequest r;
    r.method = "POST";
    r.url = url;
    r.body = body;
    r.connect_timeout_s = connect_timeout_s;
    r.read_timeout_s = read_timeout_s;
    r.max_body = max_body;
    return http_request(r);
}

}  // namespace rc
