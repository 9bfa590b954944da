/*
 * Runs an HTTP server on its own thread and answers GET and POST requests from per-path scripts.
 * Handlers run on the server's threads while the test calls on(), count() and requests() from its
 * own, so the scripts, counters and request list are shared under one mutex. The constructor
 * returns once the server is running or binding has failed, and the destructor stops and joins it
 * before the shared state goes.
 */
#include "fakes/http_device.h"

#include <httplib.h>

#include <chrono>
#include <thread>

namespace rc::test {

struct FakeHttpDevice::Impl {
    httplib::Server server;
    std::thread thread;
    std::string host;
    int port = 0;
    mutable std::mutex mutex;
    std::map<std::string, std::vector<FakeReply>> scripts;
    std::map<std::string, int> counts;
    std::vector<std::string> seen;

    // Picks the reply and counts the request under the lock, then waits and sends without it, so a
    // delayed reply holds up neither other requests nor the test's own queries.
    void handle(const httplib::Request& req, httplib::Response& res) {
        FakeReply reply;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // n is the number of earlier requests for this path, counted even when it had no
            // script.
            const int n = counts[req.path]++;
            seen.push_back(req.method + " " + req.path);
            auto it = scripts.find(req.path);
            if (it == scripts.end() || it->second.empty()) {
                reply.status = 404;
                reply.body = "not found";
                reply.content_type = "text/plain";
            } else {
                // With two replies, requests 1, 2 and 3 have n = 0, 1 and 2 and get entries 0, 1
                // and 1.
                reply = it->second[std::min<std::size_t>(std::size_t(n), it->second.size() - 1)];
            }
        }
        if (reply.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
        res.status = reply.status;
        if (!reply.location.empty()) res.set_header("Location", reply.location);
        if (reply.declared_length >= 0) {
            // The provider runs after this function has returned, so it shares ownership of its
            // own copy of the body.
            auto body = std::make_shared<std::string>(reply.body);
            res.set_content_provider(std::size_t(reply.declared_length), reply.content_type,
                                     [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // With a declared length of 100 and a 10-byte body, the
                                         // first call sends 10 bytes; the next has offset 10 and
                                         // returns false, ending the transfer 90 bytes short.
                                         if (offset < body->size()) {
                                             sink.write(body->data() + offset, body->size() - offset);
                                             return true;
                                         }
                                         return false;  // cut the transfer short
                                     });
        } else {
            res.set_content(reply.body, reply.content_type);
        }
    }
};

FakeHttpDevice::FakeHttpDevice(const std::string& host, int port) : impl_(std::make_unique<Impl>()) {
    impl_->host = host;
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); };
    impl_->server.Get(".*", handler);
    impl_->server.Post(".*", handler);
    // One request per connection, so a client has to connect anew for its next one.
    impl_->server.set_keep_alive_max_count(1);
    if (port > 0) {
        if (impl_->server.bind_to_port(host, port)) impl_->port = port;
    } else {
        impl_->port = impl_->server.bind_to_any_port(host);
    }
    // Covers both failures: a refused fixed port leaves 0, and bind_to_any_port reports a negative
    // number. No thread is started then, which is why the destructor tests joinable().
    if (impl_->port <= 0) return;
    // Binding came first, so the port is already known here; the wait below keeps a test from
    // connecting, or the destructor from stopping the server, before it runs.
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

FakeHttpDevice::~FakeHttpDevice() {
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

void FakeHttpDevice::on(const std::string& path, std::vector<FakeReply> replies) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Replaces the list but keeps the path's counter: after two requests, a new list of three
    // starts at its third entry.
    impl_->scripts[path] = std::move(replies);
}

int FakeHttpDevice::count(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->counts.find(path);
    return it == impl_->counts.end() ? 0 : it->second;
}

int FakeHttpDevice::total_requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return int(impl_->seen.size());
}

std::vector<std::string> FakeHttpDevice::requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Returns a copy made under the lock, so later requests do not change it.
    return impl_->seen;
}

int FakeHttpDevice::port() const { return impl_->port; }
std::string FakeHttpDevice::host_port() const { return impl_->host + ":" + std::to_string(impl_->port); }
std::string FakeHttpDevice::url(const std::string& path) const { return "http://" + host_port() + path; }

}  // namespace rc::test
