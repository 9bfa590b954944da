// fake_controller: the controller stand-in as a command, for trying the program by hand.
//
//   fake_controller [--host 127.0.0.5] [--port 80] [--udp 8888]
//                   [--reply 'POST /api/presets=409 {"message": "no_free_slots"}'] ...
//
// Prints every request (head and body) and every datagram as it arrives; ends on Ctrl+C.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <atomic>
#include <chrono>

#include "sim/fake_controller.h"
#include "common/process_guard.h"

namespace {

// The one thing the signal handler and main share. A handler may interrupt main at any
// instruction, so the flag is atomic rather than a plain bool.
std::atomic<bool> g_stop{false};

// Does nothing but set the flag. Printing or stopping the board from here would call functions
// that are not async-signal-safe, so main does that work after its loop ends.
void on_signal(int) { g_stop.store(true); }

int usage() {
    std::fprintf(stderr,
                 "usage: fake_controller [--host 127.0.0.X] [--port N] [--udp N|-1] [--id TEXT] [--ssid TEXT]\n"
                 "                       [--reply 'METHOD /path=STATUS BODY'] [--silent 'METHOD /path']\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    rc::ignore_broken_pipes();
    rc::test::FakeController::Options options;
    std::vector<std::pair<std::string, std::string>> replies;
    std::vector<std::string> silent;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every option takes a value, so a flag in last place is a usage error whatever its name.
        // The value is taken unseen, which lets `--udp -1` through.
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--host") options.host = value;
        else if (arg == "--port") options.http_port = std::atoi(value.c_str());
        else if (arg == "--udp") options.udp_port = std::atoi(value.c_str());
        else if (arg == "--id") options.hardware_id = value;
        else if (arg == "--ssid") options.ssid = value;
        else if (arg == "--silent") silent.push_back(value);
        else if (arg == "--reply") {
            // Cuts at the first '=', so the body may contain more of them: `POST /api/presets=409
            // {"a": "x=y"}` gives the endpoint `POST /api/presets` and the rest as the reply.
            const auto eq = value.find('=');
            if (eq == std::string::npos) return usage();
            replies.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        } else {
            return usage();
        }
    }
    rc::test::FakeController board(options);
    if (!board.ok()) {
        std::fprintf(stderr, "fake_controller: %s\n", board.error().c_str());
        return 1;
    }
    const auto split = [](const std::string& endpoint) {
        const auto sp = endpoint.find(' ');
        // Without a space, find gives npos: the whole text becomes the method and the path stays
        // empty.
        return std::make_pair(endpoint.substr(0, sp), sp == std::string::npos ? std::string() : endpoint.substr(sp + 1));
    };
    for (const auto& [endpoint, reply] : replies) {
        const auto [method, path] = split(endpoint);
        // `409 {"message": "x"}` becomes status 409 with that JSON as body; a bare `204` becomes
        // status 204 with an empty body.
        const auto sp = reply.find(' ');
        board.script(method, path, rc::test::FakeReply::json(std::atoi(reply.substr(0, sp).c_str()),
                                                             sp == std::string::npos ? std::string() : reply.substr(sp + 1)));
    }
    for (const std::string& endpoint : silent) {
        const auto [method, path] = split(endpoint);
        board.script(method, path, rc::test::FakeReply::silent());
    }
    board.on_request([](const rc::test::RecordedRequest& r) {
        std::printf("---- %s %s\n%s\n\n%s\n", r.method.c_str(), r.path.c_str(), r.head.c_str(), r.body.c_str());
        // Flushed per record, because stdout into a pipe or file is block-buffered and would show
        // requests late.
        std::fflush(stdout);
    });
    board.on_datagram([](const std::string& d) {
        std::printf("---- UDP %s\n", d.c_str());
        std::fflush(stdout);
    });
    // Prints the address and port the board reports, not the options, since a port given as 0 is
    // only known after binding.
    std::printf("fake controller on http://%s (UDP %d); Ctrl+C ends it\n", board.address().c_str(), board.udp_port());
    std::fflush(stdout);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    while (!g_stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    board.stop();
    return 0;
}
