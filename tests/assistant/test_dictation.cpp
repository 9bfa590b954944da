// Dictation: phrase detection, FLAC encoding and the speech service request, fed through the
// sample-source seam with a German phrase spoken by espeak-ng; then on the real main window: the
// transcript in the prompt box, the status ring, a closed dialog, a second Listen and a system
// without microphone (the real PortAudio).
#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <future>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "app/main_window.h"
#include "assistant/dictation.h"
#include "common/loadable_library.h"
#include "fakes/app_fixture.h"
#include "sim/assistant_services.h"
#include "fakes/trickle_server.h"
#include "fakes/scoped.h"
#include "ui/assistant/ai_prompt_dialog.h"
#include "ui/theme/status_ring.h"
#include "fakes/window_parts.h"

using namespace rc;
using rc::test::FakeSpeechService;

namespace {

// The scripted source reports this rate, so the WAV samples are played as they are and the
// expected "rate=22050" follows from it.
constexpr int kRate = 22050;  // espeak-ng's output rate
const std::string kKey = "speech-key";

// The length is truncated to whole samples: 3.0 s gives 66150 zeros.
std::vector<std::int16_t> silence(double seconds) {
    return std::vector<std::int16_t>(static_cast<std::size_t>(seconds * kRate), 0);
}

// The left operand is taken by value, so a chain such as silence + phrase + silence grows one
// buffer instead of copying at each step. Argument lookup for std::vector searches only namespace
// std, so the callers find this operator through its place in this file's unnamed namespace.
std::vector<std::int16_t> operator+(std::vector<std::int16_t> a, const std::vector<std::int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Audio played into dictation in place of a microphone; zeros after its end.
struct Script {
    // Filled by play() before any source exists and only read afterwards, so it needs no lock.
    std::vector<std::int16_t> audio;
    // Counts the frames asked for, including the zeros handed out after the end, so it can exceed
    // audio.size(). Atomic so that a test may look at it while another thread reads.
    std::atomic<std::size_t> consumed{0};
    // Number of sources built on this script; tests use it to show that a run never opened the
    // microphone or that a second run did not start.
    std::atomic<int> opened{0};
};

// The read position lives in the shared Script, not here, so a second source from the same factory
// would go on where the first stopped.
class ScriptedSource : public SampleSource {
public:
    explicit ScriptedSource(std::shared_ptr<Script> s) : s_(std::move(s)) { ++s_->opened; }
    int sample_rate() const override { return kRate; }
    // Returns at once instead of waiting for real time to pass, which lets many seconds of audio
    // run through quickly. With 100 samples of audio, a position of 90 and 20 frames wanted, it
    // copies 10, leaves 10 zeros and moves the position to 110; from then on the loop copies
    // nothing.
    void read(std::vector<std::int16_t>& block, std::size_t frames) override {
        block.assign(frames, 0);
        const std::size_t pos = s_->consumed;
        for (std::size_t i = 0; i < frames && pos + i < s_->audio.size(); ++i) block[i] = s_->audio[pos + i];
        s_->consumed += frames;
    }

private:
    std::shared_ptr<Script> s_;
};

// Installs the audio as the microphone for runs that start from now on and returns the script for
// later checks. The factory holds a share of it, so it lives until the next play() or cleanup()
// replaces the factory, even if the caller drops its own.
std::shared_ptr<Script> play(std::vector<std::int16_t> audio) {
    auto s = std::make_shared<Script>();
    s->audio = std::move(audio);
    set_sample_source_factory([s] { return std::make_unique<ScriptedSource>(s); });
    return s;
}

// What one run reported through its hooks.
struct Run {
    // A trailing "*" marks a status reported as busy.
    QStringList statuses;
    // Each entry is "level:message".
    QStringList logs;
    // Empty when the hook was never called, which is different from a call with empty text.
    std::optional<std::string> transcript;
};

// Runs the dictation body directly on the calling thread, so the result is complete on return. The
// hooks refer to the local run and must not be called after that.
Run record(const SpeechServiceConfig& config) {
    Run run;
    DictationHooks hooks;
    hooks.status = [&](const QString& t, bool busy) { run.statuses << t + (busy ? "*" : ""); };
    hooks.transcript = [&](const std::string& t) { run.transcript = t; };
    hooks.log = [&](const QString& m, const QString& level) { run.logs << level + ":" + m; };
    _record_thread(config, hooks);
    return run;
}

// Takes a double so that sample counts of different integer types fit and the division keeps its
// fraction: 33075 samples are 1.5 s.
double seconds(double samples) { return samples / kRate; }

// The main window with the speech service stand-in configured and the status ring's changes noted
// ("LOADING*" while busy).
struct DictationWindow {
    // Members are destroyed in reverse order, so this entry and the speech service both outlive
    // the app fixture that uses them.
    rc::test::ScopedEnv env{"REEFCANVAS_SPEECH_ENDPOINT", "REEFCANVAS_SPEECH_KEY"};
    FakeSpeechService speech{kKey};
    rc::test::AppFixture fx;
    VuvoDIVApp* app = nullptr;
    QStringList ring;
    DictationWindow() {
        qputenv("REEFCANVAS_SPEECH_ENDPOINT", QByteArray::fromStdString(speech.endpoint()));
        qputenv("REEFCANVAS_SPEECH_KEY", QByteArray::fromStdString(kKey));
        app = &fx.start();
        // Connected only after the start, so ring holds no status from the start itself and the
        // tests can compare the whole list.
        QObject::connect(rc::test::cyber_ring(*app), &CyberGlowIndicator::status_updated,
                         [this](const QString& t, bool busy) { ring << t + (busy ? "*" : ""); });
    }
};

}  // namespace

// QtTest calls initTestCase once, then each test slot, once per row where a _data slot exists, and
// cleanup after every one of them. The spoken phrase is made once and shared; each test builds its
// own service and script.
class TestDictation : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    std::vector<std::int16_t> phrase_;  // the spoken phrase, trimmed to its audible part

    // Sets only the endpoint and the key; the rest stays at its defaults, so the tests that use it
    // also cover those.
    SpeechServiceConfig config_for(const FakeSpeechService& speech) {
        SpeechServiceConfig c;
        c.endpoint = speech.endpoint();
        c.key = kKey;
        return c;
    }

private slots:
    // If a check fails here, QtTest runs none of the tests, since they need the phrase.
    void initTestCase() {
        const QString wav = tmp_.filePath("phrase.wav");
        QProcess espeak;
        espeak.start("espeak-ng", {"-v", "de", "-w", wav, "Morgens acht Uhr fünfzig Prozent, Mittag hundert Prozent"});
        // waitForFinished is also false when the program could not be started, so a missing
        // espeak-ng ends here with the hint in the message.
        QVERIFY2(espeak.waitForFinished(60000) && espeak.exitCode() == 0, "espeak-ng (scripts/setup installs it)");
        QFile f(wav);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The samples begin 8 bytes after the "data" tag, behind the 4-byte tag and a 4-byte size.
        // The count comes from the file's length rather than that size: with the tag at 36 and a
        // file of 1044 bytes, 1000 bytes remain, which are 500 samples.
        const int data = bytes.indexOf("data");
        QVERIFY(data > 0);
        const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.constData() + data + 8);
        const std::size_t count = static_cast<std::size_t>(bytes.size() - data - 8) / 2;
        // Cuts the range [first, last) down to the outermost samples of level 300 or more. The
        // timing checks add the phrase's length to the silence around it, so a quiet lead or tail
        // would shift their sums. The second loop stops at first, so an entirely quiet file gives
        // an empty phrase.
        std::size_t first = 0, last = count;
        while (first < count && std::abs(samples[first]) < 300) ++first;
        while (last > first && std::abs(samples[last - 1]) < 300) --last;
        phrase_.assign(samples + first, samples + last);
        // An empty or very short phrase is caught here rather than as a puzzling timing error in a
        // later test.
        QVERIFY(seconds(phrase_.size()) > 2.0);
    }

    // Dropping the factory also releases the script it holds, and a test that does not call play()
    // gets the real microphone path.
    void cleanup() { set_sample_source_factory({}); }

    void phrase_ends_after_the_pause() {
        FakeSpeechService speech(kKey);
        speech.reply_transcript("Morgens acht Uhr fünfzig Prozent");
        // The 10 s behind the phrase are much longer than the pause that ends it, so the amount
        // read shows where the run itself decided to stop.
        auto script = play(silence(3.0) + phrase_ + silence(10.0));
        const Run run = record(config_for(speech));
        QCOMPARE(run.statuses, QStringList({"LOADING*", "READY"}));
        // The "-" stands for a missing transcript, so a failure message tells it from an empty
        // one.
        QCOMPARE(run.transcript.value_or("-"), std::string("Morgens acht Uhr fünfzig Prozent"));
        const auto seen = speech.requests();
        QCOMPARE(seen.size(), size_t(1));
        QVERIFY(seen[0].flac);
        QCOMPARE(seen[0].sample_rate, unsigned(kRate));
        QCOMPARE(seen[0].lang, std::string("de-DE"));
        QCOMPARE(seen[0].content_type, std::string("audio/x-flac; rate=22050"));
        // Read until 2.5 s of quiet audio followed the speech; 1.5 s kept at both ends.
        const double speech_s = seconds(phrase_.size());
        // For a phrase of 4 s this expects 9.5 s read and, below, 7 s sent: half of the 3 s
        // lead-in is left out and so is the last second of the closing pause. The tolerance leaves
        // room for reading in blocks and for where detection sets in.
        QVERIFY2(std::abs(seconds(script->consumed) - (3.0 + speech_s + 2.5)) < 0.15,
                 qPrintable(QString::number(seconds(script->consumed))));
        QVERIFY2(std::abs(seconds(seen[0].samples) - (1.5 + speech_s + 1.5)) < 0.15,
                 qPrintable(QString::number(seconds(seen[0].samples))));
    }

    void long_phrase_is_cut_at_25_seconds() {
        FakeSpeechService speech(kKey);
        speech.reply_transcript("lang");
        // Repeats the phrase until at least 30 s are filled. The 0.3 s gaps are far shorter than
        // the 2.5 s that end a phrase, so only the length limit can stop this run.
        std::vector<std::int16_t> talk;
        while (seconds(talk.size()) < 30.0) talk = talk + phrase_ + silence(0.3);
        auto script = play(silence(3.0) + talk + silence(5.0));
        const Run run = record(config_for(speech));
        QCOMPARE(run.transcript.value_or("-"), std::string("lang"));
        QCOMPARE(speech.requests().size(), size_t(1));
        // Exactly the kept 1.5 s before the speech and its first 25 s.
        QCOMPARE(speech.requests()[0].samples, static_cast<unsigned long long>(1.5 * kRate + 25 * kRate));
        // Reading stops with the cut at 28 s, without waiting for a pause.
        QVERIFY(std::abs(seconds(script->consumed) - (3.0 + 25.0)) < 0.1);
    }

    void runs_without_transcript_data() {
        QTest::addColumn<QString>("answer");  // transcript / nothing / 500 / silence / wrong key / no key
        // Requests the service saw; a refused key still counts as one.
        QTest::addColumn<int>("requests");
        // Sources opened; without a key the run ends before it touches the microphone.
        QTest::addColumn<int>("opened");
        QTest::newRow("service understood nothing") << "nothing" << 1 << 1;
        QTest::newRow("service error") << "500" << 1 << 1;
        QTest::newRow("key refused") << "wrong key" << 1 << 1;
        QTest::newRow("7 s of silence") << "silence" << 0 << 1;
        QTest::newRow("no key configured") << "no key" << 0 << 0;
    }
    // However a run fails, the status must return to READY and the transcript hook must stay
    // uncalled, or the prompt box would be overwritten with nothing.
    void runs_without_transcript() {
        QFETCH(QString, answer);
        QFETCH(int, requests);
        QFETCH(int, opened);
        FakeSpeechService speech(kKey);
        SpeechServiceConfig config = config_for(speech);
        if (answer == "nothing") speech.reply_nothing();
        if (answer == "500") speech.reply_error(500);
        if (answer == "wrong key") config.key = "other";
        if (answer == "no key") config.key.clear();
        auto script = play(answer == "silence" ? silence(12.0) : silence(3.0) + phrase_ + silence(5.0));
        const Run run = record(config);
        QCOMPARE(run.statuses, QStringList({"LOADING*", "READY"}));
        QVERIFY(!run.transcript);
        QCOMPARE(static_cast<int>(speech.requests().size()), requests);
        QCOMPARE(script->opened.load(), opened);
        // Only the missing key is worth a log line; silence and service failures end without one.
        QCOMPARE(run.logs.size(), answer == "no key" ? 1 : 0);
        // The script offers 12 s, but the run gives up after 7.8 s: the first 0.8 s do not count
        // towards the 7 s of waiting for speech.
        if (answer == "silence") QVERIFY(std::abs(seconds(script->consumed) - (0.8 + 7.0)) < 0.1);
        for (const QString& line : run.logs) QVERIFY(!line.contains(QString::fromStdString(kKey)));
    }

    // A service that keeps sending a byte now and then must not hold the request past its time-out.
    void trickling_service_is_cut_at_the_deadline() {
        FakeSpeechService speech(kKey);
        speech.trickle(true);
        SpeechServiceConfig config = config_for(speech);
        // A short limit keeps the test quick; the 30 s wait below only turns a hang into a failed
        // check.
        config.timeout_s = 1.0;
        const std::string flac = encode_flac(phrase_, kRate);
        // The audio and the configuration are copied into the task, so it depends on no local of
        // this test.
        auto result = std::async(std::launch::async, [flac, config] { return transcribe(flac, kRate, config); });
        QVERIFY(result.wait_for(std::chrono::seconds(30)) == std::future_status::ready);
        QVERIFY(!result.get());
        // A request that ran out of time is not sent again.
        QCOMPARE(speech.requests().size(), size_t(1));
    }

    // A service that sends its head a byte at a time: the request ends at its time-out (10 s
    // unless configured), the head included.
    void slow_head_is_cut_at_the_deadline() {
        QCOMPARE(SpeechServiceConfig{}.timeout_s, 10.0);
        // Declared before the server so that the server is destroyed first when a check fails: the
        // destructor of a std::async future waits for its task, which may still be talking to the
        // server.
        std::future<std::optional<std::string>> result;
        rc::test::TrickleServer s;
        // The 200 bytes of padding keep the head from being complete within the 1 s limit. The
        // body is a valid answer, so a request that waited for it would return "hallo" and fail
        // the test.
        s.route("/speech", {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Pad: " + std::string(200, 'p') +
                                "\r\n\r\n",
                            100, R"({"result": [{"alternative": [{"transcript": "hallo"}]}]})"});
        SpeechServiceConfig config;
        config.endpoint = s.url("/speech");
        config.key = kKey;
        config.timeout_s = 1.0;
        const std::string flac = encode_flac(phrase_, kRate);
        // Taken before the task starts, so the measured time covers the whole call.
        const auto t0 = std::chrono::steady_clock::now();
        result = std::async(std::launch::async, [flac, config] { return transcribe(flac, kRate, config); });
        QVERIFY(result.wait_for(std::chrono::seconds(30)) == std::future_status::ready);
        QVERIFY(!result.get());
        // Leaves 1.5 s beyond the limit for a slow machine, still far less than the padded head
        // needs.
        QVERIFY(std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(2500));
        QCOMPARE(s.requests(), 1);
    }

    void encoder_round_trip_header() {
        // The stream starts with the FLAC marker and STREAMINFO holds rate and sample count.
        const std::string flac = encode_flac(phrase_, kRate);
        QCOMPARE(flac.substr(0, 4), std::string("fLaC"));
        // Raw audio takes two bytes per sample, so the encoded phrase has to be smaller than that.
        QVERIFY(flac.size() < phrase_.size() * 2);
        // No samples at all is valid input and still gives a stream, not an error.
        QVERIFY(!encode_flac({}, kRate).empty());
    }

    // The audio libraries come with dictation's first use. When they cannot be loaded, the
    // microphone and the encoder fail as they do when their own component fails.
    void missing_audio_library_fails_like_its_component_data() {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<QString>("error");
        QTest::newRow("microphone") << true << "audio layer unavailable";
        QTest::newRow("encoder") << false << "FLAC encoder set-up failed";
    }
    void missing_audio_library_fails_like_its_component() {
        QFETCH(bool, microphone);
        QFETCH(QString, error);
        // Redirects the load to a name that does not exist, which stands for a system without the
        // library.
        rc::set_loadable_library_replacement("libreefcanvas_audio.so", "libreefcanvas_audio_missing.so");
        // Stays empty when nothing is thrown, so the comparison with the expected message fails
        // then too.
        QString thrown;
        try {
            if (microphone) open_default_microphone();
            else encode_flac(phrase_, kRate);
        } catch (const DictationError& e) {
            thrown = QString::fromUtf8(e.what());
        }
        // Put back before the checks, because a failing QCOMPARE leaves the function at once and
        // later tests would still miss the library.
        rc::set_loadable_library_replacement("libreefcanvas_audio.so", "");
        QCOMPARE(thrown, error);
        // Encoding works again in the same process, so a failed load must not be remembered as
        // final.
        QCOMPARE(encode_flac(phrase_, kRate).substr(0, 4), std::string("fLaC"));
    }

    void transcript_reaches_the_newest_dialog() {
        DictationWindow w;
        FakeSpeechService& speech = w.speech;
        VuvoDIVApp& app = *w.app;
        QStringList& ring = w.ring;
        speech.reply_transcript("Morgens acht Uhr");

        // Typed text is replaced by the transcript.
        auto script = play(silence(3.0) + phrase_ + silence(5.0));
        app.open_ai_prompt_dialog();
        // Closing the dialog deletes the box; the QPointer then turns null, which the test waits
        // for further down.
        QPointer<QPlainTextEdit> box = app.prompt_box();
        QVERIFY(box);
        box->setPlainText("getippter Text");
        auto* dialog = qobject_cast<AiPromptDialog*>(box->window());
        QTest::mouseClick(dialog->btn_listen, Qt::LeftButton);
        // The QTRY macros keep the event loop turning while they wait, so results handed over to
        // the GUI thread can arrive.
        QTRY_COMPARE_WITH_TIMEOUT(ring, QStringList({"LOADING*", "READY"}), 30000);
        QCOMPARE(box->toPlainText(), QStringLiteral("Morgens acht Uhr"));

        // A second Listen while one runs is ignored; the dialog closed meanwhile drops the text.
        ring.clear();
        // The service holds its answer back, which keeps the run at a known point until
        // hold(false); the second click and the close therefore surely fall inside it.
        speech.hold(true);
        script = play(silence(3.0) + phrase_ + silence(5.0));
        QTest::mouseClick(dialog->btn_listen, Qt::LeftButton);
        // One waiting request shows that recording is over and the run now depends on the service
        // alone.
        QTRY_COMPARE_WITH_TIMEOUT(speech.waiting(), 1, 30000);
        QTest::mouseClick(dialog->btn_listen, Qt::LeftButton);
        dialog->close();
        QTRY_VERIFY(!box);
        speech.hold(false);
        QTRY_COMPARE_WITH_TIMEOUT(ring, QStringList({"LOADING*", "READY"}), 30000);
        // One opened source proves that the second click started no run of its own.
        QCOMPARE(script->opened.load(), 1);
        QVERIFY(!app.prompt_box());

        // A dialog opened while the run goes on receives the transcript.
        ring.clear();
        speech.hold(true);
        script = play(silence(3.0) + phrase_ + silence(5.0));
        app.open_ai_prompt_dialog();
        // Fetched anew, since the dialog of the previous step is gone and its pointer no longer
        // valid.
        dialog = qobject_cast<AiPromptDialog*>(app.prompt_box()->window());
        QTest::mouseClick(dialog->btn_listen, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(speech.waiting(), 1, 30000);
        dialog->close();
        app.open_ai_prompt_dialog();
        QPointer<QPlainTextEdit> newer = app.prompt_box();
        QVERIFY(newer && newer != box);
        speech.hold(false);
        QTRY_COMPARE_WITH_TIMEOUT(ring, QStringList({"LOADING*", "READY"}), 30000);
        // The text goes to the dialog open when the answer arrives, not to the one whose button
        // started the run.
        QCOMPARE(newer->toPlainText(), QStringLiteral("Morgens acht Uhr"));
        newer->window()->close();
    }

    void no_microphone_keeps_the_box_and_the_console_quiet() {
        DictationWindow w;
        FakeSpeechService& speech = w.speech;
        VuvoDIVApp& app = *w.app;
        QStringList& ring = w.ring;
        app.open_ai_prompt_dialog();
        QPointer<QPlainTextEdit> box = app.prompt_box();
        // Typed text that has to survive, since a run without audio brings no transcript to
        // replace it.
        box->setPlainText("8:00 50%");

        // Descriptor 2 goes to a file for the run; the audio layer's complaints must not reach it.
        const QString err_path = QDir(w.fx.home()).filePath("stderr.txt");
        // Empties the buffer first, so that earlier output does not land in the file.
        std::fflush(stderr);
        const int saved = ::dup(2);
        const int file = ::open(err_path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        ::close(file);
        app.start_microphone_dictation();
        // The outcome is kept and checked only after descriptor 2 is restored; a QVERIFY here
        // could return with stderr still going to the file.
        const bool ended = QTest::qWaitFor([&] { return ring.size() >= 2; }, 60000);
        // A marker of the test's own: finding exactly this line proves both that the redirection
        // worked and that nothing else was written. An empty file would prove neither.
        std::fputs("after the run\n", stderr);
        // Must come before the descriptor is switched back, or the marker could end up on the real
        // stderr.
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        QVERIFY(ended);

        QCOMPARE(ring, QStringList({"LOADING*", "READY"}));
        QCOMPARE(box->toPlainText(), QStringLiteral("8:00 50%"));
        QVERIFY(speech.requests().empty());
        QFile err(err_path);
        QVERIFY(err.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(err.readAll()), QStringLiteral("after the run\n"));
        box->window()->close();
    }
};

// The tests open real widgets, so they need the QApplication this macro creates. The class is
// defined in a .cpp file, which is why its moc output is included below.
QTEST_MAIN(TestDictation)
#include "test_dictation.moc"
