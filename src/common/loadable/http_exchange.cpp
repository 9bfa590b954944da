// The part of the HTTP client that speaks HTTP and TLS (libcurl with OpenSSL): one request on one
// connection. It is built as its own library, which the client loads on its first request.
#include "common/loadable/http_exchange.h"

#include <curl/curl.h>

#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>

namespace rc {

namespace {

using Clock = std::chrono::steady_clock;

// A head (status line and header lines, interim 1xx heads included) longer than this fails the
// request: a peer cannot grow the program's memory with endless header lines.
constexpr std::size_t kMaxHead = 64 * 1024;

bool curl_ready() {
    // Once per process, before the first handle, from whichever thread asks first.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

long milliseconds(double seconds) {
    return std::max(1L, static_cast<long>(std::ceil(std::max(0.0, seconds) * 1000.0)));
}

std::string trimmed(const char* data, std::size_t len) {
    std::size_t b = 0, e = len;
    while (b < e && (data[b] == ' ' || data[b] == '\t')) ++b;
    while (e > b && (data[e - 1] == ' ' || data[e - 1] == '\t' || data[e - 1] == '\r' || data[e - 1] == '\n')) --e;
    return std::string(data + b, e - b);
}

struct Exchange {
    const HttpRequest& request;
    HttpResponse& out;
    CURL* handle = nullptr;
    bool follow = false;
    std::size_t head_bytes = 0;
    std::size_t received = 0;
    int head_status = 0;  // the status of the head being read (0: none yet)
    std::vector<std::pair<std::string, std::string>> head_headers = {};
    bool head_too_large = false;
    bool head_done = false;
    bool redirecting = false;
    bool stopped_by_caller = false;
    bool cancelled = false;
    // When a byte last moved, either way (the stall limit counts from there).
    Clock::time_point last_byte = Clock::now();
    curl_off_t uploaded = 0;

    // One line of a head at a time, its line break included; the blank line ends the head.
    std::size_t on_header(const char* data, std::size_t len) {
        last_byte = Clock::now();
        head_bytes += len;
        if (head_bytes > kMaxHead) {
            head_too_large = true;
            return 0;
        }
        if (len >= 5 && std::equal(data, data + 5, "HTTP/")) {
            long code = 0;
            curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
            head_status = static_cast<int>(code);
            head_headers.clear();
            return len;
        }
        const std::string line = trimmed(data, len);
        if (line.empty() && (len == 0 || data[0] == '\r' || data[0] == '\n')) {
            if (head_status >= 100 && head_status < 200) return len;  // an interim head: the answer follows
            // The whole head is in: kept at once, so that a reply whose body is then cut (too large,
            // too slow) still carries the status the peer gave.
            head_done = true;
            out.status = head_status;
            out.headers = head_headers;
            out.content_type = out.header("Content-Type");
            redirecting = follow && out.status > 300 && out.status < 400 && !out.header("Location").empty();
            return redirecting ? 0 : len;  // the next hop needs the head only
        }
        if (len > 0 && (data[0] == ' ' || data[0] == '\t') && !head_headers.empty()) {  // a folded line continues a value
            head_headers.back().second += ' ' + line;
            return len;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) return len;
        head_headers.emplace_back(trimmed(line.data(), colon), trimmed(line.data() + colon + 1, line.size() - colon - 1));
        return len;
    }

    std::size_t on_body(const char* data, std::size_t len) {
        last_byte = Clock::now();
        received += len;
        if (received > request.max_body) {
            out.too_large = true;
            return 0;
        }
        if (request.on_data) {
            if (!request.on_data(data, len)) {
                stopped_by_caller = true;
                return 0;
            }
            return len;
        }
        out.body.append(data, len);
        return len;
    }

    int on_progress(curl_off_t ul_now) {
        if (ul_now != uploaded) {
            uploaded = ul_now;
            last_byte = Clock::now();
        }
        cancelled = request.cancel && request.cancel->load();
        return cancelled ? 1 : 0;
    }
};

extern "C" std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* exchange) {
    return static_cast<Exchange*>(exchange)->on_header(data, size * count);
}

extern "C" std::size_t body_callback(char* data, std::size_t size, std::size_t count, void* exchange) {
    return static_cast<Exchange*>(exchange)->on_body(data, size * count);
}

extern "C" int progress_callback(void* exchange, curl_off_t, curl_off_t, curl_off_t, curl_off_t ul_now) {
    return static_cast<Exchange*>(exchange)->on_progress(ul_now);
}

struct HandleDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool has_header(const HttpRequest& request, const char* name) {
    for (const auto& [k, v] : request.headers)
        if (QString::fromStdString(k).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Runs the transfer to its end. The stall limit is exact: once connected, no byte moving either
// way for `read_timeout_s` ends it as a time-out (libcurl's own low-speed check averages the rate
// over seconds, so a burst followed by silence would hold the transfer open well past the limit).
CURLcode perform(CURL* h, Exchange& ex) {
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi.get(), h) != CURLM_OK) return CURLE_FAILED_INIT;
    const auto stall = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::max(0.001, ex.request.read_timeout_s)));
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) code = msg->data.result;
            break;
        }
        const Clock::time_point now = Clock::now();
        curl_off_t connected_us = 0;
        curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected_us);
        if (connected_us <= 0) ex.last_byte = now;  // connecting has its own limit
        if (now - ex.last_byte >= stall) {
            code = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        if (ex.request.cancel && ex.request.cancel->load()) {
            ex.cancelled = true;
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Woken by the socket, by libcurl's own timers, or in time to notice the stall; at least
        // once a second for the cancel flag.
        const auto until_stall = std::chrono::duration_cast<std::chrono::milliseconds>(ex.last_byte + stall - now).count() + 1;
        const int wait_ms = static_cast<int>(std::clamp<long long>(until_stall, 1, 1000));
        if (curl_multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
    }
    curl_multi_remove_handle(multi.get(), h);
    return code;
}

// One request on one connection, to be over by `deadline`. With `follow`, a 3xx answer that names
// a Location fills `*location`; its body is not read.
HttpResponse exchange_on(const HttpRequest& request, Clock::time_point deadline, bool follow, std::string* location) {
    HttpResponse out;
    QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        out.error = "invalid URL";
        return out;
    }
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    if (left <= 0) return HttpResponse::deadline_passed();
    // Credentials in the URL and its fragment never travel.
    url.setUserInfo(QString());
    url.setFragment(QString());
    const std::string target = url.toString(QUrl::FullyEncoded).toStdString();

    if (!curl_ready()) {
        out.error = "HTTP support unavailable: the curl library did not start";
        return out;
    }
    const std::unique_ptr<CURL, HandleDeleter> handle(curl_easy_init());
    if (!handle) {
        out.error = "HTTP support unavailable: no curl handle";
        return out;
    }
    CURL* h = handle.get();
    Exchange ex{request, out};
    ex.handle = h;
    ex.follow = follow;
    char error_text[CURL_ERROR_SIZE] = {0};

    std::unique_ptr<curl_slist, ListDeleter> headers;
    const auto add_header = [&headers](const std::string& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown) {
            (void)headers.release();
            headers.reset(grown);
        }
    };
    for (const auto& [k, v] : request.headers) add_header(k + ": " + v);
    const bool sends_body = !request.body.empty() || request.method == "POST" || request.method == "PUT";
    if (sends_body && !has_header(request, "Content-Type"))
        add_header(request.content_type.empty() ? std::string("Content-Type:") : "Content-Type: " + request.content_type);
    if (!has_header(request, "Connection")) add_header("Connection: close");
    add_header("Expect:");  // the body goes at once, without waiting for a 100 Continue

    curl_easy_setopt(h, CURLOPT_URL, target.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // the client follows, hop by hop, under its rules
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_PROXY, "");  // no proxy from the environment
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // no signals from a worker thread; SIGPIPE is ignored
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    // One deadline for all of it: resolving, connecting, TLS, the head and the body.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, milliseconds(left));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(std::min(request.connect_timeout_s, left)));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // The trust store OpenSSL itself would use: SSL_CERT_FILE and SSL_CERT_DIR when set.
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) curl_easy_setopt(h, CURLOPT_CAINFO, file);
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir && *dir) curl_easy_setopt(h, CURLOPT_CAPATH, dir);

    if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.method != "POST") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (sends_body) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &header_callback);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &body_callback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &progress_callback);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = perform(h, ex);
    if (ex.redirecting) {
        *location = out.header("Location");
        return out;
    }
    if (code == CURLE_OK) {
        if (out.status <= 0) out.error = "no status";
        return out;
    }
    // libcurl refuses a single header line over 100 KiB as if out of memory.
    if (ex.head_too_large || (code == CURLE_OUT_OF_MEMORY && !ex.head_done)) {
        // No whole head: no answer.
        out.status = 0;
        out.headers.clear();
        out.content_type.clear();
        out.too_large = true;
        out.error = "reply head too large";
    } else if (out.too_large) {
        out.error = "reply too large";
    } else if (ex.stopped_by_caller || ex.cancelled) {
        out.error = "stopped";
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        out.timed_out = true;
        curl_off_t connected_us = 0;
        curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected_us);
        out.error = connected_us > 0 ? "read timed out" : "connection timed out";
    } else {
        out.error = error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code));
    }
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
