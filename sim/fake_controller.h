#pragma once
// A stand-in for the controller board's network side: HTTP on a loopback address (127.0.0.X, port
// 80 by default or any free port) and the UDP live stream (port 8888 by default). Every endpoint
// answers from a script (status, body, delay, silence, raw bytes, a reply that never ends), and
// every request and datagram is recorded with its exact bytes. An endpoint without a script answers
// as a controller that keeps state: an upload joins the template list under its profile name, the
// activation and the deletion change that list, and a clock sync reads back the time it set.
//
//   rc::test::FakeController board({.host = "127.0.0.5", .http_port = 0, .udp_port = 0});
//   board.script("POST", "/api/presets", rc::test::FakeReply::json(409, R"({"message": "no_free_slots"})"));
//   app.sidebar->ip_entry->setText(QString::fromStdString(board.address()));
//   ... board.wait_for_requests(1); board.requests()[0].body ...
//
// It runs its own threads and needs no event loop; usable from Qt Test and from the
// fake_controller command.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/jobs.h"
#include <vector>

namespace rc::test {

struct FakeReply {
    enum Kind {
        Answer,    // status line, headers and body (after `delay_ms`)
        Silent,    // accepts the request and never answers (until the fake stops)
        Raw,       // writes `raw` as it is and closes
        Endless,   // a 200 head, then text without end while the client reads
    };
    Kind kind = Answer;
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    int delay_ms = 0;
    bool chunked = false;  // Answer: body sent with chunked transfer encoding
    std::string raw;
    bool hold_open = false;  // Answer/Raw: keep the connection open afterwards (until the client closes)
    // Answer: while set and still false, the reply goes out one byte every 100 ms (a client that
    // reads keeps waiting for the rest); the rest goes at once when it turns true.
    std::shared_ptr<const std::atomic<bool>> held_until;

    static FakeReply json(int status, std::string body, int delay_ms = 0);
    static FakeReply text(int status, std::string body, std::string content_type, int delay_ms = 0);
    static FakeReply silent();
    static FakeReply raw_bytes(std::string bytes);
    static FakeReply endless();
};

struct RecordedRequest {
    std::string method;
    std::string path;   // with the query, as sent
    std::string head;   // request line and headers, as sent
    std::string body;
    std::string raw;    // everything received on the connection
    std::string header(const std::string& name) const;  // case-insensitive, "" when absent
};

class FakeController {
public:
    struct Options {
        std::string host = "127.0.0.5";
        int http_port = 80;   // 0: any free port
        int udp_port = 8888;  // 0: any free port; -1: no UDP
        std::string hardware_id = "VDV-FAKE-0001";
        std::string ssid = "ReefNet";
    };

    explicit FakeController(Options options);
    FakeController() : FakeController(Options{}) {}
    ~FakeController();
    FakeController(const FakeController&) = delete;
    FakeController& operator=(const FakeController&) = delete;

    // The sockets are bound and listening (a port in use or a foreign address fails).
    bool ok() const { return ok_; }
    std::string error() const { return error_; }
    const std::string& host() const { return options_.host; }
    int http_port() const { return http_port_; }
    int udp_port() const { return udp_port_; }
    // What a user types into the address field: the host, with ":port" unless it is 80.
    std::string address() const;

    // Every later request to METHOD path gets this reply.
    void script(const std::string& method, const std::string& path, FakeReply reply);
    // Only the next request to METHOD path gets this reply (queued before the standing one).
    void script_once(const std::string& method, const std::string& path, FakeReply reply);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string& path) const;
    std::vector<std::string> datagrams() const;
    void clear_records();

    // Waits (up to the time given) until at least n requests / datagrams were recorded.
    bool wait_for_requests(std::size_t n, int timeout_ms = 10000) const;
    bool wait_for_datagrams(std::size_t n, int timeout_ms = 10000) const;

    // Called with each request when it is recorded (from a fake thread).
    void on_request(std::function<void(const RecordedRequest&)> fn);
    void on_datagram(std::function<void(const std::string&)> fn);

    // Stops listening and ends every open connection (also those held silent).
    void stop();

private:
    void accept_loop();
    void udp_loop();
    void serve(int fd);
    void hold(int fd);
    FakeReply reply_for(const std::string& method, const std::string& path, const std::string& body);
    // The answers of a controller that keeps state: uploads join the template list, the
    // activation and deletion change it, a clock sync reads back the time it set.
    FakeReply default_reply(const std::string& method, const std::string& path, const std::string& body);

    Options options_;
    bool ok_ = false;
    std::string error_;
    int http_port_ = 0;
    int udp_port_ = -1;
    int listen_fd_ = -1;
    int udp_fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread accept_thread_, udp_thread_;
    std::unique_ptr<rc::JobGroup> connections_ = std::make_unique<rc::JobGroup>();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, FakeReply> standing_;
    std::map<std::string, std::deque<FakeReply>> once_;
    std::vector<RecordedRequest> requests_;
    std::vector<std::string> datagrams_;
    std::vector<std::string> templates_{"Riff Tag", "Nacht"};
    std::string active_ = "Nacht";
    std::function<void(const RecordedRequest&)> on_request_;
    std::function<void(const std::string&)> on_datagram_;
};

}  // namespace rc::test
