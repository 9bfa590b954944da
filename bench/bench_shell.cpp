// The shell's start-up and hot paths: building and showing the main window (start-up to first
// shown window, in-process), reading a 16 MiB .env, the 300 ms board clock run, a log line, and
// the template selector opened on a long list (the longest turn of the event loop while its rows
// are built).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLayout>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include "bench_env.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "ui/link/link_popups.h"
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

// A .env of 16 MiB, as large as the program reads: lines of a 100-byte value (about 144,000 names,
// most of them beyond the bound of the whole file), or of an empty value (about 1.4 million).
void BM_DotenvOf16MiB(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(".env");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        const QByteArray value(state.range(0), 'v');
        for (int i = 0; f.size() < 16 * 1024 * 1024 - 200; ++i) f.write("RC_B_" + QByteArray::number(i) + "=" + value + "\n");
    }
    for (auto _ : state) {
        const QStringList set = rc::load_dotenv(path);
        state.PauseTiming();
        for (const QString& name : set) qunsetenv(name.toLatin1().constData());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DotenvOf16MiB)->Arg(100)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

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

// 7,000 names: a 0 ms timer fires once per pass of the event loop; the longest gap between two
// of its firings is the longest the window went without answering while the rows were built.
void BM_TemplateSelector7000Names(benchmark::State& state) {
    Env env;
    rc::VuvoDIVApp window;
    window.show();
    QElapsedTimer settle;  // the main window's first paint and start-up steps are not the selector's
    settle.start();
    while (settle.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QStringList names;
    for (int i = 0; i < 7000; ++i) names << QStringLiteral("Vorlage %1").arg(i);
    double longest_ms = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QPointer<rc::TemplateSelector> popup = new rc::TemplateSelector(window, window.network(), &window, "127.0.4.71", names,
                                                                        names[4321]);
        popup->show();
        QElapsedTimer gap;
        gap.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { longest_ms = std::max(longest_ms, gap.nsecsElapsed() / 1e6); gap.restart(); });
        tick.start(0);
        while (popup && !popup->complete()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        tick.stop();
        state.PauseTiming();
        delete popup.data();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_turn_ms"] = longest_ms;
}
BENCHMARK(BM_TemplateSelector7000Names)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rc::install_emoji_fonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
