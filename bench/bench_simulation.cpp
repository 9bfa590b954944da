// The simulation clock's tick (every 40 ms while PLAY runs) on the real main window: curve
// lookup, labels, gauge, cloud shading, live channel view with the editor repaint and the
// monitor; plus the effect chain and the cloud factor on their own.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/resource.h>

#include "bench_env.h"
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
    window.active_mode->steps = {std::make_shared<rc::Step>(480, std::initializer_list<long long>{0, 0, 0, 0, 0}),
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
    window.sim_running = true;
    const bool with_paint = state.range(0) != 0;
    for (auto _ : state) {
        if (window._sim_float > 1400) window._sim_float = 0;
        window._sim_tick();
        if (!with_paint) state.PauseTiming();
        window.cancel_after(window.sim_job);
        window.sim_job = nullptr;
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

// The program's share of one core over 10 s of PLAY at x256 with the MIX preview open (PLAY is
// pressed again whenever a day ends). Run under Xvfb (QT_QPA_PLATFORM=xcb) for the real figure.
void BM_PlayCpuShare(benchmark::State& state) {
    Env env;
    rc::VuvoDIVApp window;
    prepare_day(window);
    window.btn_live_mix->click();
    auto run_loop = [](int ms, const std::function<void()>& every_100ms) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, every_100ms);
        poll.start(100);
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    run_loop(2000, [] {});
    const bool play = state.range(0) != 0;
    for (auto _ : state) {
        const double cpu0 = process_cpu_seconds();
        QElapsedTimer wall;
        wall.start();
        if (play) window.btn_sim_play->click();
        run_loop(10000, [&] {
            if (play && !window.sim_running) window.btn_sim_play->click();
        });
        const double cpu = process_cpu_seconds() - cpu0;
        state.counters["cpu_share_pct"] = 100.0 * cpu / (wall.elapsed() / 1000.0);
        if (play && window.sim_running) window.btn_sim_play->click();
    }
}
BENCHMARK(BM_PlayCpuShare)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rc::install_emoji_fonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
