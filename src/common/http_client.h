#pragma once
// One blocking HTTP/1.1 client for the whole program (controller, web services, downloads), on
// libcurl. Call it from a worker thread: it blocks for up to the time-outs given. It never throws.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rc {

struct HttpRequest {
    std::string method = "GET";  // GET, POST, PUT, DELETE
    std::string url;             // http:// or https://, host, optional port, path and query
    std::string body;            // sent as is (POST/PUT)
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    double connect_timeout_s = 5.0;  // to establish the connection (name lookup and TLS included)
    // The stall limit: once connected, a transfer that moves no byte (either way) for this long
    // fails as timed out.
    double read_timeout_s = 5.0;
    // The one deadline of the whole request: resolving, connecting, TLS, sending, the status line,
    // the headers and the body, over every redirect. 0: connect_timeout_s + read_timeout_s.
    double total_timeout_s = 0.0;
    // A longer reply fails with `too_large` set. Bodies of redirects are never read (the
    // connection of each hop is dropped once its head is in), so they cannot exceed it either.
    // A head (status line and headers) over 64 KiB fails too, without a status.
    std::size_t max_body = 1024 * 1024;
    bool follow_redirects = false;
    // A redirect from https to plain http always fails before it is followed. With `https_only` the
    // request's own URL must be https too: every hop of the chain is.
    bool https_only = false;
    // Optional: called with each received chunk instead of collecting the body; return false to stop.
    std::function<bool(const char* data, std::size_t len)> on_data;
    // Optional: set it (from any thread) to end the request within about a second, as "stopped".
    // Without one, a request made inside a job ends on the job's stop (this_job_stop()).
    std::shared_ptr<const std::atomic<bool>> cancel;
};

struct HttpResponse {
    // 0: no answer (see `error`). A reply cut after its headers (too large, too slow) keeps the
    // status the peer sent, with `error` and `too_large`/`timed_out` set: it is no answer either.
    // Check answered() before reading the status as the peer's word.
    int status = 0;
    std::string body;               // the reply body (empty when `on_data` took it)
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string error;              // why there is no (whole) answer; empty on success
    bool timed_out = false;         // no answer within the time-outs
    bool too_large = false;         // the reply exceeded max_body (or its head 64 KiB)
    // A whole reply: a status, and nothing cut.
    bool answered() const { return status != 0 && error.empty(); }
    // First header value with this name (case-insensitive), or "". Defined here: the exchange
    // library uses it too.
    std::string header(const std::string& name) const {
        const auto same = [&name](const std::string& key) {
            return key.size() == name.size() &&
                   std::equal(key.begin(), key.end(), name.begin(), [](unsigned char a, unsigned char b) {
                       return std::tolower(a) == std::tolower(b);
                   });
        };
        for (const auto& [k, v] : headers)
            if (same(k)) return v;
        return {};
    }
    // The reply of a request whose deadline passed before its answer was whole.
    static HttpResponse deadline_passed() {
        HttpResponse late;
        late.timed_out = true;
        late.error = "read timed out";
        return late;
    }
};

// Performs the request. A URL that cannot be parsed gives status 0 and an error text; the error text
// never contains the URL's query (keys may travel there).
HttpResponse http_request(const HttpRequest& request);

// Whether a key may travel in a request to `url`: only over https, or to a loopback address
// (127.0.0.0/8, ::1, localhost) where nothing leaves the machine.
bool key_may_travel_to(const std::string& url);

// Shorthands; the whole request must end within the larger of the two time-outs.
HttpResponse http_get(const std::string& url, double connect_timeout_s, double read_timeout_s,
                      std::size_t max_body = 1024 * 1024);
HttpResponse http_post_json(const std::string& url, const std::string& body, double connect_timeout_s,
                            double read_timeout_s, std::size_t max_body = 1024 * 1024);

}  // namespace rc
