// The shared HTTP client against a loopback server: answers, bodies, missing listeners, caps and
// time-outs.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <httplib.h>


#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "common/http_client.h"
#include "common/loadable_library.h"
#include "common/process_guard.h"
#include "fakes/tls_peer.h"
#include "fakes/silent_listener.h"
#include "fakes/trickle_server.h"

#include <future>

namespace {

struct LoopbackServer {
    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::string last_body, last_type, last_connection, last_key;
    std::size_t last_type_count = 0;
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
        server.Get("/big404", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content(std::string(64 * 1024, 'x'), "text/plain");
        });
        // The head and a first piece at once, the rest only after a long pause.
        server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
                if (offset == 0) return sink.write("part", 4);
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                sink.done();
                return true;
            });
        });
        server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            res.set_content("late", "text/plain");
        });
        // A chain: /hop/N redirects to /hop/N-1, /hop/0 answers.
        server.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int n = std::stoi(req.matches[1]);
            if (n == 0) return res.set_content("done", "text/plain");
            res.status = 302;
            res.set_header("Location", "/hop/" + std::to_string(n - 1));
        });
        // Answers with the way it was asked: the method and the body that came.
        const auto redirect = [](int status) {
            return [status](const httplib::Request&, httplib::Response& res) {
                res.status = status;
                res.set_header("Location", "/asked");
            };
        };
        const auto asked = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + " " + req.body, "text/plain");
        };
        for (int status : {300, 302, 303, 307, 400}) {
            const std::string path = "/moved-" + std::to_string(status);
            server.Post(path, redirect(status));
            server.Get(path, redirect(status));
        }
        server.Get("/asked", asked);
        server.Post("/asked", asked);
        server.Put("/asked", asked);
        server.Delete("/asked", asked);
        // Notes the headers that came.
        const auto note = [this](const httplib::Request& req, httplib::Response&) {
            last_type = req.get_header_value("Content-Type");
            last_type_count = req.get_header_value_count("Content-Type");
            last_connection = req.get_header_value("Connection");
            last_key = req.get_header_value("X-Key");
        };
        server.Get("/headers", note);
        server.Post("/headers", note);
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

// The child side of peer_resets_never_end_the_process: the start-up guard every executable of the
// program applies, then one request to the peer; prints what came back.
int reset_peer_child() {
    rc::ignore_broken_pipes();
    rc::HttpRequest r;
    r.url = qEnvironmentVariable("HTTP_TEST_CHILD_URL").toStdString();
    if (qEnvironmentVariableIsSet("HTTP_TEST_CHILD_BIG_BODY")) {
        r.method = "POST";
        r.body.assign(std::size_t(8) << 20, 'x');
    }
    r.connect_timeout_s = 3;
    r.read_timeout_s = 3;
    r.total_timeout_s = 10;
    const rc::HttpResponse res = rc::http_request(r);
    std::printf("status %d body %s error %s\n", res.status, res.body.c_str(), res.error.c_str());
    return 0;
}

// A "Vm...:" line of /proc/self/status, in KiB.
long long memory_kib(const char* field) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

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

    // Each method goes out as it is, with its body; only a request with a body gets a Content-Type.
    void methods_go_out_as_asked_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("arrived");  // what the peer saw; a HEAD reply has no body
        QTest::newRow("GET") << "GET" << "" << "GET ";
        QTest::newRow("POST") << "POST" << "{}" << "POST {}";
        QTest::newRow("PUT") << "PUT" << "{\"a\": 1}" << "PUT {\"a\": 1}";
        QTest::newRow("DELETE") << "DELETE" << "" << "DELETE ";
        QTest::newRow("HEAD") << "HEAD" << "" << "";
    }
    void methods_go_out_as_asked() {
        QFETCH(QString, method);
        QFETCH(QString, body);
        QFETCH(QString, arrived);
        LoopbackServer s;
        rc::HttpRequest r;
        r.method = method.toStdString();
        r.url = s.url("/asked");
        r.body = body.toStdString();
        const rc::HttpResponse res = rc::http_request(r);
        QVERIFY2(res.answered(), res.error.c_str());
        QCOMPARE(res.status, 200);
        QCOMPARE(QString::fromStdString(res.body), arrived);
    }

    // What the program adds to a request's own headers: a Content-Type for a body (unless the
    // request names its own), and a closing connection.
    void headers_that_go_with_a_request_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("own_type");  // a Content-Type header of the request's own; empty: none
        QTest::addColumn<QString>("type");      // the Content-Type the peer saw
        QTest::newRow("GET") << "GET" << "" << "";
        QTest::newRow("POST") << "POST" << "" << "application/json";
        QTest::newRow("POST with its own type") << "POST" << "text/plain" << "text/plain";
    }
    void headers_that_go_with_a_request() {
        QFETCH(QString, method);
        QFETCH(QString, own_type);
        QFETCH(QString, type);
        LoopbackServer s;
        rc::HttpRequest r;
        r.method = method.toStdString();
        r.url = s.url("/headers");
        r.headers = {{"X-Key", "k1"}};
        if (!own_type.isEmpty()) r.headers.emplace_back("content-type", own_type.toStdString());
        if (method == "POST") r.body = "{}";
        const rc::HttpResponse res = rc::http_request(r);
        QVERIFY2(res.answered(), res.error.c_str());
        QCOMPARE(QString::fromStdString(s.last_type), type);
        if (method == "POST") QCOMPARE(s.last_type_count, std::size_t(1));
        QCOMPARE(s.last_key, std::string("k1"));
        QCOMPARE(s.last_connection, std::string("close"));
    }

    void cut_replies_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");  // what the peer's head said; 0: no head arrived
        QTest::addColumn<bool>("too_large");
        QTest::addColumn<bool>("timed_out");
        QTest::newRow("body over the cap") << "/big" << 200 << true << false;
        QTest::newRow("error body over the cap") << "/big404" << 404 << true << false;
        QTest::newRow("body stalls after the head") << "/trickle" << 200 << false << true;
        QTest::newRow("no head in time") << "/slow" << 0 << false << true;
    }
    void cut_replies() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(bool, too_large);
        QFETCH(bool, timed_out);
        LoopbackServer s;
        const auto r = rc::http_get(s.url(path.toStdString()), 1, 0.3, 1024);
        QCOMPARE(r.status, status);
        QCOMPARE(r.too_large, too_large);
        QCOMPARE(r.timed_out, timed_out);
        QVERIFY(!r.answered());
        QVERIFY(!r.error.empty());
        if (status) QCOMPARE(r.content_type, std::string("text/plain"));
    }

    // The stall limit counts from the last byte that moved, either way: a request body the peer
    // takes in slowly, for longer than the limit, is no stall; a reply that stops moving ends at the
    // limit, long before the deadline.
    void stall_limit_counts_bytes_either_way_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("upload_mib");  // a POST body of this many MiB; 0: a GET
        QTest::addColumn<bool>("answered");
        QTest::newRow("request body taken in slowly for its first 2 MiB") << "/slow-reader" << 10 << true;
        QTest::newRow("reply body stops after its first bytes") << "/stops" << 0 << false;
    }
    void stall_limit_counts_bytes_either_way() {
        QFETCH(QString, path);
        QFETCH(int, upload_mib);
        QFETCH(bool, answered);
        std::future<rc::HttpResponse> result;  // destroyed after the server has ended its connections
        rc::test::TrickleServer s;
        // The client hands the sockets' buffers their fill at once; the peer then reads 2 MiB, 16 KiB
        // per 5 ms (about 0.7 s, the client's count moving all the while), and the rest at once.
        s.route("/slow-reader", {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", 0, "ok", 0, "", false, std::size_t(2) << 20});
        s.route("/stops", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 0, "part", 0, "", true});
        rc::HttpRequest r;
        r.url = s.url(path.toStdString());
        if (upload_mib > 0) {
            r.method = "POST";
            r.body.assign(std::size_t(upload_mib) << 20, 'u');
        }
        r.read_timeout_s = 0.4;
        r.total_timeout_s = 60;
        result = std::async(std::launch::async, [r] { return rc::http_request(r); });
        QVERIFY2(result.wait_for(std::chrono::seconds(20)) == std::future_status::ready, "the request never ended");
        const rc::HttpResponse res = result.get();
        QVERIFY2(res.answered() == answered, res.error.c_str());
        QCOMPARE(res.status, 200);
        QCOMPARE(res.timed_out, !answered);
        QCOMPARE(res.body, std::string(answered ? "ok" : "part"));
    }

    // The caps hold exactly: a body of max_body bytes (collected or streamed to on_data) and a head
    // of 64 KiB are whole answers; one byte more is too large.
    void caps_hold_at_their_limit_data() {
        QTest::addColumn<int>("head_pad");  // extra bytes in the head, past a head of exactly 64 KiB
        QTest::addColumn<int>("body_pad");  // extra bytes in the body, past a body of exactly max_body
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<bool>("too_large");
        QTest::newRow("body at the cap") << -1 << 0 << false << false;
        QTest::newRow("body one byte over") << -1 << 1 << false << true;
        QTest::newRow("streamed body at the cap") << -1 << 0 << true << false;
        QTest::newRow("streamed body one byte over") << -1 << 1 << true << true;
        QTest::newRow("head of 64 KiB") << 0 << 0 << false << false;
        QTest::newRow("head one byte over") << 1 << 0 << false << true;
    }
    void caps_hold_at_their_limit() {
        QFETCH(int, head_pad);
        QFETCH(int, body_pad);
        QFETCH(bool, streamed);
        QFETCH(bool, too_large);
        constexpr std::size_t cap = 5000;
        const std::string body(cap + std::size_t(body_pad), 'b');
        std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        if (head_pad >= 0) {
            const std::size_t line = 64 * 1024 - head.size() - 2 + std::size_t(head_pad);  // with the closing blank line
            head += "X-Pad: " + std::string(line - 9, 'p') + "\r\n";
        }
        head += "\r\n";
        if (head_pad >= 0) QCOMPARE(head.size(), std::size_t(64 * 1024 + head_pad));
        std::future<rc::HttpResponse> result;
        rc::test::TrickleServer s;
        s.route("/reply", {head, 0, body});
        rc::HttpRequest r;
        r.url = s.url("/reply");
        r.max_body = cap;
        auto streamed_bytes = std::make_shared<std::size_t>(0);
        if (streamed) r.on_data = [streamed_bytes](const char*, std::size_t len) { return (*streamed_bytes += len, true); };
        result = std::async(std::launch::async, [r] { return rc::http_request(r); });
        QVERIFY2(result.wait_for(std::chrono::seconds(20)) == std::future_status::ready, "the request never ended");
        const rc::HttpResponse res = result.get();
        QCOMPARE(res.too_large, too_large);
        QCOMPARE(res.answered(), !too_large);
        QCOMPARE(res.status, too_large && head_pad > 0 ? 0 : 200);
        if (too_large) return;
        QCOMPARE(streamed ? *streamed_bytes : res.body.size(), cap);
        QCOMPARE(res.body.empty(), streamed);
    }

    // A reply that ends before its whole body is in is no answer, whether the body was collected or
    // streamed: the connection closes early, or a chunked body lacks its last chunk. Nor is one
    // without a whole final head: an interim head only, a 101 nobody asked for, a head cut short.
    void a_cut_reply_is_no_answer_data() {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<int>("status");  // kept from the head that came; 0: no answer's head
        const QString length = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
        const QString chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        QTest::newRow("half of its length") << length << QString(50, 'x') << false << 200;
        QTest::newRow("half of its length, streamed") << length << QString(50, 'x') << true << 200;
        QTest::newRow("chunked, no last chunk") << chunked << "5\r\nhello\r\n" << false << 200;
        QTest::newRow("an interim head only") << "HTTP/1.1 100 Continue\r\n\r\n" << "" << false << 0;
        QTest::newRow("a 101 head, then other bytes") << "HTTP/1.1 101 Switching Protocols\r\n\r\n" << "hello" << false << 0;
        // Only an empty line ends a head: a line of blanks continues the header above it.
        QTest::newRow("a head cut after a line of blanks") << "HTTP/1.1 200 OK\r\nX-A: a\r\n \r\n" << "" << false << 0;
    }
    void a_cut_reply_is_no_answer() {
        QFETCH(QString, head);
        QFETCH(QString, body);
        QFETCH(bool, streamed);
        QFETCH(int, status);
        std::future<rc::HttpResponse> result;
        rc::test::TrickleServer s;
        s.route("/cut", {head.toStdString(), 0, body.toStdString()});
        rc::HttpRequest r;
        r.url = s.url("/cut");
        if (streamed) r.on_data = [](const char*, std::size_t) { return true; };
        result = std::async(std::launch::async, [r] { return rc::http_request(r); });
        QVERIFY2(result.wait_for(std::chrono::seconds(20)) == std::future_status::ready, "the request never ended");
        const rc::HttpResponse res = result.get();
        QVERIFY(!res.answered());
        QVERIFY(!res.error.empty());
        QVERIFY(!res.too_large);
        QCOMPARE(res.status, status);
    }

    // Redirects: at most 20 are followed (the 21st comes back as it is); a 303 turns the request
    // into a GET without body (a HEAD stays a HEAD), other redirects keep method and body.
    void redirect_chains_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("location");  // of the answer that came back
        QTest::newRow("20 redirects") << "GET" << "/hop/20" << 200 << "done" << "";
        QTest::newRow("21 redirects") << "GET" << "/hop/21" << 302 << "" << "/hop/0";
        QTest::newRow("POST, 303") << "POST" << "/moved-303" << 200 << "GET " << "";
        QTest::newRow("POST, 302") << "POST" << "/moved-302" << 200 << "POST payload" << "";
        QTest::newRow("POST, 307") << "POST" << "/moved-307" << 200 << "POST payload" << "";
        QTest::newRow("HEAD, 303") << "HEAD" << "/moved-303" << 200 << "" << "";
        QTest::newRow("GET, 303") << "GET" << "/moved-303" << 200 << "GET " << "";
        // Only 301 to 399 redirect; other answers naming a Location come back as they are.
        QTest::newRow("GET, 300") << "GET" << "/moved-300" << 300 << "" << "/asked";
        QTest::newRow("GET, 400") << "GET" << "/moved-400" << 400 << "" << "/asked";
    }
    void redirect_chains() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, location);
        LoopbackServer s;
        rc::HttpRequest r;
        r.method = method.toStdString();
        r.url = s.url(path.toStdString());
        if (method == "POST") r.body = "payload";
        r.follow_redirects = true;
        const rc::HttpResponse res = rc::http_request(r);
        QVERIFY2(res.answered(), res.error.c_str());
        QCOMPARE(res.status, status);
        QCOMPARE(QString::fromStdString(res.body), body);
        QCOMPARE(QString::fromStdString(res.header("Location")), location);
    }

    void failures_carry_no_status() {
        LoopbackServer s;
        // Nobody listens on this port of another loopback address.
        auto none = rc::http_get("http://127.0.0.9:1/x", 0.5, 0.5);
        QCOMPARE(none.status, 0);
        QVERIFY(!none.error.empty());

        auto bad = rc::http_get("ftp://127.0.0.1/x?key=SECRET", 0.5, 0.5);
        QCOMPARE(bad.status, 0);
        QVERIFY(bad.error.find("SECRET") == std::string::npos);
    }

    // A peer that never takes the connection (its queue is full) fails the request as a connection
    // time-out, at the connect limit: the shorter stall limit counts only once connected.
    void a_connection_never_taken_times_out_as_such() {
        rc::test::SilentListener peer(0);
        QVERIFY(peer.ok());
        // One connection nobody accepts fills the queue: the next ones are never answered.
        QVERIFY(peer.fill_queue());
        rc::HttpRequest r;
        r.url = peer.url("/x");
        r.connect_timeout_s = 0.5;
        r.read_timeout_s = 0.1;
        r.total_timeout_s = 20;
        const auto t0 = std::chrono::steady_clock::now();
        const rc::HttpResponse res = rc::http_request(r);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        QCOMPARE(res.status, 0);
        QVERIFY(res.timed_out);
        QVERIFY2(took >= 0.45, qPrintable(QString::number(took)));  // not cut at the stall limit
        QCOMPARE(QString::fromStdString(res.error), QStringLiteral("connection timed out"));
    }

    // The HTTP and TLS libraries come with the client's first request. When they cannot be loaded,
    // a request fails as one without an answer, with the reason; the next one tries again.
    void missing_http_library_fails_cleanly() {
        LoopbackServer s;
        rc::set_loadable_library_replacement("libreefcanvas_http.so", "libreefcanvas_http_missing.so");
        const auto failed = rc::http_get(s.url("/ok"), 1, 1);
        rc::set_loadable_library_replacement("libreefcanvas_http.so", "");
        QCOMPARE(failed.status, 0);
        QVERIFY(!failed.answered());
        QVERIFY(failed.body.empty());
        QVERIFY2(failed.error.find("HTTP support unavailable") == 0, failed.error.c_str());
        const auto ok = rc::http_get(s.url("/ok"), 1, 1);
        QCOMPARE(ok.status, 200);
        QVERIFY(ok.answered());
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

    // However slowly a peer sends (the head a byte at a time, a body without end, a redirect whose
    // body never ends, a TLS handshake a byte at a time), the request ends by its one deadline or at
    // its size cap: the connect and stall limits lie past it.
    void slow_peers_end_at_the_deadline_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("timed_out");
        QTest::addColumn<bool>("too_large");
        QTest::newRow("head a byte every 100 ms") << "/slow-head" << 0 << "" << true << false;
        QTest::newRow("body without end") << "/endless" << 200 << "" << true << false;
        QTest::newRow("redirect whose body never ends, then an answer") << "/moved" << 200 << "done" << false << false;
        QTest::newRow("redirect to a body without end") << "/moved-endless" << 200 << "" << true << false;
        QTest::newRow("redirect to a body over the cap") << "/moved-big" << 200 << "" << false << true;
        QTest::newRow("redirect with a slow head") << "/moved-slow" << 0 << "" << true << false;
        // The hops share the one deadline: a redirect that takes most of it leaves the next hop the rest.
        QTest::newRow("redirect whose head takes 1.4 s, then a slow head") << "/slow-moved" << 0 << "" << true << false;
        // Each hop well within the deadline, the chain past it.
        QTest::newRow("three redirects of 0.4 s, then an answer of 0.8 s") << "/chain-3" << 0 << "" << true << false;
        QTest::newRow("TLS handshake a byte every 300 ms") << "tls:/x" << 0 << "" << true << false;
        QTest::newRow("status line of 40,000 bytes") << "/long-status" << 200 << "ok" << false << false;
        QTest::newRow("redirect to a status line of 40,000 bytes") << "/moved-long" << 200 << "ok" << false << false;
    }
    void slow_peers_end_at_the_deadline() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, timed_out);
        QFETCH(bool, too_large);
        std::future<rc::HttpResponse> result;  // destroyed after the server has ended its connections
        rc::test::TrickleServer s;
        const std::string endless_302 = "HTTP/1.1 302 Found\r\nContent-Length: 100000000\r\nLocation: ";
        s.route("/slow-head", {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Pad: " + std::string(100, 'p') + "\r\n\r\n", 100, "ok"});
        s.route("/endless", {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", 0, "", 50});
        s.route("/done", {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n", 0, "done"});
        s.route("/big", {"HTTP/1.1 200 OK\r\n\r\n", 0, std::string(3000, 'b'), 0});
        s.route("/moved", {endless_302 + "/done\r\n\r\n", 0, std::string(1000, 'r'), 20});
        s.route("/moved-endless", {endless_302 + "/endless\r\n\r\n", 0, "r", 20});
        s.route("/moved-big", {endless_302 + "/big\r\n\r\n", 0, std::string(900, 'r'), 20});
        s.route("/moved-slow", {"HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: /slow-head\r\n\r\n", 0, ""});
        const std::string slow_302 = "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: /slow-head\r\n\r\n";
        s.route("/slow-moved", {slow_302, int(1400 / slow_302.size()), ""});
        s.route("/long-status", {"HTTP/1.1 200 " + std::string(40000, 'r') + "\r\nContent-Length: 2\r\n\r\n", 0, "ok"});
        s.route("/moved-long", {"HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: /long-status\r\n\r\n", 0, ""});
        for (int hop = 1; hop <= 3; ++hop) {
            const std::string next = hop > 1 ? "/chain-" + std::to_string(hop - 1) : "/late-done";
            const std::string moved = "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: " + next + "\r\n\r\n";
            s.route("/chain-" + std::to_string(hop), {moved, int(400 / moved.size()), ""});
        }
        const std::string late = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nX-Pad: " + std::string(40, 'p') + "\r\n\r\n";
        s.route("/late-done", {late, int(800 / late.size()), "done"});
        rc::HttpRequest r;
        if (path.startsWith("tls:")) {
            s.trickle_tls_handshake(300);
            r.url = s.https_url(path.mid(4).toStdString());
        } else {
            r.url = s.url(path.toStdString());
        }
        r.follow_redirects = true;
        r.connect_timeout_s = 10;
        r.read_timeout_s = 10;
        r.total_timeout_s = 1.5;
        r.max_body = 2048;
        const auto t0 = std::chrono::steady_clock::now();
        result = std::async(std::launch::async, [r] { return rc::http_request(r); });
        QVERIFY2(result.wait_for(std::chrono::seconds(20)) == std::future_status::ready, "the request never ended");
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const rc::HttpResponse res = result.get();
        QCOMPARE(res.status, status);
        if (!timed_out && !too_large) QCOMPARE(QString::fromStdString(res.body), body);
        QCOMPARE(res.timed_out, timed_out);
        QCOMPARE(res.too_large, too_large);
        QCOMPARE(res.answered(), !timed_out && !too_large);
        QVERIFY2(took < 1.5 + 4.0, qPrintable(QString::number(took)));  // the deadline, plus slack for a busy machine
    }

    // A request whose cancel flag is set (its window closing) ends soon after, as "stopped".
    void cancel_ends_the_request() {
        std::future<rc::HttpResponse> result;
        rc::test::TrickleServer s;
        s.route("/endless", {"HTTP/1.1 200 OK\r\n\r\n", 0, "", 50});
        const auto cancel = std::make_shared<std::atomic<bool>>(false);
        rc::HttpRequest r;
        r.url = s.url("/endless");
        r.read_timeout_s = 60;
        r.total_timeout_s = 60;
        r.cancel = cancel;
        result = std::async(std::launch::async, [r] { return rc::http_request(r); });
        QTest::qWait(300);
        cancel->store(true);
        QVERIFY2(result.wait_for(std::chrono::seconds(20)) == std::future_status::ready, "the request never ended");
        const rc::HttpResponse res = result.get();
        QVERIFY(!res.answered());
        QCOMPARE(res.error, std::string("stopped"));
    }

    // The shorthands' one deadline is the larger of their two time-outs (here 1 s and 3 s), not
    // the smaller nor their sum: a reply whole after 2 s is an answer, one whole after 3.5 s is not.
    void shorthand_deadline_is_the_larger_time_out_data() {
        QTest::addColumn<int>("whole_ms");  // when the reply is whole (its head trickles in until then)
        QTest::addColumn<bool>("answered");
        QTest::newRow("whole after 2 s") << 2000 << true;
        QTest::newRow("whole after 3.5 s") << 3500 << false;
    }
    void shorthand_deadline_is_the_larger_time_out() {
        QFETCH(int, whole_ms);
        QFETCH(bool, answered);
        std::future<rc::HttpResponse> result;
        rc::test::TrickleServer s;
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Pad: " + std::string(40, 'p') + "\r\n\r\n";
        s.route("/late", {head, int(whole_ms / head.size()), "ok"});
        result = std::async(std::launch::async, [url = s.url("/late")] { return rc::http_get(url, 1, 3); });
        QVERIFY2(result.wait_for(std::chrono::seconds(20)) == std::future_status::ready, "the request never ended");
        const rc::HttpResponse r = result.get();
        QCOMPARE(r.answered(), answered);
        QCOMPARE(r.timed_out, !answered);
        if (answered) QCOMPARE(r.body, std::string("ok"));
    }

    // Heads that would grow memory without bound fail once they pass 64 KiB, with no status; a long
    // status line is no fault. The peak memory of the process grows by far less than 64 MiB.
    void hostile_heads_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("too_large");
        QTest::newRow("endless header lines") << "/flood" << 0 << true;
        QTest::newRow("one header line without end") << "/endless-line" << 0 << true;
        QTest::newRow("a head of 80 KiB") << "/big-head" << 0 << true;
        QTest::newRow("a status line of 30,000 bytes") << "/long-status" << 200 << false;
    }
    void hostile_heads() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(bool, too_large);
        std::future<rc::HttpResponse> result;  // destroyed after the server has ended its connections
        rc::test::TrickleServer s;
        std::string lines;
        for (int i = 0; i < 2000; ++i) lines += "X-Flood-" + std::to_string(i) + ": aaaaaaaaaaaaaaaa\r\n";
        s.route("/flood", {"HTTP/1.1 200 OK\r\n", 0, "", 0, lines});
        s.route("/endless-line", {"HTTP/1.1 200 OK\r\nX-Endless: ", 0, "", 0, std::string(64 * 1024, 'e')});
        s.route("/big-head", {"HTTP/1.1 200 OK\r\n" + lines + lines + "Content-Length: 2\r\n\r\n", 0, "ok"});
        s.route("/long-status", {"HTTP/1.1 200 " + std::string(30000, 'r') + "\r\nContent-Length: 2\r\n\r\n", 0, "ok"});
        QFile peak("/proc/self/clear_refs");  // "5" resets the peak resident size
        const bool reset = peak.open(QIODevice::WriteOnly) && peak.write("5") == 1;
        peak.close();
        const long long before = reset ? memory_kib("VmHWM:") : memory_kib("VmRSS:");
        rc::HttpRequest r;
        r.url = s.url(path.toStdString());
        r.total_timeout_s = 4;
        result = std::async(std::launch::async, [r] { return rc::http_request(r); });
        QVERIFY2(result.wait_for(std::chrono::seconds(20)) == std::future_status::ready, "the request never ended");
        const rc::HttpResponse res = result.get();
        const long long grown_kib = memory_kib("VmHWM:") - before;
        QCOMPARE(res.status, status);
        QCOMPARE(res.answered(), status != 0);
        QCOMPARE(res.too_large, too_large);
        if (status) QCOMPARE(res.body, std::string("ok"));
        else QVERIFY(res.headers.empty() && !res.error.empty());
        QVERIFY2(grown_kib < 64 * 1024, qPrintable(QString::number(grown_kib)));
    }

    // A TLS peer that resets the connection after answering makes the client's next write fail
    // with EPIPE; the process must live on. The request runs in a child so a signal death shows.
    void peer_resets_never_end_the_process_data() {
        QTest::addColumn<bool>("big_body");
        QTest::addColumn<QString>("output");  // what the child prints; empty: any answer
        QTest::newRow("answer, then reset") << false << "";
        QTest::newRow("answer before the request body is read, then reset") << true << "";
    }
    void peer_resets_never_end_the_process() {
        QFETCH(bool, big_body);
        QFETCH(QString, output);
        rc::test::TlsPeer peer(rc::test::TlsPeer::AnswerThenReset);
        QVERIFY2(peer.ok(), qPrintable(peer.error()));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SSL_CERT_FILE"), peer.ca_file());
        env.insert(QStringLiteral("HTTP_TEST_CHILD_URL"), QString::fromStdString(peer.url("/answer")));
        if (big_body) env.insert(QStringLiteral("HTTP_TEST_CHILD_BIG_BODY"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        const QString printed = QString::fromLocal8Bit(child.readAllStandardOutput());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        if (!output.isEmpty()) QCOMPARE(printed, output);
        else QVERIFY2(printed.startsWith(QLatin1String("status ")), qPrintable(printed));
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("HTTP_TEST_CHILD_URL")) return reset_peer_child();
    QCoreApplication app(argc, argv);
    TestHttpClient test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_http_client.moc"
