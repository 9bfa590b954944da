// Firmware download into the cache: a 4 MiB image from a loopback server over plain http, streamed
// to disk and taken because it matches the catalogue entry's SHA-256. Reports the time per download
// and the growth of the process's peak memory over the run. A download that fails ends the run
// with status 1. The run's home (the cache lies in it) is a temporary folder, removed on every
// end: a finished or failed run and an interrupted one (SIGINT, SIGTERM, SIGHUP).
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <pthread.h>
#include <stdexcept>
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

bool failed = false;  // a download failed: the run ends with status 1

// The image: the ESP image byte 0xE9, then 0x5A. Made in pieces of at most 64 KiB, so that neither
// the server nor the hash holds a copy of it.
constexpr std::size_t kSize = 4 * 1024 * 1024;
std::string image_piece(std::size_t offset, std::size_t length) {
    std::string piece(std::min<std::size_t>(length, 64 * 1024), '\x5a');
    if (offset == 0 && !piece.empty()) piece[0] = '\xE9';
    return piece;
}

std::string image_sha256() {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (std::size_t offset = 0; offset < kSize;) {
        const std::string piece = image_piece(offset, kSize - offset);
        hash.addData(QByteArrayView(piece.data(), qsizetype(piece.size())));
        offset += piece.size();
    }
    return hash.result().toHex().toStdString();
}

void BM_Download4MiB(benchmark::State& state) {
    httplib::Server server;
    server.Get("/img/fw.bin", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(kSize, "application/octet-stream", [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            const std::string piece = image_piece(offset, length);
            sink.write(piece.data(), piece.size());
            return true;
        });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));

    rc::Json entry = rc::Json::object();
    entry["file"] = "fw.bin";
    entry["url"] = "http://127.0.0.1:" + std::to_string(port) + "/img/fw.bin";
    entry["sha256"] = image_sha256();  // plain http is taken only for bytes of a known SHA-256
    try {
        rc::FirmwareManager manager(QDir::homePath(), [](const QString&) {});
        const long before = peak_kib();
        for (auto _ : state) {
            QFile::remove(manager.cache_dir + "/fw.bin");
            if (!manager.download_firmware(entry)) throw std::runtime_error("the catalogue entry was not usable");
        }
        state.counters["peak_growth_KiB"] = double(peak_kib() - before);
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
    } catch (const std::exception& e) {
        failed = true;
        state.SkipWithError(e.what());
    }
    server.stop();
    listener.join();
}
// The download runs on a worker thread: the time is wall-clock time, not the CPU time of the
// thread that waits for it.
BENCHMARK(BM_Download4MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // An interruption is taken by a thread of its own, which removes the home before the process
    // ends. Blocked here, before any other thread starts, so that no other thread takes it.
    sigset_t ends;
    sigemptyset(&ends);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ends, sig);
    pthread_sigmask(SIG_BLOCK, &ends, nullptr);
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    qputenv("HOME", home.path().toLocal8Bit());
    std::thread([ends, path = home.path()] {
        int sig = 0;
        sigwait(&ends, &sig);
        QDir(path).removeRecursively();
        std::_Exit(128 + sig);
    }).detach();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
