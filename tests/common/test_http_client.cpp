// The shared HTTP client against a loopback server: answers, bodies, missing listeners, caps and
// time-outs.
#include <QTest>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/http_client.h"

namespace {

struct LoopbackServer {
    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::string last_body, last_type;
    LoopbackServer() {
        server.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"a\": 1}", "application/json");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("nope", "text/plain");
        });
        server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            last_body = req.body;
            last_type = req.get_header_value("Content-Type");
            res.set_content(req.body, "application/json");
        });
        server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(64 * 1024, 'x'), "text/plain");
        });
        server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            res.set_content("late", "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~LoopbackServer() {
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

}  // namespace

class TestHttpClient : public QObject {
    Q_OBJECT
private slots:
    void answers_and_bodies() {
        LoopbackServer s;
        auto ok = rc::http_get(s.url("/ok"), 1, 1);
        QCOMPARE(ok.status, 200);
        QVERIFY(ok.answered());
        QCOMPARE(ok.body, std::string("{\"a\": 1}"));
        QCOMPARE(ok.content_type, std::string("application/json"));
        QCOMPARE(ok.header("content-TYPE"), std::string("application/json"));

        auto missing = rc::http_get(s.url("/missing"), 1, 1);
        QCOMPARE(missing.status, 404);
        QVERIFY(missing.answered());
        QCOMPARE(missing.body, std::string("nope"));

        const std::string body = "{\"name\": \"Grünlicht\"}";
        auto echo = rc::http_post_json(s.url("/echo"), body, 1, 1);
        QCOMPARE(echo.status, 200);
        QCOMPARE(s.last_body, body);
        QCOMPARE(s.last_type, std::string("application/json"));
    }

    void failures_carry_no_status() {
        LoopbackServer s;
        auto big = rc::http_get(s.url("/big"), 1, 1, 1024);
        QCOMPARE(big.status, 0);
        QVERIFY(big.too_large);

        auto slow = rc::http_get(s.url("/slow"), 1, 0.3);
        QCOMPARE(slow.status, 0);
        QVERIFY(slow.timed_out);

        // Nobody listens on this port of another loopback address.
        auto none = rc::http_get("http://127.0.0.9:1/x", 0.5, 0.5);
        QCOMPARE(none.status, 0);
        QVERIFY(!none.error.empty());

        auto bad = rc::http_get("ftp://127.0.0.1/x?key=SECRET", 0.5, 0.5);
        QCOMPARE(bad.status, 0);
        QVERIFY(bad.error.find("SECRET") == std::string::npos);
    }

    void total_deadline_cuts_a_slow_exchange() {
        LoopbackServer s;
        rc::HttpRequest r;
        r.url = s.url("/slow");
        r.read_timeout_s = 5;
        r.total_timeout_s = 0.3;
        const auto t0 = std::chrono::steady_clock::now();
        auto res = rc::http_request(r);
        QCOMPARE(res.status, 0);
        QVERIFY(std::chrono::steady_clock::now() - t0 < std::chrono::seconds(2));
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_http_client.moc"
