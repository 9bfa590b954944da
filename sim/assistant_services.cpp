#include "sim/assistant_services.h"

#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

namespace rc::test {

struct LoopbackHttp::Runner {
    std::thread thread;
};

LoopbackHttp::LoopbackHttp(const std::string& host)
    : server_(std::make_unique<httplib::Server>()), host_(host), runner_(std::make_unique<Runner>()) {}

void LoopbackHttp::start() {
    port_ = server_->bind_to_any_port(host_);
    if (port_ <= 0) throw std::runtime_error("cannot bind " + host_);
    runner_->thread = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

LoopbackHttp::~LoopbackHttp() { stop(); }

void LoopbackHttp::stop() {
    stopping_ = true;
    server_->stop();
    if (runner_->thread.joinable()) runner_->thread.join();
}

void LoopbackHttp::trickle(bool on) { trickle_ = on; }

bool LoopbackHttp::trickle_reply(httplib::Response& res) {
    if (!trickle_.load()) return false;
    res.status = 200;
    res.set_chunked_content_provider("application/json", [this](std::size_t, httplib::DataSink& sink) {
        for (int i = 0; i < 300 && !stopping_.load(); ++i) {
            if (!sink.write(" ", 1)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        sink.done();
        return true;
    });
    return true;
}

std::string LoopbackHttp::base_url() const { return "http://" + host_ + ":" + std::to_string(port_); }

FakeAiService::FakeAiService(const std::string& host) : LoopbackHttp(host) {
    server_->Post(R"(/v1beta/models/fake-model:generateContent)", [this](const httplib::Request& req,
                                                                         httplib::Response& res) {
        int status, delay;
        std::string body;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back({req.body, req.get_param_value("key"), req.get_header_value("Content-Type")});
            if (trickle_reply(res)) return;
            status = status_;
            body = body_;
            delay = delay_ms_;
        }
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        res.status = status;
        res.set_content(body, "application/json");
    });
    start();
}

void FakeAiService::reply(int status, std::string body, int delay_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    body_ = std::move(body);
    delay_ms_ = delay_ms;
}

std::string FakeAiService::candidate(const std::string& text) {
    nlohmann::json reply = {{"candidates", {{{"content", {{"parts", {{{"text", text}}}}, {"role", "model"}}}}}}};
    return reply.dump();
}

std::vector<FakeAiService::Request> FakeAiService::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

namespace {

// STREAMINFO: after "fLaC" a 4-byte block header (type 0), then min/max block size (2+2),
// min/max frame size (3+3), 20 bits sample rate, 3 bits channels, 5 bits depth, 36 bits samples.
bool read_streaminfo(const std::string& b, unsigned* rate, unsigned long long* samples) {
    if (b.size() < 42 || b.compare(0, 4, "fLaC") != 0 || (static_cast<unsigned char>(b[4]) & 0x7F) != 0) return false;
    auto byte = [&](std::size_t i) { return static_cast<unsigned long long>(static_cast<unsigned char>(b[i])); };
    const std::size_t s = 8 + 10;
    *rate = static_cast<unsigned>((byte(s) << 12) | (byte(s + 1) << 4) | (byte(s + 2) >> 4));
    *samples = ((byte(s + 3) & 0x0F) << 32) | (byte(s + 4) << 24) | (byte(s + 5) << 16) | (byte(s + 6) << 8) |
               byte(s + 7);
    return true;
}

}  // namespace

FakeSpeechService::FakeSpeechService(std::string key, const std::string& host)
    : LoopbackHttp(host), key_(std::move(key)) {
    server_->Post("/speech-api/v2/recognize", [this](const httplib::Request& req, httplib::Response& res) {
        Request r;
        r.lang = req.get_param_value("lang");
        r.key = req.get_param_value("key");
        r.content_type = req.get_header_value("Content-Type");
        r.flac = read_streaminfo(req.body, &r.sample_rate, &r.samples);
        std::unique_lock<std::mutex> lock(mutex_);
        requests_.push_back(r);
        if (trickle_reply(res)) return;
        ++waiting_;
        released_.wait_for(lock, std::chrono::seconds(60), [this] { return !held_; });
        --waiting_;
        if (r.key != key_ || r.lang != "de-DE" || !r.flac) {
            res.status = 403;
            return;
        }
        res.status = status_;
        res.set_content(body_, "application/json; charset=utf-8");
    });
    reply_nothing();
    start();
}

FakeSpeechService::~FakeSpeechService() {
    hold(false);
    stop();
}

void FakeSpeechService::reply_transcript(const std::string& text) {
    nlohmann::json best = {{"result", {{{"alternative", {{{"transcript", text}, {"confidence", 0.93}},
                                                          {{"transcript", text + " nicht"}}}},
                                        {"final", true}}}},
                           {"result_index", 0}};
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = 200;
    body_ = "{\"result\":[]}\n" + best.dump() + "\n";
}

void FakeSpeechService::reply_nothing() {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = 200;
    body_ = "{\"result\":[]}\n";
}

void FakeSpeechService::reply_error(int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    body_ = "error";
}

void FakeSpeechService::hold(bool on) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = on;
    }
    released_.notify_all();
}

std::vector<FakeSpeechService::Request> FakeSpeechService::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int FakeSpeechService::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
}

}  // namespace rc::test
