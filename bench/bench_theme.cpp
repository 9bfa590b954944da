// Frame costs of the two animated theme widgets: the status ring (60 frames a second) and the
// live mix preview (20 ticks a second).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <memory>

#include "model/model.h"
#include "ui/theme/cyber_ui.h"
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

// Rasterising one frame of each look into the ring's image.
void BM_RingFrameRaster(benchmark::State& state) {
    rc::RingModel model(75);
    model.is_simulating = state.range(0) == 1;
    rc::RingFrame frame{};
    model.step(64);
    model.compute_frame(frame);
    QImage image(75, 75, QImage::Format_RGB32);
    for (auto _ : state) {
        rc::paint_ring_frame(image, frame);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RingFrameRaster)->Arg(0)->Arg(1)->ArgNames({"simulating"});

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

// Painting a label whose text holds emoji (drawn by the application style in the colour font):
// arg 0 a plain label, 1 emoji with room to spare, 2 emoji the text font carries in black and
// white, in a label sized by that font (the colour ones are wider and get fitted).
void BM_EmojiLabelPaint(benchmark::State& state) {
    static const QString texts[] = {QStringLiteral("Controller: 38.0\u00B0C"), QStringLiteral("\U0001F4E1 Send Credentials"),
                                    QStringLiteral("\u2600\uFE0F")};
    QLabel label;
    label.setFont(rc::ui_font(QStringLiteral("Segoe UI"), 16));
    rc::set_label_text(&label, texts[state.range(0)]);
    label.resize(state.range(0) == 2 ? label.sizeHint() : label.sizeHint() + QSize(60, 0));
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        label.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_EmojiLabelPaint)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"text"});

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rc::install_emoji_fonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
