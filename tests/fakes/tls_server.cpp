/*
 * Answers https GET requests from a table of paths, on a thread of its own. The constructor makes
 * the certificates, points SSL_CERT_FILE at the new CA, registers one handler for every path,
 * binds, and returns once the server is running. serve() and redirect() fill the table while the
 * handler reads it, so both sides take mutex_, which also covers the list of requested paths. The
 * destructor stops the server, joins its thread and then restores the variable.
 */
#include "fakes/tls_server.h"

#include "fakes/loopback_tls.h"

#include <httplib.h>


#include <chrono>
#include <QtGlobal>

namespace rc::test {

TlsServer::TlsServer() {
    // qgetenv() returns an empty array both for an unset and for an empty variable; this flag
    // tells them apart for the destructor.
    had_cert_file_ = qEnvironmentVariableIsSet("SSL_CERT_FILE");
    old_cert_file_ = qgetenv("SSL_CERT_FILE");
    QString certificate_error;
    if (!dir_.isValid() || !make_test_certificates(dir_.path(), &certificate_error)) {
        error_ = certificate_error.isEmpty() ? std::string("cannot make the test certificates") : certificate_error.toStdString();
        return;
    }
    qputenv("SSL_CERT_FILE", dir_.filePath("ca.pem").toLocal8Bit());
    server_ = std::make_unique<httplib::SSLServer>(dir_.filePath("server.pem").toLocal8Bit().constData(),
                                                   dir_.filePath("server.key").toLocal8Bit().constData());
    if (!server_->is_valid()) {
        error_ = "the https server did not accept its certificate";
        return;
    }
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        Answer a;
        {
            std::lock_guard lock(mutex_);
            // Noted before the lookup, so requested() also lists paths that got a 404.
            requested_.push_back(req.path);
            auto it = answers_.find(req.path);
            if (it == answers_.end()) {
                res.status = 404;
                return;
            }
            // Copied under the lock, so the response is built without it and a later serve()
            // cannot change it halfway.
            a = it->second;
        }
        res.status = a.status;
        if (!a.location.empty()) res.set_header("Location", a.location);
        res.set_content(a.body, a.content_type.c_str());
    });
    // Binding before the thread starts means port_ is known and no longer changes when url() is
    // used.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        error_ = "cannot bind the https server on 127.0.0.1";
        return;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only ends a server that is already running.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ok_ = true;
}

TlsServer::~TlsServer() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    if (had_cert_file_) qputenv("SSL_CERT_FILE", old_cert_file_);
    else qunsetenv("SSL_CERT_FILE");
}

std::string TlsServer::url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

void TlsServer::serve(const std::string& path, int status, const std::string& body, const std::string& content_type) {
    std::lock_guard lock(mutex_);
    answers_[path] = Answer{status, body, content_type, {}};
}

void TlsServer::redirect(const std::string& path, const std::string& location, int status) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier answer for the path; the handler sends a Location header only when this
    // field is not empty.
    answers_[path] = Answer{status, {}, "text/plain", location};
}

std::vector<std::string> TlsServer::requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

}  // namespace rc::test
