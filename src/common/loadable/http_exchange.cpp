// The part of the HTTP client that speaks HTTP and TLS (cpp-httplib with OpenSSL): one request on
// one connection. It is built as its own library, which the client loads on its first request.
#include "common/loadable/http_exchange.h"

#include <httplib.h>

#include <QUrl>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace rc {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_until(Clock::time_point t) { return std::chrono::duration<double>(t - Clock::now()).count(); }

void set_timeout(httplib::Client& cli, double seconds, bool connect) {
    seconds = std::max(0.0, seconds);
    auto sec = static_cast<time_t>(std::floor(seconds));
    auto usec = static_cast<time_t>(std::llround((seconds - static_cast<double>(sec)) * 1e6));
    if (usec >= 1000000) {
        ++sec;
        usec -= 1000000;
    }
    if (sec == 0 && usec == 0) usec = 1000;  // zero would mean "no time-out" to some sockets
    if (connect) {
        cli.set_connection_timeout(sec, usec);
    } else {
        cli.set_read_timeout(sec, usec);
        cli.set_write_timeout(sec, usec);
    }
}

// Ends an exchange at its deadline however the peer behaves: the library only bounds each single
// wait, so a peer that sends a byte now and then (in the head or the body) would hold it forever.
// At the deadline the watchdog shuts the client's socket down, which fails the blocked read.
class Watchdog {
public:
    Watchdog(httplib::Client& client, Clock::time_point deadline)
        : client_(client), deadline_(deadline), thread_([this] { run(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    bool fired() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return fired_;
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_until(lock, deadline_, [this] { return done_; })) return;
        fired_ = true;
        // The connection may still be opening (the library holds its socket lock meanwhile, bounded
        // by the connect time-out): shut down again until the exchange gives up.
        while (!done_) {
            lock.unlock();
            client_.stop();
            lock.lock();
            wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; });
        }
    }

    httplib::Client& client_;
    const Clock::time_point deadline_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool fired_ = false;
    std::thread thread_;
};

// One request on one connection, to be over by `deadline`. With `follow`, a 3xx answer that names
// a Location fills `*location`; its body is not read.
HttpResponse exchange_on(const HttpRequest& request, Clock::time_point deadline, bool follow, std::string* location) {
    HttpResponse out;
    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        out.error = "invalid URL";
        return out;
    }
    const double left = seconds_until(deadline);
    if (left <= 0) return HttpResponse::deadline_passed();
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
    set_timeout(*cli, std::min(request.connect_timeout_s, left), true);
    const double read_s = std::min(request.read_timeout_s, left);
    set_timeout(*cli, read_s, false);
    cli->set_follow_location(false);
    cli->set_keep_alive(false);
    if (tls) cli->enable_server_certificate_verification(true);

    httplib::Headers headers;
    for (const auto& [k, v] : request.headers) headers.emplace(k, v);

    const auto start = Clock::now();
    std::size_t received = 0;
    bool stopped_by_caller = false;
    bool redirecting = false;
    httplib::ContentReceiver receiver = [&](const char* data, std::size_t len) {
        if (Clock::now() >= deadline) {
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
        return !redirecting;  // the next hop needs the head only
    };
    req.content_receiver = [&](const char* data, std::size_t len, uint64_t, uint64_t) { return receiver(data, len); };
    bool deadline_fired = false;
    try {
        Watchdog watchdog(*cli, deadline);
        res = cli->send(req);
        deadline_fired = watchdog.fired();
    } catch (const std::exception& e) {
        out.error = e.what();
        return out;
    }
    if (redirecting && !deadline_fired) {
        *location = out.header("Location");
        return out;
    }
    if (deadline_fired && res) {
        // The shut-down socket reads as the end of a body that runs until the connection closes:
        // what came is only what arrived before the deadline.
        out.timed_out = true;
        out.error = "read timed out";
        return out;
    }
    if (!res) {
        const httplib::Error err = res.error();
        if (out.too_large) {
            out.error = "reply too large";
        } else if (deadline_fired || out.timed_out || Clock::now() >= deadline) {
            out.timed_out = true;
            out.error = err == httplib::Error::ConnectionTimeout ? "connection timed out" : "read timed out";
        } else if (err == httplib::Error::Read || err == httplib::Error::ConnectionTimeout) {
            out.timed_out = err != httplib::Error::Read ||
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
    return out;
}


HttpResponse exchange(const HttpRequest& request, Clock::time_point deadline, bool follow, std::string* location) {
    try {
        return exchange_on(request, deadline, follow, location);
    } catch (const std::exception& e) {
        HttpResponse out;
        out.error = e.what();
        return out;
    } catch (...) {
        HttpResponse out;
        out.error = "unknown error";
        return out;
    }
}

const HttpExchangeTable table{kHttpExchangeVersion, &exchange};

}  // namespace

}  // namespace rc

extern "C" __attribute__((visibility("default"))) const rc::HttpExchangeTable* reefcanvas_http_exchange_table() {
    return &rc::table;
}
