// The schedule assistant's heavy steps: phrase detection and FLAC encoding of a 25 s phrase, and
// how long the UI thread stalls at most while the AI service takes its time to answer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <httplib.h>
#include <thread>

#include "app/main_window.h"
#include "bench_env.h"
#include "assistant/dictation.h"
#include "ui/assistant/ai_review_window.h"
#include "ui/theme/cyber_ui.h"

namespace {

// Measures the voice path on synthetic audio and the UI thread's responsiveness against a slow
// local server. The audio benchmarks play a sample buffer through an in-memory source into the
// phrase detector, and the FLAC one encodes what the detector returned. The stall benchmark runs a
// real main window in an event loop while a second thread serves the delayed reply. Its timer and
// the window share the UI thread, so whatever blocks that thread also delays the ticks.
constexpr int kRate = 44100;

// 3 s of quiet, 25 s of a modulated tone (speech-like loudness), 4 s of quiet.
std::vector<std::int16_t> phrase_audio() {
    std::vector<std::int16_t> a(static_cast<std::size_t>(32 * kRate), 0);
    for (std::size_t i = 3 * kRate; i < 28 * kRate; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The loudness factor swings between 0.2 and 1.0 three times a second, so the amplitude
        // moves between 1200 and 6000 and stays well inside the 16-bit range.
        a[i] = static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * 220 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)));
    }
    return a;
}

class MemorySource : public rc::SampleSource {
public:
    explicit MemorySource(const std::vector<std::int16_t>& a) : a_(a) {}
    int sample_rate() const override { return kRate; }
    void read(std::vector<std::int16_t>& block, std::size_t frames) override {
        block.assign(frames, 0);
        // Past the end of the audio the block keeps its zeros, so the reader gets a full block of
        // silence, never a short one.
        for (std::size_t i = 0; i < frames && pos_ + i < a_.size(); ++i) block[i] = a_[pos_ + i];
        pos_ += frames;
    }

private:
    // Held by reference: the audio has to outlive the source.
    const std::vector<std::int16_t>& a_;
    std::size_t pos_ = 0;
};

void BM_PhraseDetection25s(benchmark::State& state) {
    const auto audio = phrase_audio();
    for (auto _ : state) {
        // A source only moves forward, so each iteration needs a new one to hear the phrase from
        // the start.
        MemorySource source(audio);
        auto phrase = rc::listen_for_phrase(source);
        benchmark::DoNotOptimize(phrase);
    }
}
BENCHMARK(BM_PhraseDetection25s)->Unit(benchmark::kMillisecond);

void BM_FlacEncode25s(benchmark::State& state) {
    const auto audio = phrase_audio();
    MemorySource source(audio);
    // Detection runs once, ahead of the timed loop, so only the encoding is measured.
    const auto phrase = rc::listen_for_phrase(source);
    std::size_t bytes = 0;
    for (auto _ : state) bytes = rc::encode_flac(phrase->samples, kRate).size();
    state.counters["seconds"] = static_cast<double>(phrase->samples.size()) / kRate;
    state.counters["flac_kib"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_FlacEncode25s)->Unit(benchmark::kMillisecond);

// The AI service answers after 3 s; a 5 ms timer on the UI thread notes its longest gap until the
// review window is shown.
void BM_UiStallWhileAiDelays(benchmark::State& state) {
    rc::bench::Env env;

    httplib::Server server;
    server.Post(".*", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        res.status = 500;
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    // The port is known once the bind returns, and both variables are set before the window is
    // built.
    qputenv("REEFCANVAS_AI_ENDPOINT", QByteArray("http://127.0.0.1:") + QByteArray::number(port) + "/generate");
    qputenv("REEFCANVAS_AI_KEY", "bench");

    rc::VuvoDIVApp window;
    window.show();
    double worst_ms = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer gap;
        // Started before the popup call, so time spent inside that call counts too: no tick can
        // fire until control reaches the event loop. A 200 ms block would show up as a gap of at
        // least 200 ms, an idle thread as about 5 ms.
        gap.start();
        double worst = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worst = std::max(worst, static_cast<double>(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        });
        tick.start(5);
        window.open_ai_review_popup(QStringLiteral("Morgens 8:00 50%, Mittag 100%"), [&] { loop.quit(); });
        loop.exec();
        tick.stop();
        worst_ms = std::max(worst_ms, worst);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<rc::AiReviewWindow*>(w)) delete w;
    }
    state.counters["ui_longest_stall_ms"] = worst_ms;
    // The listener thread returns from listen_after_bind only after the stop; joining first would
    // wait forever.
    server.stop();
    listener.join();
}
BENCHMARK(BM_UiStallWhileAiDelays)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rc::install_emoji_fonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
