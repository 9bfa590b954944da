// The shell's start-up and hot paths: building and showing the main window (start-up to first
// shown window, in-process), the 300 ms board clock run, and a log line.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "bench_env.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "ui/theme/cyber_ui.h"

namespace {

using rc::bench::Env;

void BM_MainWindowFirstShown(benchmark::State& state) {
    Env env;
    for (auto _ : state) {
        auto* window = new rc::VuvoDIVApp();
        window->show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window->isVisible());
        state.PauseTiming();
        delete window;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
// The median of several runs is the figure to read.
BENCHMARK(BM_MainWindowFirstShown)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BoardClockRun(benchmark::State& state) {
    Env env;
    rc::VuvoDIVApp window;
    for (auto _ : state) window._update_board_clock_loop();
}
BENCHMARK(BM_BoardClockRun)->Unit(benchmark::kMicrosecond);

void BM_LogLine(benchmark::State& state) {
    Env env;
    rc::VuvoDIVApp window;
    for (auto _ : state) window.log_message("benchmark line", "ok");
}
BENCHMARK(BM_LogLine)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rc::install_emoji_fonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
