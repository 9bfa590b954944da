// The simulation clock's tick (every 40 ms while PLAY runs) on the real main window: curve
// lookup, labels, gauge, cloud shading, live channel view with the editor repaint and the
// monitor; plus the effect chain and the cloud factor on their own.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "bench_env.h"
#include "bench_profiles.h"
#include "program_driver.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "effects/hardware_effects.h"
#include "model/model.h"
#include "ui/sidebars/right_sidebar.h"
#include "ui/theme/cyber_ui.h"

namespace {

using rc::bench::Env;

// A shown main window playing a three-step day at x256 with the cloud switch on.
void prepare_day(rc::VuvoDIVApp& window) {
    window.show();
    QCoreApplication::processEvents();
    window.active_slot_mode()->steps = {std::make_shared<rc::Step>(480, std::initializer_list<long long>{0, 0, 0, 0, 0}),
                                 std::make_shared<rc::Step>(720, std::initializer_list<long long>{90, 80, 40, 30, 100}),
                                 std::make_shared<rc::Step>(1200, std::initializer_list<long long>{0, 0, 0, 0, 10})};
    window.toggle_clouds_simulation();
    window.set_speed_var(QStringLiteral("x256"));
    window.change_sim_speed(QStringLiteral("x256"));
}

// One tick at x256 with the cloud switch on, three steps in the day, the window shown. Argument
// 0: the tick alone (its repaints run untimed); 1: the tick with the repaints it causes.
void BM_SimTick(benchmark::State& state) {
    Env env;
    rc::VuvoDIVApp window;
    prepare_day(window);
    const bool with_paint = state.range(0) != 0;
    for (auto _ : state) {
        if (window.simulation_minute() > 1400) window.seek_simulation(0);
        window.step_simulation();  // the clock stays paused: no tick is left armed
        if (!with_paint) state.PauseTiming();
        QCoreApplication::processEvents();
        if (!with_paint) state.ResumeTiming();
    }
}
BENCHMARK(BM_SimTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EffectChain(benchmark::State& state) {
    const rc::Json effects = rc::Json::parse(
        R"({"acclimation": {"enabled": true, "days": 7, "start_time": 1700000000},
            "weather": {"enabled": true, "cloud_drift": true, "thunderstorm": true},
            "moon": {"enabled": true}, "algae_guard": {"enabled": true}})");
    const std::vector<double> values{80, 60, 40, 20, 100};
    int minute = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rc::apply_hardware_effects(values, effects, "amazon_v1", minute));
        minute = (minute + 1) % 1440;
    }
}
BENCHMARK(BM_EffectChain);

double process_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void run_loop(int ms, const std::function<bool()>& done = {}) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done && done()) loop.quit();
    });
    poll.start(100);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The process's share of one core while it plays the bright 48-step day at x256 with the MIX
// preview open, streaming to the fake controller in its own process (found by the start-up
// discovery on 127.0.0.X): the main window is started as the program starts it, given 3 s for its
// start-up work, then driven through its widgets (PLAY pressed again whenever a day ends). Only
// playing time counts: CPU time over wall time from each PLAY to the end of that day, median of
// the days. Run inside netjail under Xvfb (QT_QPA_PLATFORM=xcb) to compare with the outside
// figure of bench_program (BM_ProgramPlay/48).
void BM_PlayCpuShare(benchmark::State& state) {
    Env env;
    rc::bench::write_bright_day(env.root.filePath("data"), 48);
    qputenv("REEFCANVAS_LAN_FALLBACK_PREFIX", "127.0.0.");
    QProcess receiver;
    receiver.setStandardOutputFile(QProcess::nullDevice());
    receiver.start(QStringLiteral(REEFCANVAS_BENCH_BUILD_DIR "/sim/fake_controller"),
                   {"--host", "127.0.0.5", "--port", "80", "--udp", "8888"});
    if (!receiver.waitForStarted()) {
        state.SkipWithError("the fake controller does not start");
        return;
    }
    run_loop(300);
    rc::VuvoDIVApp window;
    window.show();
    run_loop(3000);
    std::vector<double> shares;
    double cpu0 = 0;
    QElapsedTimer wall;
    rc::bench::PlayDriver driver(&window, QStringLiteral("x256"), true, [&](bool playing) {
        if (playing) {
            cpu0 = process_cpu_seconds();
            wall.restart();
        } else {
            shares.push_back(100.0 * (process_cpu_seconds() - cpu0) / (wall.nsecsElapsed() / 1e9));
        }
    });
    const std::size_t days = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        if (!driver.begin()) {
            state.SkipWithError("a control is missing");
            break;
        }
        run_loop(static_cast<int>(days) * 6000, [&] { return shares.size() >= days; });
        driver.stop();
    }
    receiver.terminate();
    receiver.waitForFinished();
    if (shares.empty()) return;
    std::sort(shares.begin(), shares.end());
    state.counters["cpu_pct"] = shares[shares.size() / 2];
    state.counters["cpu_pct_min"] = shares.front();
    state.counters["cpu_pct_max"] = shares.back();
    state.counters["days"] = static_cast<double>(shares.size());
}
BENCHMARK(BM_PlayCpuShare)->Arg(12)->ArgNames({"days"})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rc::install_emoji_fonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
