// Lists of outside size on the real main window: a schedule plan of tens of thousands of points,
// a catalogue entry of thousands of firmwares, a dictated transcript of one unbroken word and a
// folder of thousands of profiles. Each is shown as far as a user can use it, with a line saying
// what was left out, and none holds the UI thread: a timer ticking every 10 ms on it measures the
// longest stretch it went without turning its event loop while the list was built.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <thread>

#include "analysis/firmware_manager.h"
#include "app/main_window.h"
#include "assistant/dictation.h"
#include "fakes/app_fixture.h"
#include "fakes/dialogs.h"
#include "fakes/scoped.h"
#include "fakes/ui_gap.h"
#include "fakes/window_parts.h"
#include "sim/assistant_services.h"
#include "ui/analysis/firmware_windows.h"
#include "ui/assistant/ai_prompt_dialog.h"
#include "ui/assistant/ai_review_window.h"
#include "ui/sidebars/load_browser.h"
#include "ui/theme/status_ring.h"

using namespace rc;
using rc::test::AppFixture;
using rc::test::UiGapMeter;

namespace {

// Longest the UI thread may work without turning its event loop (its own processor time, so
// that a machine busy with other work does not count), and the longest wall-clock gap allowed
// on top (a wait on I/O, which costs no processor time, still shows there).
constexpr qint64 kLongestGapMs = 250;
constexpr qint64 kLongestWallGapMs = 2000;

// Checks the longest gap so far and tells it (the figure is worth seeing when it passes too).
#define VERIFY_GAP(gap)                                                                         \
    do {                                                                                        \
        const qint64 busy = (gap).longest_busy_ms();                                            \
        const qint64 wall = (gap).longest_ms();                                                 \
        qInfo("longest gap of the UI thread: %lld ms of its own time, %lld ms on the clock",    \
              static_cast<long long>(busy), static_cast<long long>(wall));                      \
        QVERIFY2(busy < kLongestGapMs, qPrintable(QString::number(busy)));                      \
        QVERIFY2(wall < kLongestWallGapMs, qPrintable(QString::number(wall)));                  \
    } while (false)

// The window once its start-up work (autoload, tooltips, the address sweep) is done.
VuvoDIVApp& settled(AppFixture& fx) {
    VuvoDIVApp& app = fx.start();
    QTest::qWaitFor([&] { return fx.log_text().contains(QString::fromUtf8("✓ Autoload: '")); }, 20000);
    QTest::qWaitFor([&] { return fx.log_text().contains("UI & Tooltips synchronized"); }, 20000);
    QTest::qWaitFor([&] { return !app.discover_running(); }, 30000);
    return app;
}

template <typename T>
T* shown_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// The label under `parent` whose text begins with "… " (the line saying what was left out), or
// null.
QLabel* left_out_line(const QObject* parent) {
    QLabel* found = nullptr;
    for (QLabel* l : parent->findChildren<QLabel*>())
        if (l->text().startsWith(QString::fromUtf8("… "))) {
            if (found) return nullptr;  // one line, not several
            found = l;
        }
    return found;
}

// Plays `audio`, then silence, into dictation in place of a microphone.
class ToneSource : public SampleSource {
public:
    explicit ToneSource(std::shared_ptr<const std::vector<std::int16_t>> audio) : audio_(std::move(audio)) {}
    int sample_rate() const override { return 16000; }
    void read(std::vector<std::int16_t>& block, std::size_t frames) override {
        block.assign(frames, 0);
        for (std::size_t i = 0; i < frames && pos_ + i < audio_->size(); ++i) block[i] = (*audio_)[pos_ + i];
        pos_ += frames;
    }

private:
    std::shared_ptr<const std::vector<std::int16_t>> audio_;
    std::size_t pos_ = 0;
};

// One second of silence, one of a loud tone (speech to the phrase detection), four of silence.
std::shared_ptr<const std::vector<std::int16_t>> spoken_phrase() {
    auto audio = std::make_shared<std::vector<std::int16_t>>(16000 * 6, 0);
    for (int i = 16000; i < 32000; ++i) (*audio)[i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.17));
    return audio;
}

// Opens the firmware selector from a thread, as a provisioning run does from its job.
struct SelectorCall {
    FirmwareManager& manager;
    std::atomic<bool> returned{false};
    Json chosen;
    std::thread thread;
    SelectorCall(FirmwareManager& m, Json entry) : manager(m) {
        thread = std::thread([this, entry = std::move(entry)] {
            chosen = manager.open_firmware_selector(entry);
            returned = true;
        });
    }
    ~SelectorCall() {
        if (!returned) manager.stop.request_stop();
        thread.join();
    }
};

}  // namespace

class TestLongLists : public QObject {
    Q_OBJECT
private slots:
    // A slot holds at most 48 steps: the review shows, and the import takes, the first 48 points
    // of a longer plan, and a line under the rows says how many more there were. A reply of 1 MiB
    // holds about 70,000 points.
    void review_of_a_long_plan_data() {
        QTest::addColumn<int>("points");
        QTest::newRow("3 points") << 3;
        QTest::newRow("48 points, a full slot") << 48;
        QTest::newRow("4,000 points") << 4000;
        QTest::newRow("65,000 points") << 65000;
    }
    void review_of_a_long_plan() {
        QFETCH(int, points);
        rc::test::ScopedEnv env{"REEFCANVAS_AI_ENDPOINT", "REEFCANVAS_AI_KEY"};
        rc::test::FakeAiService ai;
        std::string plan = "[";
        std::vector<int> minutes;
        for (int i = 0; i < points; ++i) {
            const int minute = (i * 37) % 1440;
            minutes.push_back(minute);
            plan += (i ? "," : "") + std::string("{\"min\":") + std::to_string(minute) + "}";
        }
        plan += "]";
        const std::string reply = rc::test::FakeAiService::candidate(plan);
        QVERIFY2(reply.size() < 1024 * 1024, "the plan fits the reply cap");
        ai.reply(200, reply);
        qputenv("REEFCANVAS_AI_ENDPOINT", QByteArray::fromStdString(ai.endpoint()));
        qputenv("REEFCANVAS_AI_KEY", "test-key");
        AppFixture fx;
        VuvoDIVApp& app = settled(fx);
        const std::size_t modes_before = app.open_project()->modes.size();

        QTest::mouseClick(rc::test::right_sidebar(app)->btn_open_ai, Qt::LeftButton);
        AiPromptDialog* dialog = shown_window<AiPromptDialog>();
        QVERIFY(dialog);
        dialog->prompt_box->setPlainText(QStringLiteral("Riff"));
        UiGapMeter gap;
        QTest::mouseClick(dialog->btn_send, Qt::LeftButton);
        AiReviewWindow* w = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((w = shown_window<AiReviewWindow>()) != nullptr, 30000);
        QTest::qWait(50);  // the window's first paint
        VERIFY_GAP(gap);

        const int shown = std::min(points, 48);
        std::stable_sort(minutes.begin(), minutes.end());
        QCOMPARE(static_cast<int>(w->time_labels.size()), shown);
        for (int i = 0; i < shown; ++i)
            QCOMPARE(w->time_labels[i]->text(),
                     QString::fromUtf8("⏱ %1:%2").arg(minutes[i] / 60, 2, 10, QChar('0')).arg(minutes[i] % 60, 2, 10, QChar('0')));
        QLabel* line = left_out_line(w);
        if (points > 48) {
            QVERIFY(line);
            QCOMPARE(line->text(), QString::fromUtf8("… %1 more points left out: a slot holds at most 48 steps").arg(points - 48));
        } else {
            QVERIFY(!line);
        }

        auto seen = rc::test::answer_next_box("OK");
        QTest::mouseClick(w->btn_commit, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(seen->answered, 20000);
        QCOMPARE(seen->message, QStringLiteral("AI lighting plan successfully generated and saved to JSON storage!"));
        QCOMPARE(app.open_project()->modes.size(), modes_before + 1);
        const ModePtr mode = app.open_project()->modes.back();
        QCOMPARE(static_cast<int>(mode->steps.size()), shown);
        QCOMPARE(mode->steps.back()->time_min, minutes[shown - 1]);
        QFile file(QDir(app_paths().presets_dir).filePath("KI_Riff.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Json doc = Json::parse(file.readAll().toStdString());
        QCOMPARE(static_cast<int>(doc["modes"][0]["steps"].size()), shown);
        VERIFY_GAP(gap);
    }

    // The selector does not scroll: it shows the first firmwares, as many as fit above the confirm
    // button, which stays in the window, and a line says how many were left out. The log lists
    // the first 100 versions and says how many more there are.
    void firmware_selector_of_a_long_entry_data() {
        QTest::addColumn<int>("firmwares");
        QTest::newRow("3 firmwares") << 3;
        QTest::newRow("100 firmwares, all in the log") << 100;
        QTest::newRow("3,000 firmwares") << 3000;
        QTest::newRow("10,000 firmwares") << 10000;
    }
    void firmware_selector_of_a_long_entry() {
        QFETCH(int, firmwares);
        AppFixture fx;
        VuvoDIVApp& app = settled(fx);
        Json entry = {{"display_name", "Riff"}, {"recommended", "v1.0.0"}, {"firmwares", Json::array()}};
        for (int i = 0; i < firmwares; ++i)
            entry["firmwares"].push_back({{"version", "v1.0." + std::to_string(i)},
                                          {"file", "vuvodiv_" + std::to_string(i) + ".bin"},
                                          {"url", "https://127.0.254.1/fw/vuvodiv_" + std::to_string(i) + ".bin"},
                                          {"sha256", std::string(64, 'a')}});
        QPointer<VuvoDIVApp> window(&app);
        FirmwareManager manager(fx.base_dir(), [window](const QString& l) {
            if (window) window->log_message(l, QStringLiteral("info"));
        }, &app, &qt_firmware_windows());

        UiGapMeter gap;
        SelectorCall call(manager, entry);
        FirmwareSelectorWindow* w = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((w = app.findChild<FirmwareSelectorWindow*>()) && w->isVisible(), 30000);
        QTest::qWait(50);
        VERIFY_GAP(gap);
        // The log lines came before the window: the first 100 versions and how many more there are.
        const int listed = std::min(firmwares, 100);
        QVERIFY(fx.log_text().contains(QString::fromUtf8("📦 [FIRMWARE] Available versions: %1").arg(firmwares)));
        QVERIFY(fx.log_text().contains(QStringLiteral(" - v1.0.%1 vuvodiv_%1.bin").arg(listed - 1)));
        QVERIFY(!fx.log_text().contains(QStringLiteral(" - v1.0.%1 vuvodiv_%1.bin").arg(listed)));
        QCOMPARE(fx.log_text().contains(QString::fromUtf8(" … %1 more versions not listed").arg(firmwares - listed)), firmwares > listed);

        const int shown = static_cast<int>(w->radios.size());
        QVERIFY2(shown >= std::min(firmwares, 5), qPrintable(QString::number(shown)));
        QVERIFY(shown <= firmwares);
        for (int i = 0; i < shown; ++i) {
            QCOMPARE(w->radios[i]->text(), QStringLiteral("v1.0.%1  - vuvodiv_%1.bin").arg(i));
            QVERIFY(w->rect().contains(w->rows[i]->geometry().translated(w->rows[i]->parentWidget()->mapTo(w, QPoint()))));
        }
        QVERIFY(w->rect().contains(QRect(w->confirm_button->mapTo(w, QPoint()), w->confirm_button->size())));
        QLabel* line = left_out_line(w);
        if (shown < firmwares) {
            QVERIFY(line && line->isVisible());
            QCOMPARE(line->text(), QString::fromUtf8("… %1 more firmwares not shown").arg(firmwares - shown));
            QVERIFY(line->mapTo(w, QPoint(0, line->height())).y() <= w->confirm_button->mapTo(w, QPoint()).y());
        } else {
            QVERIFY(!line || !line->isVisible());
        }
        w->radios[shown - 1]->click();
        w->confirm_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(call.returned.load(), 10000);
        QCOMPARE(QString::fromStdString(call.chosen["file"].get<std::string>()), QStringLiteral("vuvodiv_%1.bin").arg(shown - 1));
    }

    // A phrase of 25 s holds a few hundred characters: a transcript of more is cut to its first
    // 10,000 before it reaches the prompt box, and a log line says how many were left out. One
    // unbroken word is the hardest for the box to lay out.
    void dictation_of_one_long_word_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("16 characters") << 16;
        QTest::newRow("10,000 characters") << 10000;
        QTest::newRow("100,000 characters") << 100000;
        QTest::newRow("400,000 characters") << 400000;
    }
    void dictation_of_one_long_word() {
        QFETCH(int, length);
        rc::test::ScopedEnv env{"REEFCANVAS_SPEECH_ENDPOINT", "REEFCANVAS_SPEECH_KEY"};
        rc::test::FakeSpeechService speech("speech-key");
        qputenv("REEFCANVAS_SPEECH_ENDPOINT", QByteArray::fromStdString(speech.endpoint()));
        qputenv("REEFCANVAS_SPEECH_KEY", "speech-key");
        std::string word;
        while (static_cast<int>(word.size()) < length) word += "Sonnenaufgang";
        word.resize(static_cast<std::size_t>(length));
        speech.reply_transcript(word);
        const auto audio = spoken_phrase();
        set_sample_source_factory([audio] { return std::make_unique<ToneSource>(audio); });
        struct Restore {
            ~Restore() { set_sample_source_factory({}); }
        } restore;
        AppFixture fx;
        VuvoDIVApp& app = settled(fx);
        app.open_ai_prompt_dialog();
        QPointer<QPlainTextEdit> box = app.prompt_box();
        QVERIFY(box);
        auto* dialog = qobject_cast<AiPromptDialog*>(box->window());

        bool ready = false;  // the status ring back at "READY": the run has ended
        QObject::connect(rc::test::cyber_ring(app), &CyberGlowIndicator::status_updated, &app,
                         [&ready](const QString&, bool busy) { ready = !busy; });

        UiGapMeter gap;
        QTest::mouseClick(dialog->btn_listen, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(ready, 30000);
        QTest::qWait(50);  // the box's paint
        VERIFY_GAP(gap);

        const int kept = std::min(length, 10000);
        QCOMPARE(box->toPlainText(), QString::fromStdString(word.substr(0, static_cast<std::size_t>(kept))));
        const QString line = QString::fromUtf8("✂️ [VOICE] Transkript gekürzt: %1 weitere Zeichen ausgelassen").arg(length - kept);
        QCOMPARE(fx.log_text().contains(line), length > kept);
        QCOMPARE(fx.log_text().contains(QString::fromUtf8("Transkript gekürzt")), length > kept);
        box->window()->close();
    }

    // The LOAD browser lists a folder of thousands of entries while the window keeps answering:
    // the buttons come in batches, folders first, at most 5,000 of them, and the list's last line
    // says how many entries were left out.
    void load_browser_of_a_full_folder_data() {
        QTest::addColumn<int>("folders");
        QTest::addColumn<int>("files");
        QTest::newRow("2 folders, 3 files") << 2 << 3;
        QTest::newRow("1,000 folders, 4,000 files: all listed") << 1000 << 4000;
        QTest::newRow("2,500 folders, 10,000 files") << 2500 << 10000;
    }
    void load_browser_of_a_full_folder() {
        QFETCH(int, folders);
        QFETCH(int, files);
        AppFixture fx;
        const QString folder = QDir(fx.home()).filePath("profiles");
        QDir dir;
        for (int i = 0; i < folders; ++i) QVERIFY(dir.mkpath(QDir(folder).filePath(QStringLiteral("set_%1").arg(i, 5, 10, QChar('0')))));
        const int total = folders + files;
        const int shown = std::min(total, 5000);
        const int last_file = std::min(files, shown - folders) - 1;  // the last file with a button
        for (int i = 0; i < files; ++i) {
            QFile f(QDir(folder).filePath(QStringLiteral("day_%1.json").arg(i, 5, 10, QChar('0'))));
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (i == last_file) f.write(R"({"profile_name": "Tiefe", "timeline": [{"minute": 600, "values": [40, 40, 40, 40, 40]}]})");
        }
        VuvoDIVApp& app = settled(fx);

        UiGapMeter gap;
        app.ZWECK_CYBERPUNK_LOAD_NEU(folder);
        LoadBrowserPanel* panel = app.findChild<LoadBrowserPanel*>();
        QVERIFY(panel && panel->isVisible());
        const auto made = [panel] { return static_cast<int>(panel->folder_buttons.size() + panel->file_buttons.size()); };
        QTRY_COMPARE_WITH_TIMEOUT(made(), shown, 60000);
        QTest::qWait(50);  // the last batch's layout and paint
        VERIFY_GAP(gap);

        QCOMPARE(static_cast<int>(panel->folder_buttons.size()), std::min(folders, shown));
        QCOMPARE(panel->folder_buttons.front()->text(), QString::fromUtf8("📁  [SET_00000]"));
        QCOMPARE(panel->file_buttons.back()->text(), QString::fromUtf8("💾  day_%1.json").arg(last_file, 5, 10, QChar('0')));
        QLabel* line = left_out_line(panel);
        if (shown < total) {
            QVERIFY(line);
            QCOMPARE(line->text(), QString::fromUtf8("… %1 more entries not shown").arg(total - shown));
            // The list's last line, below the last button.
            QVERIFY(line->mapToGlobal(QPoint()).y() > panel->file_buttons.back()->mapToGlobal(QPoint()).y());
        } else {
            QVERIFY(!line);
        }
        // The last button, made in the last batch, loads its file.
        QPointer<LoadBrowserPanel> guard(panel);
        panel->file_buttons.back()->click();
        QTRY_VERIFY(!guard);
        const auto& modes = app.open_project()->modes;
        QVERIFY(std::any_of(modes.begin(), modes.end(), [](const ModePtr& m) { return m->name == "Tiefe"; }));
    }
};

QTEST_MAIN(TestLongLists)
#include "test_long_lists.moc"
