// The HTTP client's handling of a reply: a loopback server answers the client's request with the
// input bytes after the first as they are (status line, headers, body, or anything else). The first
// input byte chooses how: bit 0, the request first meets a redirect to a second path that gets
// them; bit 1, the request is https, so the bytes are what the client reads as the server's TLS
// handshake; bit 2, the bytes trickle out in pieces of growing size (1, 2, 3, ... bytes) with a
// short pause after each, so that the client reads them in many parts while an input still costs
// milliseconds. The https requests trust one certificate of the system's bundle, copied to a file
// of its own once: the whole bundle would be read again for every input.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <mutex>
#include <thread>

#include "common/http_client.h"
#include "fuzz_input.h"

namespace {

class ReplyServer {
public:
    ReplyServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            std::abort();
        port_ = ntohs(addr.sin_port);
        std::thread([this] { serve(); }).detach();
    }
    int port() const { return port_; }
    void set_reply(std::string reply, bool tls, bool trickle) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(reply);
        tls_ = tls;
        trickle_ = trickle;
    }

private:
    void serve() {
        for (;;) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            // Read the request head (up to its blank line or a short wait; a TLS hello: its first
            // bytes), then answer and close.
            bool tls = false, trickle = false;
            {
                std::lock_guard lock(mutex_);
                tls = tls_;
                trickle = trickle_;
            }
            std::string head;
            char buf[4096];
            while (head.find("\r\n\r\n") == std::string::npos && !(tls && !head.empty())) {
                pollfd p{c, POLLIN, 0};
                if (::poll(&p, 1, 200) <= 0) break;
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, std::size_t(n));
            }
            std::string reply;
            if (head.rfind("GET /first ", 0) == 0) {
                reply = "HTTP/1.1 302 Found\r\nLocation: /second\r\nContent-Length: 0\r\n\r\n";
            } else {
                std::lock_guard lock(mutex_);
                reply = reply_;
            }
            std::size_t sent = 0;
            std::size_t next_piece = 1;
            while (sent < reply.size()) {
                const std::size_t piece = trickle ? std::min(next_piece++, reply.size() - sent) : reply.size() - sent;
                const ssize_t n = ::send(c, reply.data() + sent, piece, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += std::size_t(n);
                if (trickle) {
                    // Until the client gives up: it closes its end when it is done or at its deadline.
                    pollfd p{c, POLLIN, 0};
                    if (::poll(&p, 1, 0) > 0 && ::recv(c, buf, sizeof buf, MSG_DONTWAIT) == 0) break;
                    ::usleep(200);
                }
            }
            ::shutdown(c, SHUT_WR);
            ::close(c);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::string reply_;
    bool tls_ = false;
    bool trickle_ = false;
};

ReplyServer& server() {
    static ReplyServer s;
    return s;
}

// The first certificate of the system's bundle in a file of its own, named by SSL_CERT_FILE (which
// the client passes on as its trust store). Without a system bundle nothing changes.
char ca_path[] = "/tmp/fuzz_http_ca.XXXXXX";

void trust_one_certificate() {
    char* path = ca_path;
    std::FILE* bundle = std::fopen("/etc/ssl/certs/ca-certificates.crt", "r");
    if (!bundle) return;
    std::string text, line;
    char buf[512];
    bool inside = false;
    while (std::fgets(buf, sizeof buf, bundle)) {
        line = buf;
        if (line.rfind("-----BEGIN CERTIFICATE-----", 0) == 0) inside = true;
        if (inside) text += line;
        if (inside && line.rfind("-----END CERTIFICATE-----", 0) == 0) break;
    }
    std::fclose(bundle);
    const int fd = ::mkstemp(path);
    if (fd < 0 || text.empty()) return;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    std::atexit([] { ::unlink(ca_path); });
    if (written) ::setenv("SSL_CERT_FILE", path, 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::signal(SIGPIPE, SIG_IGN);  // as the program does: a peer closing early is no crash
    trust_one_certificate();
    server();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReplyServer& s = server();
    if (size == 0) return 0;
    const bool tls = data[0] & 2;
    const bool redirect = (data[0] & 1) && !tls;
    s.set_reply(rc::fuzz::bytes(data + 1, size - 1), tls, data[0] & 4);
    rc::HttpRequest request;
    request.url = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(s.port()) +
                  (redirect ? "/first" : "/reply");
    request.follow_redirects = redirect;
    request.connect_timeout_s = 1.0;
    request.read_timeout_s = 0.5;
    request.total_timeout_s = 1.0;
    request.max_body = 64 * 1024;
    const rc::HttpResponse r = rc::http_request(request);
    (void)r.answered();
    (void)r.header("Content-Type");
    return 0;
}
