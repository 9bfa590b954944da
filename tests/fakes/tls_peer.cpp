/*
 * Runs a TLS server on one thread that takes connections one after another, reads a request head,
 * answers it and resets the connection. The constructor makes the certificates, loads them, opens
 * the listener and starts the thread last, so serve() finds everything set up. The destructor
 * raises stop_ and joins the thread before it closes the listener and frees the context, because
 * serve() uses both until it returns.
 */
#include "fakes/tls_peer.h"

#include "fakes/loopback_tls.h"

#include <QFile>
#include <QProcess>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rc::test {


TlsPeer::TlsPeer(Behaviour behaviour) : behaviour_(behaviour) {
    // An early return leaves listen_fd_ at -1 and no thread running, so ok() is false and error()
    // tells why.
    if (!dir_.isValid() || !make_test_certificates(dir_.path(), &error_)) return;
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_file(ctx, (dir_.path() + "/server.pem").toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, (dir_.path() + "/server.key").toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1) {
        error_ = QStringLiteral("cannot load the test certificate");
        if (ctx) SSL_CTX_free(ctx);
        return;
    }
    ctx_ = ctx;
    listen_fd_ = listen_on_loopback(8, &port_);
    if (listen_fd_ < 0) {
        error_ = QStringLiteral("cannot listen");
        return;
    }
    thread_ = std::thread([this] { serve(); });
}

TlsPeer::~TlsPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

QString TlsPeer::ca_file() const { return dir_.path() + QStringLiteral("/ca.pem"); }

std::string TlsPeer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void TlsPeer::serve() {
    while (!stop_) {
        pollfd p{listen_fd_, POLLIN, 0};
        // Waiting at most 50 ms at a time lets the loop notice stop_; a plain accept() could block
        // the destructor's join for good.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) continue;
        // Limits each receive to 5 s, so a client that sends nothing cannot hold the thread.
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::string head;
            char buf[1024];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0) break;
                head.append(buf, std::size_t(n));
            }
            if (behaviour_ == AnswerThenReset) {
                static const char answer[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
                SSL_write(ssl, answer, int(sizeof answer - 1));
            }
        }
        // A zero linger turns the close into a reset.
        linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        // SSL_free() leaves the descriptor open, since SSL_set_fd() does not hand over its
        // ownership; the close after it sends the reset.
        SSL_free(ssl);
        ::close(fd);
    }
}

}  // namespace rc::test
