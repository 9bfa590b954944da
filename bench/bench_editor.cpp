// The day editor's per-frame work: building the timeline picture of a full mode (every hover,
// simulation tick and edit rebuilds it) and one full repaint of the canvas.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "ui/editor/day_schedule_editor.h"
#include "ui/editor/timeline_geometry.h"

namespace {

// Times the timeline drawing in three stages: building the shapes from a scene, painting
// ready-made shapes into an image, and the editor widget doing its own redraw and render. All
// three use the same steps and the same canvas size, so their times can be set side by side. The
// images are painted in memory, and ClobberMemory makes the compiler treat those writes as needed.
constexpr int WIDTH = 1400;
constexpr int HEIGHT = 420;

std::vector<rc::StepPtr> full_steps() {
    std::vector<rc::StepPtr> steps;
    for (int i = 0; i < rc::MAX_STEPS; ++i) {
        // Spreads the levels over 0 to 100 without a regular slope: i = 3 gives 111 % 101 = 10,
        // hence the values 10, 90, 5, 50, 10 at minute 90.
        const long long v = (i * 37) % 101;
        steps.push_back(std::make_shared<rc::Step>(i * 30, std::initializer_list<long long>{v, 100 - v, v / 2, 50, v},
                                                   i % 3 != 0));
    }
    return steps;
}

rc::TimelineScene full_scene() {
    rc::TimelineScene sc;
    sc.width = WIDTH;
    sc.height = HEIGHT;
    sc.steps = full_steps();
    sc.ch_names = rc::default_ch_names();
    sc.ch_colors = rc::default_ch_colors();
    // A plain pointer to a step that sc.steps owns; it stays valid when the scene is returned,
    // because the shared pointers go along with it. There must be at least 11 steps.
    sc.selected = sc.steps[10].get();
    sc.sim_x = rc::timeline_tx(WIDTH, 601);
    return sc;
}

void BM_TimelineShapes48Steps(benchmark::State& state) {
    const rc::TimelineScene sc = full_scene();
    size_t items = 0;
    for (auto _ : state) {
        auto shapes = rc::build_timeline_shapes(sc);
        items = shapes.size();
        benchmark::DoNotOptimize(shapes);
    }
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_TimelineShapes48Steps);

void BM_TimelineRepaint48Steps(benchmark::State& state) {
    const auto shapes = rc::build_timeline_shapes(full_scene());
    QImage img(WIDTH, HEIGHT, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&img);
        // Covers the whole image, so every iteration paints over the same background and not over
        // the previous picture.
        p.fillRect(img.rect(), QColor(0x0f, 0x0f, 0x1e));
        rc::paint_timeline_shapes(p, shapes);
        p.end();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TimelineRepaint48Steps);

// The editor widget's own redraw path: resolve the mode, build the picture, paint it.
void BM_EditorRedrawAndRender48Steps(benchmark::State& state) {
    auto project = std::make_shared<rc::Project>();
    project->modes[0]->steps = full_steps();
    rc::DayScheduleEditor editor(nullptr, project);
    // The canvas gets the image's size, so the render fills the image exactly.
    editor.canvas->setFixedSize(WIDTH, HEIGHT);
    editor.resize(WIDTH + 16, HEIGHT + 80);
    editor.show();
    QImage img(WIDTH, HEIGHT, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        editor.redraw();
        editor.canvas->render(&img);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EditorRedrawAndRender48Steps);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication is constructed, which picks the platform plugin; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
