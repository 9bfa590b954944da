// The schedule's hot paths: the channel values at a minute (every simulation tick and mouse
// movement) and a full profile document written and read back.
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "model/documents.h"

namespace {

// Times the schedule model from a single lookup up to a file round trip, on one synthetic mode
// filled to the step limit. The write benchmark builds the document and its text in every
// iteration, the read benchmark parses a text prepared once, and the round trip does both through
// a file in a temporary folder.
rc::Mode full_mode() {
    rc::Mode m("Bench Reef");
    for (int i = 0; i < rc::MAX_STEPS; ++i) {
        const long long v = (i * 37) % 101;
        // Stored out of time order, as an edited mode often is.
        const int minute = ((i * 17) % rc::MAX_STEPS) * 30;
        m.steps.push_back(std::make_shared<rc::Step>(minute, std::initializer_list<long long>{v, 100 - v, v / 2, 50, v}, i % 3 != 0));
    }
    return m;
}

void BM_BrightnessAt48Steps(benchmark::State& state) {
    const rc::Mode m = full_mode();
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.get_brightness_at(t));
        // The odd stride makes each simulated day hit other minutes: after 198 additions t is
        // 1445.4, which wraps to 5.4 and not to 0.
        t += 7.3;
        if (t >= 1440) t -= 1440;
    }
}
BENCHMARK(BM_BrightnessAt48Steps);

void BM_WriteProfileText48Steps(benchmark::State& state) {
    const rc::Mode m = full_mode();
    rc::ExportSwitches sw;
    sw.modules = std::map<std::string, bool>{{"moon_cycle", true}};
    for (auto _ : state) benchmark::DoNotOptimize(rc::document_text(rc::build_profile_document(m, m.name, sw)));
}
BENCHMARK(BM_WriteProfileText48Steps);

void BM_ReadProfileText48Steps(benchmark::State& state) {
    const rc::Mode m = full_mode();
    const std::string text = rc::document_text(rc::build_profile_document(m, m.name, {}));
    for (auto _ : state) {
        // Parsed anew in each iteration, so the time covers the JSON parsing as well as the
        // timeline reading.
        rc::Json doc = rc::Json::parse(text);
        benchmark::DoNotOptimize(rc::read_timeline(doc["timeline"]));
    }
}
BENCHMARK(BM_ReadProfileText48Steps);

void BM_ProfileFileRoundTrip48Steps(benchmark::State& state) {
    const rc::Mode m = full_mode();
    QTemporaryDir dir;
    const QString path = dir.filePath("Bench Reef.json");
    for (auto _ : state) {
        // Each iteration writes to the same path, so all but the first find the file already
        // there. A failed write ends the loop before anything is read back.
        if (!rc::write_document(path, rc::build_profile_document(m, m.name, {}))) {
            state.SkipWithError("write failed");
            break;
        }
        rc::Json doc = rc::read_document(path);
        benchmark::DoNotOptimize(rc::read_timeline(doc["timeline"]));
    }
}
BENCHMARK(BM_ProfileFileRoundTrip48Steps);

}  // namespace

BENCHMARK_MAIN();
