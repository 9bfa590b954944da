#pragma once
// A loopback TLS peer for tests. Its certificate comes from a CA made on the spot; a client trusts
// it through SSL_CERT_FILE=ca_file().
//
//   rc::test::TlsPeer peer(rc::test::TlsPeer::AnswerThenReset);
//   qputenv("SSL_CERT_FILE", peer.ca_file().toLocal8Bit());
//   rc::http_get(peer.url("/x"), 2, 2);
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <string>
#include <thread>

namespace rc::test {

class TlsPeer {
public:
    enum Behaviour {
        // Reads the request head, answers "ok" (200) and resets the connection at once, without
        // reading a request body and without a TLS close.
        AnswerThenReset,
    };
    explicit TlsPeer(Behaviour behaviour);
    ~TlsPeer();
    TlsPeer(const TlsPeer&) = delete;
    TlsPeer& operator=(const TlsPeer&) = delete;

    bool ok() const { return listen_fd_ >= 0 && ctx_ != nullptr; }
    QString error() const { return error_; }
    QString ca_file() const;
    std::string url(const std::string& path) const;

private:
    void serve();

    Behaviour behaviour_;
    QTemporaryDir dir_;
    QString error_;
    void* ctx_ = nullptr;  // SSL_CTX
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace rc::test
