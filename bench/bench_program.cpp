// The real program measured from outside, as a keeper's machine sees it. Run it inside the
// loopback-only namespace with an X server (bench/measure_program.sh does both):
//
//   BM_ProgramStart     start to the first mapped window of the program against a Qt hello world
//                       with the same flags, started alternately in the same X server; the
//                       program's resident memory 3 s after its window was mapped.
//   BM_ProgramPlay/N    the program's CPU time over wall time while it plays a bright N-step day at
//                       x256 with the MIX preview open and the fake controller receiving the
//                       stream; only the playing time counts (day by day, median of all days).
//
// The CPU time is the sum over the program's threads (/proc/<pid>/task/*/schedstat); the day's
// start and end come from a driver loaded into the program (program_driver_preload.cpp), which
// clicks through its widgets. BENCH_BASELINE_PROGRAM names an earlier build of the program: it is
// then measured the same way, alternating with this one, so machine load weighs on both alike.
// BENCH_ROUNDS (5) sets the number of alternations.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_profiles.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

int rounds() { return std::max(1, std::atoi(env_or("BENCH_ROUNDS", "5").c_str())); }

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// CPU time of all threads of a process, in seconds (threads that ended are not counted).
double process_cpu_seconds(pid_t pid) {
    double total = 0;
    QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream in(tasks.filePath(tid + QStringLiteral("/schedstat")).toStdString());
        unsigned long long ns = 0;
        if (in >> ns) total += ns / 1e9;
    }
    return total;
}

double rss_mib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// A started child process; killed and reaped when it goes.
struct Child {
    pid_t pid = -1;
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }
    void stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// Starts `program` in `cwd` with the environment plus `extra` (a value "" removes the name); its
// output goes to `out_fd` (or /dev/null); `keep_fd` stays open in the child.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const std::map<std::string, std::string>& extra, int out_fd = -1, int keep_fd = -1) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!extra.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : extra)
        if (!value.empty()) env.push_back(name + "=" + value);
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        const int null_fd = ::open("/dev/null", O_RDWR);
        ::dup2(null_fd, 0);
        ::dup2(out_fd >= 0 ? out_fd : null_fd, 1);
        ::dup2(null_fd, 2);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keep_fd) ::close(fd);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// A fresh home, data folder and working folder with the bright day in the autoload list.
struct ProgramHome {
    QTemporaryDir root;
    explicit ProgramHome(int steps) {
        QDir(root.path()).mkpath(QStringLiteral("home"));
        QDir(root.path()).mkpath(QStringLiteral("work"));
        rc::bench::write_bright_day(root.filePath(QStringLiteral("data")), steps);
    }
    std::map<std::string, std::string> env() const {
        return {{"HOME", root.filePath(QStringLiteral("home")).toStdString()},
                {"XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toStdString()},
                {"QT_QPA_PLATFORM", ""},
                {"REEFCANVAS_LAN_FALLBACK_PREFIX", "127.0.0."},
                {"REEFCANVAS_FALLBACK_CONTROLLER_IP", "127.0.0.5"}};
    }
    std::string cwd() const { return root.filePath(QStringLiteral("work")).toStdString(); }
};

// The fake controller on 127.0.0.5 (HTTP 80, UDP 8888) for the whole run; counts datagrams.
class Receiver {
public:
    Receiver() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        child_.pid = spawn(env_or("BENCH_FAKE_CONTROLLER", REEFCANVAS_BENCH_BUILD_DIR "/sim/fake_controller"),
                           {"--host", "127.0.0.5", "--port", "80", "--udp", "8888"}, "", {}, fds[1]);
        ::close(fds[1]);
        reader_ = std::thread([this, fd = fds[0]] {
            char buf[4096];
            std::string carry;
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0) {
                carry.append(buf, static_cast<std::size_t>(n));
                std::size_t nl;
                while ((nl = carry.find('\n')) != std::string::npos) {
                    if (carry.compare(0, 9, "---- UDP ") == 0) ++datagrams_;
                    carry.erase(0, nl + 1);
                }
            }
            ::close(fd);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ~Receiver() {
        child_.stop();
        if (reader_.joinable()) reader_.join();
    }
    long datagrams() const { return datagrams_.load(); }

private:
    Child child_;
    std::thread reader_;
    std::atomic<long> datagrams_{0};
};

// ---- start-up --------------------------------------------------------------------------------

struct StartFigures {
    double ms = 0;
    double rss = 0;
};

// Starts a program and waits for the first top-level window the X server maps.
std::optional<StartFigures> start_once(xcb_connection_t* x, const std::string& program, const ProgramHome& home,
                                       bool read_rss) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(x)) std::free(e);
    Child child;
    const auto t0 = Clock::now();
    child.pid = spawn(program, {}, home.cwd(), home.env());
    const int fd = xcb_get_file_descriptor(x);
    std::optional<StartFigures> out;
    while (!out && Clock::now() - t0 < std::chrono::seconds(20)) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 100);
        while (xcb_generic_event_t* e = xcb_poll_for_event(x)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect && !out)
                out = StartFigures{std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), 0};
            std::free(e);
        }
    }
    if (out && read_rss) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        out->rss = rss_mib(child.pid);
    }
    return out;
}

void BM_ProgramStart(benchmark::State& state) {
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        state.SkipWithError("no X server (run under xvfb-run)");
        return;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const std::string program = env_or("BENCH_PROGRAM", REEFCANVAS_BENCH_BUILD_DIR "/reefcanvas");
    const std::string baseline = env_or("BENCH_BASELINE_PROGRAM", "");
    const std::string hello = env_or("BENCH_HELLO", REEFCANVAS_BENCH_BUILD_DIR "/bench/hello_window");
    Receiver receiver;
    ProgramHome home(48);
    std::vector<double> prog_ms, hello_ms, base_ms, prog_rss, base_rss;
    for (auto _ : state) {
        // One start of each first (not counted): files and libraries come into the page cache.
        start_once(x, hello, home, false);
        start_once(x, program, home, false);
        if (!baseline.empty()) start_once(x, baseline, home, false);
        for (int r = 0; r < rounds(); ++r) {
            if (auto f = start_once(x, hello, home, false)) hello_ms.push_back(f->ms);
            if (auto f = start_once(x, program, home, true)) {
                prog_ms.push_back(f->ms);
                prog_rss.push_back(f->rss);
            }
            if (!baseline.empty()) {
                if (auto f = start_once(x, baseline, home, true)) {
                    base_ms.push_back(f->ms);
                    base_rss.push_back(f->rss);
                }
            }
        }
    }
    xcb_disconnect(x);
    state.counters["hello_ms"] = median(hello_ms);
    state.counters["start_ms"] = median(prog_ms);
    state.counters["start_ratio"] = median(prog_ms) / std::max(1e-9, median(hello_ms));
    state.counters["rss_MiB"] = median(prog_rss);
    if (!baseline.empty()) {
        state.counters["base_start_ms"] = median(base_ms);
        state.counters["base_start_ratio"] = median(base_ms) / std::max(1e-9, median(hello_ms));
        state.counters["base_rss_MiB"] = median(base_rss);
    }
}
BENCHMARK(BM_ProgramStart)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- playing -----------------------------------------------------------------------------------

struct PlayFigures {
    std::vector<double> day_pct;
    double datagrams_per_s = 0;
};

// Starts the program with the driver and measures `days` played days.
PlayFigures play_days(const std::string& program, int steps, int days, const Receiver& receiver) {
    PlayFigures out;
    ProgramHome home(steps);
    int fds[2];
    if (::pipe(fds) != 0) return out;
    auto env = home.env();
    env["LD_PRELOAD"] = env_or("BENCH_DRIVER_LIB", REEFCANVAS_BENCH_BUILD_DIR "/bench/libprogram_driver.so");
    env["BENCH_DRIVER_FD"] = std::to_string(fds[1]);
    Child child;
    child.pid = spawn(program, {}, home.cwd(), env, -1, fds[1]);
    ::close(fds[1]);
    std::string carry;
    double cpu0 = 0, played_s = 0;
    long datagrams0 = 0, datagrams = 0;
    Clock::time_point t0;
    const auto deadline = Clock::now() + std::chrono::seconds(30 + days * 20);
    char buf[256];
    while (static_cast<int>(out.day_pct.size()) < days && Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 500) <= 0) continue;
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        carry.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = carry.find('\n')) != std::string::npos) {
            const std::string line = carry.substr(0, nl);
            carry.erase(0, nl + 1);
            if (line == "play") {
                t0 = Clock::now();
                cpu0 = process_cpu_seconds(child.pid);
                datagrams0 = receiver.datagrams();
            } else if (line == "stop" && cpu0 > 0) {
                const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
                const double cpu = process_cpu_seconds(child.pid) - cpu0;
                out.day_pct.push_back(100.0 * cpu / wall);
                played_s += wall;
                datagrams += receiver.datagrams() - datagrams0;
                cpu0 = 0;
            } else if (line.rfind("error", 0) == 0) {
                std::fprintf(stderr, "driver: %s\n", line.c_str());
            }
        }
    }
    ::close(fds[0]);
    out.datagrams_per_s = played_s > 0 ? datagrams / played_s : 0;
    return out;
}

void BM_ProgramPlay(benchmark::State& state) {
    const int steps = static_cast<int>(state.range(0));
    const std::string program = env_or("BENCH_PROGRAM", REEFCANVAS_BENCH_BUILD_DIR "/reefcanvas");
    const std::string baseline = env_or("BENCH_BASELINE_PROGRAM", "");
    const int days = std::max(1, std::atoi(env_or("BENCH_DAYS_PER_START", "4").c_str()));
    Receiver receiver;
    std::vector<double> prog, base, prog_rate, base_rate;
    for (auto _ : state) {
        for (int r = 0; r < rounds(); ++r) {
            PlayFigures f = play_days(program, steps, days, receiver);
            prog.insert(prog.end(), f.day_pct.begin(), f.day_pct.end());
            prog_rate.push_back(f.datagrams_per_s);
            if (!baseline.empty()) {
                PlayFigures b = play_days(baseline, steps, days, receiver);
                base.insert(base.end(), b.day_pct.begin(), b.day_pct.end());
                base_rate.push_back(b.datagrams_per_s);
            }
        }
    }
    if (prog.empty()) {
        state.SkipWithError("no day was played (driver or X server missing?)");
        return;
    }
    state.counters["cpu_pct"] = median(prog);
    state.counters["cpu_pct_min"] = *std::min_element(prog.begin(), prog.end());
    state.counters["cpu_pct_max"] = *std::max_element(prog.begin(), prog.end());
    state.counters["days"] = static_cast<double>(prog.size());
    state.counters["datagrams_per_s"] = median(prog_rate);
    if (!base.empty()) {
        state.counters["base_cpu_pct"] = median(base);
        state.counters["base_days"] = static_cast<double>(base.size());
        state.counters["base_datagrams_per_s"] = median(base_rate);
    }
}
BENCHMARK(BM_ProgramPlay)->Arg(48)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
