// Throughput of the controller-file upload over the raw REPL, through a relay that passes the
// program's bytes to a real-MicroPython board at 11,520 bytes per second (115200 baud, 8N1).
// Transfer: the fixed pauses of the upload are set to zero, what is measured is the transfer and
// the board's reply (goal: of_bound at least 0.9). EndToEnd: the pauses are real, as in a setup
// run, so the figure is what the user waits for one file (goal: of_bound at least 0.7).
//
// Counters: file_Bps (file bytes per second of upload), bound_Bps (11,520 x file / program bytes,
// the most a file can get through such a line), of_bound (their ratio).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "common/platform.h"
#include "sim/fake_board.h"
#include "provisioning/raw_repl_upload.h"

namespace {

constexpr double kLineBytesPerSecond = 11520.0;

void make_raw(int fd) {
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

// A pty whose far end is relayed to `board_device`: towards the board at the line rate, back at once.
class SlowRelay {
public:
    explicit SlowRelay(const QString& board_device) {
        openpty(&master_, &slave_, nullptr, nullptr, nullptr);
        make_raw(slave_);
        make_raw(master_);
        device = QString::fromLocal8Bit(ptsname(master_));
        board_ = ::open(board_device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        make_raw(board_);
        fcntl(master_, F_SETFL, O_NONBLOCK);
        fcntl(board_, F_SETFL, O_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }
    ~SlowRelay() {
        stop_ = true;
        thread_.join();
        ::close(board_);
        ::close(slave_);
        ::close(master_);
    }
    QString device;

private:
    void run() {
        using clock = std::chrono::steady_clock;
        auto budget_start = clock::now();
        double sent = 0;
        char buf[64];
        while (!stop_) {
            bool idle = true;
            // Towards the board: at most the line rate since the last idle moment.
            const double allowed = std::chrono::duration<double>(clock::now() - budget_start).count() * kLineBytesPerSecond;
            if (sent + 1 <= allowed) {
                const ssize_t n = ::read(master_, buf, std::min<double>(sizeof buf, allowed - sent));
                if (n > 0) {
                    write_all(board_, buf, n);
                    sent += n;
                    idle = false;
                } else {
                    budget_start = clock::now();  // nothing waiting: no credit piles up
                    sent = 0;
                }
            } else {
                idle = false;
            }
            const ssize_t back = ::read(board_, buf, sizeof buf);
            if (back > 0) {
                write_all(master_, buf, back);
                idle = false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(idle ? 500 : 200));
        }
    }
    static void write_all(int fd, const char* p, ssize_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w > 0) {
                p += w;
                n -= w;
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    }
    int master_ = -1, slave_ = -1, board_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void upload_32k(benchmark::State& state, bool random_bytes, bool real_pauses = false) {
    rc::set_pause_hook([](double) {});
    rc::test::FakeBoard board;
    if (!board.start()) {
        state.SkipWithError(board.error().toUtf8().constData());
        return;
    }
    SlowRelay relay(board.device());
    QTemporaryDir dir;
    QByteArray content(32 * 1024, '\0');
    auto* rng = QRandomGenerator::global();
    for (char& c : content)
        c = random_bytes ? static_cast<char>(rng->bounded(256)) : "abcdefghij klmnopqrstuvwxyz\n"[rng->bounded(28)];
    const rc::ControllerFile file{QDir(dir.path()).filePath(QStringLiteral("main.mpy")), QStringLiteral("main.mpy")};
    QFile out(file.local_path);
    out.open(QIODevice::WriteOnly);
    out.write(content);
    out.close();
    const qsizetype program = rc::cmd_write(file.board_name, content).size();

    QSerialPort port;
    port.setPortName(relay.device);
    port.setBaudRate(115200);
    if (!port.open(QIODevice::ReadWrite)) {
        state.SkipWithError("relay port did not open");
        return;
    }
    rc::UploadReport quiet;
    rc::enter_raw_repl(port, quiet);
    if (real_pauses) rc::set_pause_hook({});
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        rc::upload_controller_file(port, file, quiet);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    port.close();
    rc::set_pause_hook({});

    const double bound = kLineBytesPerSecond * content.size() / program;
    const double rate = content.size() * state.iterations() / seconds;
    state.counters["file_Bps"] = rate;
    state.counters["bound_Bps"] = bound;
    state.counters["of_bound"] = rate / bound;
    state.counters["program_bytes"] = program;
    // The stand-in mirrors its flash to the host once it has taken in its input: give it a moment.
    for (int i = 0; i < 50 && board.file(file.board_name) != content; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (board.file(file.board_name) != content) state.SkipWithError("the board stored other bytes");
}

void BM_UploadRandom32K(benchmark::State& state) { upload_32k(state, true); }
void BM_UploadText32K(benchmark::State& state) { upload_32k(state, false); }
void BM_UploadRandom32KEndToEnd(benchmark::State& state) { upload_32k(state, true, true); }
void BM_UploadText32KEndToEnd(benchmark::State& state) { upload_32k(state, false, true); }
BENCHMARK(BM_UploadRandom32K)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_UploadText32K)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_UploadRandom32KEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_UploadText32KEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
