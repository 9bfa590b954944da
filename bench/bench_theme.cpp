// Frame costs of the two animated theme widgets: the status ring (60 frames a second) and the
// live mix preview (20 ticks a second).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "model/model.h"
#include "ui/theme/light_preview.h"
#include "ui/theme/status_ring.h"

namespace {

void BM_RingModelStep(benchmark::State& state) {
    rc::RingModel model(75);
    model.is_simulating = state.range(0) == 1;
    rc::RingFrame frame{};
    for (auto _ : state) {
        model.step(64);
        model.compute_frame(frame);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_RingModelStep)->Arg(0)->Arg(1)->ArgNames({"simulating"});

// One animation step including the painting of the 114 items into an image.
void BM_RingFramePainted(benchmark::State& state) {
    rc::CyberGlowIndicator ring(nullptr, 75);
    ring.set_simulation_mode(true);
    QImage image(75, 75, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ring._animate_loop();
        ring.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RingFramePainted);

void BM_PreviewTick(benchmark::State& state) {
    auto project = std::make_shared<rc::Project>();
    int minute = 0;
    auto* window = new rc::LightPreviewWindow(nullptr, project, [&minute] {
        ++minute;
        return std::vector<int>{minute % 101, (minute * 3) % 101, (minute * 7) % 101, 40, 50};
    });
    for (auto _ : state) window->_tick();
    delete window;
}
BENCHMARK(BM_PreviewTick);

void BM_PreviewMix(benchmark::State& state) {
    const rc::Project project;
    const std::vector<int> values{10, 20, 30, 40, 50};
    for (auto _ : state) benchmark::DoNotOptimize(rc::LightPreviewWindow::mix_color(values, project.ch_colors));
}
BENCHMARK(BM_PreviewMix);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
