// The controller link's hot paths: the upload body of a full slot (built on the UI thread when
// UPLOAD is pressed) and one live-stream datagram (built and sent every simulation tick, 25 a
// second). Run inside a loopback-only namespace; the datagram goes to 127.0.0.1.
#include <benchmark/benchmark.h>

#include "sim/fake_controller.h"
#include "link/discovery.h"
#include "link/udp_sender.h"
#include "link/wire_formats.h"

namespace {

rc::Mode full_mode() {
    rc::Mode m("Bench Reef Grünlicht");
    for (int i = 0; i < rc::MAX_STEPS; ++i) {
        const long long v = (i * 37) % 101;
        const int minute = ((i * 17) % rc::MAX_STEPS) * 30;  // out of time order, as edited
        m.steps.push_back(std::make_shared<rc::Step>(minute, std::initializer_list<long long>{v, 100 - v, v / 2, 50, v}, i % 3 != 0));
    }
    return m;
}

void BM_UploadBody48Steps(benchmark::State& state) {
    const rc::Mode m = full_mode();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string body = rc::compact_json(rc::preset_payload(m), false);
        bytes = body.size();
        benchmark::DoNotOptimize(body.data());
    }
    state.counters["body_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_UploadBody48Steps);

void BM_StreamDatagramBuild(benchmark::State& state) {
    const std::vector<double> values{73.25, 12.5, 0, 100, 41.7};
    for (auto _ : state) benchmark::DoNotOptimize(rc::live_stream_packet(values));
}
BENCHMARK(BM_StreamDatagramBuild);

void BM_StreamDatagramBuildAndSend(benchmark::State& state) {
    const std::vector<double> values{73.25, 12.5, 0, 100, 41.7};
    for (auto _ : state) {
        const auto packet = rc::live_stream_packet(values);
        benchmark::DoNotOptimize(rc::send_udp_datagram_to_ipv4("127.0.0.1", rc::LIVE_STREAM_PORT, *packet));
    }
}
BENCHMARK(BM_StreamDatagramBuildAndSend);

// The start-up sweep of a /24 prefix on loopback (port 80; run inside netjail).
void BM_SweepFindAtHost5(benchmark::State& state) {
    rc::test::FakeController board({"127.0.9.5", 80, -1});
    if (!board.ok()) {
        state.SkipWithError("cannot listen on 127.0.9.5:80 (run inside netjail)");
        return;
    }
    const auto addresses = rc::sweep_addresses("127.0.9.", "");
    for (auto _ : state) benchmark::DoNotOptimize(rc::sweep_for_hardware_id(addresses));
}
BENCHMARK(BM_SweepFindAtHost5)->Unit(benchmark::kMillisecond);

void BM_SweepNobodyThere(benchmark::State& state) {
    const auto addresses = rc::sweep_addresses("127.0.10.", "");
    for (auto _ : state) benchmark::DoNotOptimize(rc::sweep_for_hardware_id(addresses));
}
BENCHMARK(BM_SweepNobodyThere)->Unit(benchmark::kMillisecond);

// Three hosts that accept and never answer: the sweep is bounded by one connect plus one read wait.
void BM_SweepWithSilentHosts(benchmark::State& state) {
    std::vector<std::unique_ptr<rc::test::FakeController>> silent;
    for (int h : {20, 120, 220}) {
        silent.push_back(std::make_unique<rc::test::FakeController>(
            rc::test::FakeController::Options{"127.0.11." + std::to_string(h), 80, -1}));
        silent.back()->script("GET", "/api/hardware_id", rc::test::FakeReply::silent());
    }
    const auto addresses = rc::sweep_addresses("127.0.11.", "");
    for (auto _ : state) benchmark::DoNotOptimize(rc::sweep_for_hardware_id(addresses));
}
BENCHMARK(BM_SweepWithSilentHosts)->Unit(benchmark::kMillisecond)->Iterations(3);

// The controller on host 5 among refusing hosts and three silent ones: all above it, or one of them
// below it (the sweep then has to wait for that host's read time-out); wait_all: every probe waited
// for, as the sweep did before it decided early.
void BM_SweepFoundWithSilentHosts(benchmark::State& state) {
    rc::test::FakeController board({"127.0.12.5", 80, -1});
    if (!board.ok()) {
        state.SkipWithError("cannot listen on 127.0.12.5:80 (run inside netjail)");
        return;
    }
    std::vector<std::unique_ptr<rc::test::FakeController>> silent;
    const std::vector<int> hosts = state.range(0) ? std::vector<int>{3, 120, 220} : std::vector<int>{20, 120, 220};
    for (int h : hosts) {
        silent.push_back(std::make_unique<rc::test::FakeController>(
            rc::test::FakeController::Options{"127.0.12." + std::to_string(h), 80, -1}));
        silent.back()->script("GET", "/api/hardware_id", rc::test::FakeReply::silent());
    }
    const auto addresses = rc::sweep_addresses("127.0.12.", "");
    if (state.range(1)) {
        // For comparison: the same probes, every one waited for before the answers are read.
        rc::ProbeSpec spec;
        spec.request = "GET /api/hardware_id HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
        for (auto _ : state) {
            const auto answers = rc::probe_all(addresses, spec);
            for (const auto& a : answers)
                if (a && rc::read_hardware_id_reply(*a)) break;
        }
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(rc::sweep_for_hardware_id(addresses));
}
BENCHMARK(BM_SweepFoundWithSilentHosts)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"silent_below", "wait_all"})->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
