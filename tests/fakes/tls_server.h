#pragma once
// A loopback https server for the tests: a certificate authority and a server certificate for
// 127.0.0.1, both made when the server starts (with the openssl command), and the program trusts
// that authority through SSL_CERT_FILE while the server lives.
//
//   rc::test::TlsServer tls;
//   tls.serve("/img/a.bin", 200, bytes);
//   tls.redirect("/img/b.bin", "http://127.0.0.9:8080/img/b.bin");
//   ... request tls.url("/img/a.bin") ...
//
// It answers on its own thread and needs no event loop.
#include <QByteArray>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}

namespace rc::test {

class TlsServer {
public:
    TlsServer();
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    bool ok() const { return ok_; }
    std::string error() const { return error_; }
    int port() const { return port_; }
    // https://127.0.0.1:PORT + path
    std::string url(const std::string& path) const;

    // Every later GET of `path` gets this answer; an unknown path gets 404.
    void serve(const std::string& path, int status, const std::string& body,
               const std::string& content_type = "application/octet-stream");
    // Every later GET of `path` is sent on to `location` (any URL) with `status`.
    void redirect(const std::string& path, const std::string& location, int status = 302);
    // The paths asked for, in order.
    std::vector<std::string> requested() const;

private:
    struct Answer {
        int status = 200;
        std::string body;
        std::string content_type;
        std::string location;
    };

    QTemporaryDir dir_;
    QByteArray old_cert_file_;
    bool had_cert_file_ = false;
    bool ok_ = false;
    std::string error_;
    int port_ = 0;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requested_;
};

}  // namespace rc::test
