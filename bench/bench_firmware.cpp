// Firmware download into the cache: a 4 MiB image from a loopback server, streamed to disk.
// Reports the time per download and the growth of the process's peak memory over the run.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <fstream>
#include <string>
#include <thread>

#include "analysis/firmware_manager.h"

namespace {

long peak_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

void BM_Download4MiB(benchmark::State& state) {
    constexpr std::size_t kSize = 4 * 1024 * 1024;
    httplib::Server server;
    // Generated in 64 KiB pieces, so the server holds no copy of the image.
    server.Get("/img/fw.bin", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(kSize, "application/octet-stream", [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::string piece(std::min<std::size_t>(length, 64 * 1024), '\x5a');
            if (offset == 0) piece[0] = '\xE9';
            sink.write(piece.data(), piece.size());
            return true;
        });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));

    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    rc::FirmwareManager manager(home.path(), [](const QString&) {});
    rc::Json entry = rc::Json::object();
    entry["file"] = "fw.bin";
    entry["url"] = "http://127.0.0.1:" + std::to_string(port) + "/img/fw.bin";
    const long before = peak_kib();
    for (auto _ : state) {
        QFile::remove(manager.cache_dir + "/fw.bin");
        benchmark::DoNotOptimize(manager.download_firmware(entry));
    }
    state.counters["peak_growth_KiB"] = double(peak_kib() - before);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
    server.stop();
    listener.join();
}
// The download runs on a worker thread: the time is wall-clock time, not the CPU time of the
// thread that waits for it.
BENCHMARK(BM_Download4MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
