#pragma once
// Stand-ins for the schedule assistant's two web services, each an HTTP server on a loopback
// address of its own, started by the test that needs it.
//
//   FakeAiService ai;                                   // generateContent on 127.0.0.2
//   ai.reply(200, FakeAiService::candidate(R"([{"min": 480, "bright": [50,50,50,50,50]}])"));
//   qputenv("REEFCANVAS_AI_ENDPOINT", ai.endpoint().c_str());
//
//   FakeSpeechService speech;                           // speech-to-text on 127.0.0.3
//   speech.reply_transcript("Morgens acht Uhr");
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Response;
}

namespace rc::test {

class LoopbackHttp {
public:
    explicit LoopbackHttp(const std::string& host);
    virtual ~LoopbackHttp();
    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;
    std::string base_url() const;

    // Stops answering and waits for the server thread (also done by the destructor).
    void stop();

    // While on, every answer is a 200 whose body trickles in, one byte every 200 ms, for up to 60 s.
    void trickle(bool on);

protected:
    void start();  // call at the end of the derived constructor, after the routes
    // Gives `res` the trickling body and returns true when trickling is on.
    bool trickle_reply(httplib::Response& res);
    std::unique_ptr<httplib::Server> server_;
    mutable std::mutex mutex_;

private:
    std::string host_;
    int port_ = 0;
    std::atomic<bool> trickle_{false};
    std::atomic<bool> stopping_{false};
    struct Runner;
    std::unique_ptr<Runner> runner_;
};

class FakeAiService : public LoopbackHttp {
public:
    struct Request {
        std::string body, key, content_type;
    };
    explicit FakeAiService(const std::string& host = "127.0.0.2");
    ~FakeAiService() override { stop(); }
    std::string endpoint() const { return base_url() + "/v1beta/models/fake-model:generateContent"; }
    // The next answers: status, body and a delay before answering.
    void reply(int status, std::string body, int delay_ms = 0);
    // A reply body that carries `text` as the first part of the first candidate.
    static std::string candidate(const std::string& text);
    std::vector<Request> requests() const;

    // From now on every request is answered (200) with the day `day_for_wish` makes of the wish
    // the request carries, as a model would: the demo's AI service.
    void answer_wishes();
    // A day for a wish ("Morgens 9 Uhr 60%, Mittag 100%, abends 21 Uhr aus", "9 pm off"): the
    // wish's times and levels (German or English; "aus"/"off" is 0 %), each as five channel values
    // whose brightest is the level (warm in the morning and evening, blue-white by day), with the
    // stand-in's own day before the first and after the last of them (nothing after a last "off").
    // A wish without a usable time gets the stand-in's own day. A JSON array of {"min", "bright"}.
    static std::string day_for_wish(const std::string& wish);

private:
    bool answer_wishes_ = false;
    int status_ = 200;
    std::string body_;
    int delay_ms_ = 0;
    std::vector<Request> requests_;
};

class FakeSpeechService : public LoopbackHttp {
public:
    struct Request {
        std::string lang, key, content_type;
        bool flac = false;               // the body starts with "fLaC" and a STREAMINFO block
        unsigned sample_rate = 0;        // from STREAMINFO
        unsigned long long samples = 0;  // from STREAMINFO
    };
    // Answers only requests carrying this key and "de-DE"; others get 403.
    explicit FakeSpeechService(std::string key, const std::string& host = "127.0.0.3");
    ~FakeSpeechService() override;
    std::string endpoint() const { return base_url() + "/speech-api/v2/recognize"; }
    void reply_transcript(const std::string& text);  // the best of two alternatives
    void reply_nothing();                            // no result
    void reply_error(int status);
    // While held, requests wait (up to 60 s) before they are answered.
    void hold(bool on);
    std::vector<Request> requests() const;
    int waiting() const;

private:
    std::string key_;
    int status_ = 200;
    std::string body_;
    bool held_ = false;
    int waiting_ = 0;
    std::condition_variable released_;
    std::vector<Request> requests_;
};

}  // namespace rc::test
