// The HTTP client over TLS against a loopback https server whose authority the test makes: a
// trusted certificate answers, and a redirect chain never leaves https.
#include <QTest>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/http_client.h"
#include "fakes/tls_server.h"

namespace {

// A plain-http server on 127.0.0.1 that counts the requests it gets.
struct PlainServer {
    httplib::Server server;
    int port = 0;
    std::atomic<int> hits{0};
    std::thread thread;
    PlainServer() {
        server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            if (req.path == "/to-https") {
                res.status = 302;
                res.set_header("Location", target);
                return;
            }
            res.set_content("plain", "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // stop() needs it running
    }
    ~PlainServer() {
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    std::string target;
};

}  // namespace

class TestHttpsChain : public QObject {
    Q_OBJECT
private slots:
    void chains_data() {
        QTest::addColumn<QString>("start");  // path on the https server, or "plain" for the plain one
        QTest::addColumn<bool>("https_only");
        QTest::addColumn<QString>("error");  // "" when the request succeeds
        QTest::addColumn<QString>("body");
        QTest::newRow("https") << "/a" << false << "" << "A";
        QTest::newRow("https, https only") << "/a" << true << "" << "A";
        QTest::newRow("https to https") << "/to-a" << true << "" << "A";
        QTest::newRow("https to http") << "/to-plain" << false << "redirect leaves https" << "";
        QTest::newRow("https to https to http") << "/to-to-plain" << false << "redirect leaves https" << "";
        QTest::newRow("https to http, https only") << "/to-plain" << true << "redirect leaves https" << "";
        QTest::newRow("http to https") << "plain" << false << "" << "A";
        QTest::newRow("http to https to http") << "plain-back" << false << "redirect leaves https" << "";
        QTest::newRow("http, https only") << "plain" << true << "not an https URL" << "";
    }
    void chains() {
        QFETCH(QString, start);
        QFETCH(bool, https_only);
        QFETCH(QString, error);
        QFETCH(QString, body);
        rc::test::TlsServer tls;
        QVERIFY2(tls.ok(), tls.error().c_str());
        PlainServer plain;
        plain.target = tls.url("/a");
        tls.serve("/a", 200, "A", "text/plain");
        tls.redirect("/to-a", tls.url("/a"));
        tls.redirect("/to-plain", plain.url("/b"));
        tls.redirect("/to-to-plain", tls.url("/to-plain"), 301);
        if (start == "plain-back") plain.target = tls.url("/to-plain");
        rc::HttpRequest request;
        request.url = start.startsWith("plain") ? plain.url("/to-https") : tls.url(start.toStdString());
        request.follow_redirects = true;
        request.https_only = https_only;
        const rc::HttpResponse r = rc::http_request(request);
        QCOMPARE(QString::fromStdString(r.error), error);
        QCOMPARE(QString::fromStdString(r.body), body);
        if (error.isEmpty()) QCOMPARE(r.status, 200);
        else QCOMPARE(r.status, 0);
        // The plain server is asked only where the chain starts there.
        QCOMPARE(plain.hits.load(), start.startsWith("plain") && !https_only ? 1 : 0);
    }

    // The trust store is the one OpenSSL itself would use: the file and the folder SSL_CERT_FILE
    // and SSL_CERT_DIR name, the system's own where they are not set. A certificate none of them
    // knows fails before any request is sent.
    void untrusted_certificate_fails_data() {
        QTest::addColumn<QByteArray>("cert_file");  // null: not set
        QTest::addColumn<QByteArray>("cert_dir");
        QTest::newRow("a trust file without the authority") << QByteArray("/nonexistent/ca.pem") << QByteArray();
        QTest::newRow("neither set") << QByteArray() << QByteArray();
    }
    void untrusted_certificate_fails() {
        QFETCH(QByteArray, cert_file);
        QFETCH(QByteArray, cert_dir);
        rc::test::TlsServer tls;  // sets SSL_CERT_FILE to its authority, and puts it back at its end
        QVERIFY2(tls.ok(), tls.error().c_str());
        tls.serve("/a", 200, "A", "text/plain");
        const bool had_dir = qEnvironmentVariableIsSet("SSL_CERT_DIR");
        const QByteArray dir = qgetenv("SSL_CERT_DIR");
        const auto set = [](const char* name, const QByteArray& value) {
            if (value.isNull()) qunsetenv(name);
            else qputenv(name, value);
        };
        set("SSL_CERT_FILE", cert_file);
        set("SSL_CERT_DIR", cert_dir);
        const rc::HttpResponse r = rc::http_get(tls.url("/a"), 5, 5);
        set("SSL_CERT_DIR", had_dir ? dir : QByteArray());
        QVERIFY(!r.answered());
        QVERIFY(tls.requested().empty());
    }
};

QTEST_GUILESS_MAIN(TestHttpsChain)
#include "test_https_chain.moc"
