#include "common/http_client.h"

#include "common/jobs.h"
#include "common/loadable/http_exchange.h"
#include "common/loadable_library.h"

#include <QUrl>
#include <algorithm>
#include <cmath>

namespace rc {

namespace {

using Clock = std::chrono::steady_clock;

bool is_https(const std::string& url) {
    return QUrl(QString::fromStdString(url)).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// The exchange of one request, from the HTTP library loaded on the first request. When that library
// cannot be loaded, the request fails with the reason, as one whose connection fails.
HttpResponse exchange(const HttpRequest& request, Clock::time_point deadline, bool follow, std::string* location) {
    std::string why;
    const auto* table = loadable_table<HttpExchangeTable>(kHttpExchangeLibrary, kHttpExchangeEntry, kHttpExchangeVersion, &why);
    if (!table || !table->exchange) {
        HttpResponse out;
        out.error = "HTTP support unavailable: " + (why.empty() ? std::string("wrong library version") : why);
        return out;
    }
    return table->exchange(request, deadline, follow, location);
}

}  // namespace

HttpResponse http_request(const HttpRequest& request) {
    // Redirects are followed here, each hop on a fresh connection whose redirect body is never read:
    // the chain's rules (https kept once reached, 303 turning into GET, at most 20 hops) live in one
    // place. One deadline covers the whole chain.
    const double total = request.total_timeout_s > 0 ? request.total_timeout_s
                                                     : std::max(0.0, request.connect_timeout_s) +
                                                           std::max(0.0, request.read_timeout_s);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(total));
    HttpRequest hop = request;
    // Inside a job, a request without a cancel flag of its own ends on the job's stop.
    if (!hop.cancel) hop.cancel = this_job_stop().cancel_flag();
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
        HttpResponse out = exchange(hop, deadline, request.follow_redirects && hops < 20, &location);
        if (location.empty() || !out.error.empty()) return out;
        const QUrl next = QUrl(QString::fromStdString(hop.url)).resolved(QUrl(QString::fromStdString(location)));
        hop.url = next.toString(QUrl::FullyEncoded).toStdString();
        if (out.status == 303 && hop.method != "GET" && hop.method != "HEAD") {
            hop.method = "GET";
            hop.body.clear();
        }
        if (Clock::now() >= deadline) return HttpResponse::deadline_passed();
    }
}

bool key_may_travel_to(const std::string& url) {
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid()) return false;
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("https")) return !u.host().isEmpty();
    if (scheme != QLatin1String("http")) return false;
    const QString host = u.host().toLower();
    if (host == QLatin1String("localhost") || host == QLatin1String("::1")) return true;
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || p.isEmpty() || p.size() > 3 || v < 0 || v > 255 || !p.front().isDigit()) return false;
    }
    return parts.front().toInt() == 127;
}

HttpResponse http_get(const std::string& url, double connect_timeout_s, double read_timeout_s, std::size_t max_body) {
    HttpRequest r;
    r.url = url;
    r.connect_timeout_s = connect_timeout_s;
    r.read_timeout_s = read_timeout_s;
    r.total_timeout_s = std::max(connect_timeout_s, read_timeout_s);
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
    r.total_timeout_s = std::max(connect_timeout_s, read_timeout_s);
    r.max_body = max_body;
    return http_request(r);
}

}  // namespace rc
