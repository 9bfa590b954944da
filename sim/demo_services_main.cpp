// demo_services: the simulated network side of the demo mode, in one process.
//
//   demo_services --env FILE --log FILE [--controller 127.0.0.5] [--services 127.0.1.]
//
// - the controller on CONTROLLER port 80 (telemetry, templates, uploads, clock, live overrides) and
//   its UDP stream on port 8888; the program's LAN sweep finds it there;
// - on SERVICES + 10, port 80: the firmware catalogue and its demo image (a MicroPython-like
//   image whose sha256 the catalogue names), and a small page for the logo's link;
// - the AI schedule service, the speech-to-text service and the weather service on SERVICES + 2,
//   + 3 and + 31 (each on a free port); the AI service answers each wish with a day made of the
//   wish's own times and levels.
// The services live on their own /24, so the sweep of the controller's /24 meets only the
// controller. Writes the REEFCANVAS_* settings that point the program at them to FILE (one
// NAME=value line each), then logs every request and a count of the stream's datagrams to the log
// until SIGINT or SIGTERM.
#include <QByteArray>
#include <QCryptographicHash>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "sim/assistant_services.h"
#include "sim/fake_controller.h"
#include "sim/fake_weather_service.h"
#include "common/process_guard.h"

namespace {

std::atomic<bool> g_stop{false};
void on_signal(int) { g_stop.store(true); }

int usage() {
    std::fprintf(stderr, "usage: demo_services --env FILE --log FILE [--controller 127.0.0.X] [--services 127.0.Y.]\n");
    return 2;
}

// A firmware image as the flash gate wants it: starts with the ESP image magic byte 0xE9.
QByteArray demo_image() {
    QByteArray image(256 * 1024, '\0');
    image[0] = char(0xE9);
    image[1] = char(0x03);
    quint32 x = 2463534242u;
    for (int i = 8; i < image.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        image[i] = char(x & 0xFF);
    }
    const QByteArray tag("MicroPython v1.27.0 (Reefcanvas demo image)");
    image.replace(0x20, tag.size(), tag);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    rc::ignore_broken_pipes();
    std::string env_path, log_path, controller_host = "127.0.0.5", services = "127.0.1.";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--env") env_path = value;
        else if (arg == "--log") log_path = value;
        else if (arg == "--controller") controller_host = value;
        else if (arg == "--services") services = value;
        else return usage();
    }
    if (env_path.empty() || log_path.empty()) return usage();

    std::mutex log_mutex;
    std::ofstream log(log_path, std::ios::app);
    const auto say = [&](const std::string& line) {
        std::lock_guard lock(log_mutex);
        log << line << std::endl;
    };

    rc::test::FakeController controller({.host = controller_host, .http_port = 80, .udp_port = 8888,
                                         .hardware_id = "VDV-DEMO-0001", .ssid = "ReefNet"});
    if (!controller.ok()) {
        std::fprintf(stderr, "demo_services: controller: %s\n", controller.error().c_str());
        return 1;
    }
    std::atomic<long> datagrams{0};
    controller.on_request([&](const rc::test::RecordedRequest& r) {
        say("controller: " + r.method + " " + r.path + (r.body.empty() ? "" : " " + r.body.substr(0, 16384)));
    });
    controller.on_datagram([&](const std::string& d) {
        const long n = ++datagrams;
        if (n == 1 || n % 100 == 0) say("controller: UDP datagram " + std::to_string(n) + ": " + d);
    });

    // Catalogue and image server. It is no controller: the hardware-id question gets a 404.
    const std::string catalogue_host = services + "10";
    rc::test::FakeController catalogue({.host = catalogue_host, .http_port = 80, .udp_port = -1});
    if (!catalogue.ok()) {
        std::fprintf(stderr, "demo_services: catalogue: %s\n", catalogue.error().c_str());
        return 1;
    }
    catalogue.on_request([&](const rc::test::RecordedRequest& r) { say("catalogue: " + r.method + " " + r.path); });
    const QByteArray image = demo_image();
    const std::string sha = QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex().toStdString();
    const std::string image_file = "micropython-esp32s3-demo.bin";
    const nlohmann::json firmware = {{"file", image_file},
                                     {"version", "v1.27.0 (demo)"},
                                     {"url", "http://" + catalogue_host + "/images/" + image_file},
                                     {"sha256", sha}};
    nlohmann::json controllers = nlohmann::json::object();
    for (const auto& [key, name] : {std::pair{"esp32s3", "ESP32-S3"}, {"esp32c3", "ESP32-C3"}, {"esp32", "ESP32"}})
        controllers[key] = {{"display_name", name}, {"firmwares", nlohmann::json::array({firmware})}};
    catalogue.script("GET", "/firmware_database/firmware_database.json",
                     rc::test::FakeReply::json(200, nlohmann::json{{"controllers", controllers}}.dump()));
    catalogue.script("GET", "/images/" + image_file,
                     rc::test::FakeReply::text(200, image.toStdString(), "application/octet-stream"));
    catalogue.script("GET", "/api/hardware_id", rc::test::FakeReply::json(404, R"({"error": "not_found"})"));
    catalogue.script("GET", "/", rc::test::FakeReply::text(200,
        "<!doctype html><title>Reefcanvas demo</title><p>Reefcanvas Pro is running in demo mode against "
        "simulated hardware. Nothing here leaves this computer.</p>\n", "text/html"));

    std::unique_ptr<rc::test::FakeAiService> ai;
    std::unique_ptr<rc::test::FakeSpeechService> speech;
    const std::string speech_key = "demo-speech-key";
    try {
        ai = std::make_unique<rc::test::FakeAiService>(services + "2");
        ai->answer_wishes();
        speech = std::make_unique<rc::test::FakeSpeechService>(speech_key, services + "3");
        speech->reply_transcript("Morgens 9 Uhr 60%, Mittag 100%, abends 21 Uhr aus");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo_services: %s\n", e.what());
        return 1;
    }
    rc::test::FakeWeatherService weather(services + "31");
    if (!weather.ok()) {
        std::fprintf(stderr, "demo_services: the weather service could not start\n");
        return 1;
    }
    weather.answer_current(70, 3);

    {
        std::ofstream env(env_path, std::ios::trunc);
        env << "REEFCANVAS_FIRMWARE_DB_URL=http://" << catalogue_host << "/\n"
            << "REEFCANVAS_PRODUCT_WEB_URL=http://" << catalogue_host << "/\n"
            << "REEFCANVAS_AI_ENDPOINT=" << ai->endpoint() << "\n"
            << "REEFCANVAS_AI_KEY=demo-ai-key\n"
            << "REEFCANVAS_SPEECH_ENDPOINT=" << speech->endpoint() << "\n"
            << "REEFCANVAS_SPEECH_KEY=" << speech_key << "\n"
            << "REEFCANVAS_WEATHER_SERVICE_URL=" << weather.url() << "\n"
            << "REEFCANVAS_WLED_HOST=" << services << "40\n";
        if (!env) {
            std::fprintf(stderr, "demo_services: cannot write %s\n", env_path.c_str());
            return 1;
        }
    }
    say("controller on http://" + controller.address() + " (UDP " + std::to_string(controller.udp_port()) +
        "), catalogue on http://" + catalogue_host + "/ (image sha256 " + sha + ")");

    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    while (!g_stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    controller.stop();
    catalogue.stop();
    ai->stop();
    speech->stop();
    say("controller: " + std::to_string(datagrams.load()) + " UDP datagrams in all");
    return 0;
}
