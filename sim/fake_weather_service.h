#pragma once
// A stand-in for the weather service's current-conditions endpoint on a loopback address: every
// GET of /v1/forecast gets the scripted reply (JSON, other text, a delay), and every request is
// recorded. Built on the generic HTTP side of FakeController.
//
//   rc::test::FakeWeatherService weather("127.0.0.31");
//   weather.answer(R"({"current": {"cloud_cover": 40, "weather_code": 3}})");
//   qputenv("REEFCANVAS_WEATHER_SERVICE_URL", weather.url().c_str());
#include <string>
#include <vector>

#include "sim/fake_controller.h"

namespace rc::test {

class FakeWeatherService {
public:
    explicit FakeWeatherService(const std::string& host = "127.0.0.31")
        : server_({.host = host, .http_port = 0, .udp_port = -1}) {}

    bool ok() const { return server_.ok(); }
    // The service address the program is given (scheme, host, port and path).
    std::string url() const { return "http://" + server_.host() + ":" + std::to_string(server_.http_port()) + PATH; }

    void answer(const std::string& body, int status = 200, int delay_ms = 0) {
        server_.script("GET", PATH, FakeReply::text(status, body, "application/json", delay_ms));
    }
    // The "current" object of a reply with cloud cover and weather code.
    void answer_current(int cloud_cover, int weather_code, int delay_ms = 0) {
        answer(R"({"latitude": 0.0, "current": {"cloud_cover": )" + std::to_string(cloud_cover) +
                   R"(, "weather_code": )" + std::to_string(weather_code) + "}}",
               200, delay_ms);
    }
    // The requests to the endpoint, with their query strings.
    std::vector<RecordedRequest> requests() const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& r : server_.requests())
            if (r.path.rfind(PATH, 0) == 0) out.push_back(r);
        return out;
    }

private:
    static constexpr const char* PATH = "/v1/forecast";
    FakeController server_;
};

}  // namespace rc::test
