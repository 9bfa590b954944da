#pragma once
// A loopback HTTP peer that answers as slowly as a test asks: a head sent one byte at a time, a
// body without end, a redirect whose body never ends, a flood of header lines, a TLS handshake
// that never ends, a request body read slowly. Each route answers every request to its path (the
// query ignored); other paths get a 404.
//
//   rc::test::TrickleServer s;
//   s.route("/slow-head", {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", 100, "ok"});
//   rc::http_get(s.url("/slow-head"), 1, 1);
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rc::test {

struct TrickleReply {
    std::string head;         // status line and headers, with the closing blank line
    int head_byte_ms = 0;     // > 0: the head goes out one byte per this many milliseconds
    std::string body = {};    // sent at once after the head
    int endless_byte_ms = 0;  // > 0: then one more body byte per this many milliseconds, without end
    std::string flood = {};   // not empty: after the head, this again and again, as fast as it is read
    bool silent_after = false;  // after the body nothing more, the connection open until the client closes it
    // > 0: the reply goes out once the request's body (its Content-Length) is in, whose first this
    // many bytes are read 16 KiB per 5 ms, the rest as fast as it comes
    std::size_t slow_body_bytes = 0;
};

class TrickleServer {
public:
    TrickleServer();
    ~TrickleServer();  // ends every connection
    TrickleServer(const TrickleServer&) = delete;
    TrickleServer& operator=(const TrickleServer&) = delete;

    void route(const std::string& path, TrickleReply reply);
    // From now on every connection gets, once its first bytes (a TLS ClientHello) are in, the start
    // of a TLS handshake record one byte per `byte_ms` milliseconds, and nothing ever completes.
    void trickle_tls_handshake(int byte_ms) { handshake_byte_ms_ = byte_ms; }
    std::string address() const;  // "127.0.0.1:PORT"
    std::string url(const std::string& path) const { return "http://" + address() + path; }
    std::string https_url(const std::string& path) const { return "https://" + address() + path; }
    int requests() const { return requests_; }

private:
    void accept_loop();
    void serve(int fd);
    bool send_slowly(int fd, const std::string& bytes, int byte_ms);
    bool read_body(int fd, const std::string& head, std::size_t slow_bytes);

    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::atomic<int> handshake_byte_ms_{0};
    mutable std::mutex mutex_;
    std::map<std::string, TrickleReply> routes_;
    std::vector<int> fds_;
    std::vector<std::thread> threads_;
    std::thread accept_thread_;
};

}  // namespace rc::test
