/*
 * Gives each accepted connection its own thread, which reads a request head, looks up the reply
 * for its path and sends it at the pace that reply sets. Everything written goes through
 * send_slowly(), whose false result ends the connection's work. mutex_ covers the routes, sockets
 * and threads while the server runs, and stop_ ends the loops. Sockets are closed only in the
 * destructor, after their threads are joined, so no thread is left with a descriptor number that
 * has been reused.
 */
#include "fakes/trickle_server.h"

#include "fakes/loopback_tls.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

namespace rc::test {

TrickleServer::TrickleServer() {
    listen_fd_ = listen_on_loopback(16, &port_);
    if (listen_fd_ < 0) return;
    accept_thread_ = std::thread([this] { accept_loop(); });
}

TrickleServer::~TrickleServer() {
    stop_ = true;
    // Joined first: after this, fds_ and threads_ can no longer grow.
    if (accept_thread_.joinable()) accept_thread_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Wakes threads blocked in send() or recv(), which do not look at stop_; without it the
        // joins below could hang.
        for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : threads_) t.join();
    for (int fd : fds_) ::close(fd);
    if (listen_fd_ >= 0) ::close(listen_fd_);
}

void TrickleServer::route(const std::string& path, TrickleReply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(reply);
}

std::string TrickleServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

void TrickleServer::accept_loop() {
    while (!stop_) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        fds_.push_back(fd);
        threads_.emplace_back([this, fd] { serve(fd); });
    }
}

bool TrickleServer::send_slowly(int fd, const std::string& bytes, int byte_ms) {
    // MSG_NOSIGNAL turns a client that has gone into a false result instead of a SIGPIPE that ends
    // the test program.
    if (byte_ms <= 0) return bytes.empty() || ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    for (char c : bytes) {
        if (stop_ || ::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return false;
        // The pause follows each byte, the last included: a head of 38 bytes at 100 ms takes at
        // least 3.8 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(byte_ms));
    }
    return true;
}

bool TrickleServer::read_body(int fd, const std::string& head, std::size_t slow_bytes) {
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const std::size_t end = head.find("\r\n\r\n") + 4;
    const std::size_t field = lower.find("\r\ncontent-length:");
    // 17 is the length of the searched text, line break and colon included. Without the header,
    // find() gives npos, which is not below end, so the length is 0 and no body is awaited.
    const std::size_t length = field < end ? std::strtoul(head.c_str() + field + 17, nullptr, 10) : 0;
    // Body bytes that arrived together with the head count as read: 1000 bytes received with a
    // 200-byte head start this at 800.
    std::size_t got = head.size() - end;
    std::vector<char> piece(64 * 1024);
    while (got < length && !stop_) {
        const bool slow = got < slow_bytes;
        if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Asking for no more than what is left keeps the read within this body.
        const ssize_t n = ::recv(fd, piece.data(), std::min<std::size_t>(slow ? 16 * 1024 : piece.size(), length - got), 0);
        if (n <= 0) return false;
        got += std::size_t(n);
    }
    return !stop_;
}

void TrickleServer::serve(int fd) {
    std::string head;
    char buf[4096];
    if (const int byte_ms = handshake_byte_ms_; byte_ms > 0) {
        pollfd p{fd, POLLIN, 0};
        // Waits in 20 ms steps for the client's first bytes, so stop_ is still noticed.
        while (!stop_ && ::poll(&p, 1, 20) <= 0) {
        }
        if (stop_ || ::recv(fd, buf, sizeof buf, 0) <= 0) return;
        // A handshake record of 16 KiB, of which only a byte at a time arrives.
        std::string record("\x16\x03\x03\x40\x00\x02\x00\x3f\xfc\x03\x03", 11);
        while (!stop_) {
            if (!send_slowly(fd, record, byte_ms)) return;
            record.assign(64, '\x5a');
        }
        return;
    }
    while (head.find("\r\n\r\n") == std::string::npos && !stop_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        head.append(buf, std::size_t(n));
    }
    if (stop_) return;
    // Counts requests that end in a 404 too, but not connections in handshake mode, which returned
    // above.
    ++requests_;
    // For "GET /a?x=1 HTTP/1.1" the path starts at 4 and ends before the space at 10, giving
    // "/a?x=1"; cutting the query leaves "/a".
    const std::size_t path_start = head.find(' ') + 1;
    std::string path = head.substr(path_start, head.find(' ', path_start) - path_start);
    path = path.substr(0, path.find('?'));
    TrickleReply reply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied, so a slow reply does not hold the lock and block route() or other connections.
        if (auto it = routes_.find(path); it != routes_.end()) reply = it->second;
    }
    if (reply.slow_body_bytes > 0 && !read_body(fd, head, reply.slow_body_bytes)) return;
    if (!send_slowly(fd, reply.head, reply.head_byte_ms) || !send_slowly(fd, reply.body, 0)) return;
    // A flood lasts until the client leaves or the server stops, so the endless and silent stages
    // below matter only without one.
    while (!reply.flood.empty() && !stop_)
        if (!send_slowly(fd, reply.flood, 0)) return;
    while (reply.endless_byte_ms > 0 && !stop_)
        if (!send_slowly(fd, "x", reply.endless_byte_ms)) return;
    while (reply.silent_after && !stop_) {
        pollfd p{fd, POLLIN, 0};
        // Anything the client still sends is dropped; a result of 0 means it closed the
        // connection.
        if (::poll(&p, 1, 20) > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) return;
    }
    ::shutdown(fd, SHUT_WR);
}

}  // namespace rc::test
