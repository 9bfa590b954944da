#pragma once
// A scripted HTTP device on a loopback address for tests (WLED board, catalogue and image server):
// each path answers from its list of replies in order, the last one repeating; every request is
// counted. Paths without a script answer 404.
//
//   rc::test::FakeHttpDevice dev("127.0.0.2");
//   dev.on("/json/info", {{.status = 500}, {.body = R"({"brand": "WLED"})"}});
//   analyzer.analyze_wled(dev.host_port(), 2, 0.1);
//   QCOMPARE(dev.count("/json/info"), 2);
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rc::test {

struct FakeReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    int delay_ms = 0;          // wait before answering
    std::string location;      // Location header (redirects)
    long long declared_length = -1;  // >= 0: announce this Content-Length but send only `body`
};

class FakeHttpDevice {
public:
    explicit FakeHttpDevice(const std::string& host = "127.0.0.1", int port = 0);
    ~FakeHttpDevice();
    FakeHttpDevice(const FakeHttpDevice&) = delete;
    FakeHttpDevice& operator=(const FakeHttpDevice&) = delete;

    void on(const std::string& path, std::vector<FakeReply> replies);
    int count(const std::string& path) const;
    int total_requests() const;
    // Request lines seen, in order ("GET /json/info").
    std::vector<std::string> requests() const;
    std::string host_port() const;
    std::string url(const std::string& path) const;
    int port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rc::test
