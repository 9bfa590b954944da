// The real program measured from outside, as a keeper's machine sees it. Run it inside the
// loopback-only namespace with an X server (bench/measure_program.sh does both):
//
//   BM_ProgramStart     start to the first mapped window of the program against a Qt hello world
//                       with the same flags, started alternately in the same X server; the
//                       program's resident memory 3 s after its window was mapped, against an empty
//                       window of the main window's size started the same way.
//   BM_ProgramPlay/N    the program's CPU time over wall time while it plays a bright N-step day at
//                       x256 with the MIX preview open and the fake controller receiving the
//                       stream; only the playing time counts (day by day, median of all days). The
//                       floor window (floor_window.cpp: the same live view with nothing extra) plays
//                       the same days in turn with the program, under the same driver.
//
// The CPU time is the sum over the program's threads (/proc/<pid>/task/*/schedstat); the day's
// start and end come from a driver loaded into the program (program_driver_preload.cpp), which
// clicks through its widgets. BENCH_BASELINE_PROGRAM names an earlier build of the program: it is
// then measured the same way, alternating with this one, so machine load weighs on both alike.
// BENCH_ROUNDS (5) sets the number of alternations. Ratios are of the medians; the "lo" and "hi"
// figures are the lowest and highest of the same ratio taken round by round (the spread).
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

double lowest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }
double highest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

// Figures of one program measured round by round against a yardstick measured in the same rounds.
struct Against {
    std::vector<double> own, yardstick;  // every sample
    std::vector<double> round_ratio;     // per round: median of own / median of yardstick
    std::vector<double> round_excess;    // per round: median of own - median of yardstick
    void add_round(const std::vector<double>& own_round, const std::vector<double>& yard_round) {
        own.insert(own.end(), own_round.begin(), own_round.end());
        yardstick.insert(yardstick.end(), yard_round.begin(), yard_round.end());
        if (own_round.empty() || yard_round.empty()) return;
        round_ratio.push_back(median(own_round) / std::max(1e-9, median(yard_round)));
        round_excess.push_back(median(own_round) - median(yard_round));
    }
    double ratio() const { return median(own) / std::max(1e-9, median(yardstick)); }
    double excess() const { return median(own) - median(yardstick); }
};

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
                                       bool read_rss, const std::vector<std::string>& args = {}) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(x)) std::free(e);
    Child child;
    const auto t0 = Clock::now();
    child.pid = spawn(program, args, home.cwd(), home.env());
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
    const std::vector<std::string> bare_args{"1550x1020"};  // the main window's size, empty
    Receiver receiver;
    ProgramHome home(48);
    Against prog_ms, base_ms, prog_rss, base_rss;
    std::vector<double> bare_ms;
    for (auto _ : state) {
        // One start of each first (not counted): files and libraries come into the page cache.
        start_once(x, hello, home, false);
        start_once(x, hello, home, false, bare_args);
        start_once(x, program, home, false);
        if (!baseline.empty()) start_once(x, baseline, home, false);
        for (int r = 0; r < rounds(); ++r) {
            std::vector<double> h, b_ms, b_rss, p_ms, p_rss, o_ms, o_rss;
            if (auto f = start_once(x, hello, home, false)) h.push_back(f->ms);
            if (auto f = start_once(x, hello, home, true, bare_args)) {
                b_ms.push_back(f->ms);
                b_rss.push_back(f->rss);
            }
            if (auto f = start_once(x, program, home, true)) {
                p_ms.push_back(f->ms);
                p_rss.push_back(f->rss);
            }
            if (!baseline.empty()) {
                if (auto f = start_once(x, baseline, home, true)) {
                    o_ms.push_back(f->ms);
                    o_rss.push_back(f->rss);
                }
            }
            prog_ms.add_round(p_ms, h);
            prog_rss.add_round(p_rss, b_rss);
            base_ms.add_round(o_ms, h);
            base_rss.add_round(o_rss, b_rss);
            bare_ms.insert(bare_ms.end(), b_ms.begin(), b_ms.end());
        }
    }
    xcb_disconnect(x);
    state.counters["hello_ms"] = median(prog_ms.yardstick);
    state.counters["bare_ms"] = median(bare_ms);
    state.counters["bare_rss_MiB"] = median(prog_rss.yardstick);
    const auto put = [&](const std::string& prefix, const Against& ms, const Against& rss) {
        if (ms.own.empty()) return;
        state.counters[prefix + "start_ms"] = median(ms.own);
        state.counters[prefix + "start_ratio"] = ms.ratio();
        state.counters[prefix + "start_ratio_lo"] = lowest(ms.round_ratio);
        state.counters[prefix + "start_ratio_hi"] = highest(ms.round_ratio);
        state.counters[prefix + "rss_MiB"] = median(rss.own);
        state.counters[prefix + "rss_over_bare_MiB"] = rss.excess();
        state.counters[prefix + "rss_over_bare_lo"] = lowest(rss.round_excess);
        state.counters[prefix + "rss_over_bare_hi"] = highest(rss.round_excess);
    };
    put("", prog_ms, prog_rss);
    put("base_", base_ms, base_rss);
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
    const std::string floor = env_or("BENCH_FLOOR_PROGRAM", REEFCANVAS_BENCH_BUILD_DIR "/bench/floor_window");
    const int days = std::max(1, std::atoi(env_or("BENCH_DAYS_PER_START", "4").c_str()));
    Receiver receiver;
    Against prog, base;
    std::vector<double> prog_rate, base_rate, floor_rate;
    for (auto _ : state) {
        for (int r = 0; r < rounds(); ++r) {
            PlayFigures f = play_days(program, steps, days, receiver);
            prog_rate.push_back(f.datagrams_per_s);
            PlayFigures fl = play_days(floor, steps, days, receiver);
            floor_rate.push_back(fl.datagrams_per_s);
            prog.add_round(f.day_pct, fl.day_pct);
            if (!baseline.empty()) {
                PlayFigures b = play_days(baseline, steps, days, receiver);
                base_rate.push_back(b.datagrams_per_s);
                base.add_round(b.day_pct, fl.day_pct);
            }
        }
    }
    if (prog.own.empty() || prog.yardstick.empty()) {
        state.SkipWithError("no day was played (driver or X server missing?)");
        return;
    }
    state.counters["floor_cpu_pct"] = median(prog.yardstick);
    state.counters["floor_cpu_pct_min"] = lowest(prog.yardstick);
    state.counters["floor_cpu_pct_max"] = highest(prog.yardstick);
    state.counters["floor_datagrams_per_s"] = median(floor_rate);
    const auto put = [&](const std::string& prefix, const Against& a, const std::vector<double>& rate) {
        if (a.own.empty()) return;
        state.counters[prefix + "cpu_pct"] = median(a.own);
        state.counters[prefix + "cpu_pct_min"] = lowest(a.own);
        state.counters[prefix + "cpu_pct_max"] = highest(a.own);
        state.counters[prefix + "days"] = static_cast<double>(a.own.size());
        state.counters[prefix + "datagrams_per_s"] = median(rate);
        state.counters[prefix + "floor_ratio"] = a.ratio();
        state.counters[prefix + "floor_ratio_lo"] = lowest(a.round_ratio);
        state.counters[prefix + "floor_ratio_hi"] = highest(a.round_ratio);
    };
    put("", prog, prog_rate);
    put("base_", base, base_rate);
}
BENCHMARK(BM_ProgramPlay)->Arg(48)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
