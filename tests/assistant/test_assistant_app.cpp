// The schedule assistant on the real main window: the prompt dialog, the review window, the
// export file and the new slot, with the AI service stand-in on loopback.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "app/main_window.h"
#include "assistant/ai_schedule.h"
#include "common/jobs.h"
#include "common/threading.h"
#include "fakes/app_fixture.h"
#include "fakes/console_capture.h"
#include "sim/assistant_services.h"
#include "fakes/dialogs.h"
#include "fakes/trickle_server.h"
#include "fakes/scoped.h"
#include "fakes/testkit.h"
#include "ui/assistant/ai_prompt_dialog.h"
#include "ui/assistant/ai_review_window.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/sidebars/right_sidebar.h"
#include "fakes/window_parts.h"

using namespace rc;
using rc::test::AppFixture;
using rc::test::FakeAiService;

// Lets the rows of closing_the_window_stops_the_request carry a whole TrickleReply through QTest's
// columns.
Q_DECLARE_METATYPE(rc::test::TrickleReply)

namespace {

// Finds the first visible top-level widget of type T, or null. A window that was closed but not
// yet deleted does not count, so "not open" can be tested right after it is hidden.
template <typename T>
T* open_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// A file that cannot be opened reads as empty, so a missing file and an empty one compare equal.
// Where the difference matters, test with QFile::exists().
QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString presets(const QString& name) { return QDir(app_paths().presets_dir).filePath(name); }

// The main window with the AI service stand-in configured (answering 500: the local parser runs).
struct Assistant {
    // Declared first among the members and therefore destroyed last, after the service and the
    // fixture.
    rc::test::ScopedEnv env{"REEFCANVAS_AI_ENDPOINT", "REEFCANVAS_AI_KEY"};
    AppFixture fx;
    FakeAiService ai;
    VuvoDIVApp* app = nullptr;
    Assistant() {
        // The reply and both variables are in place before the window starts, so no request can go
        // out with other settings.
        ai.reply(500, "down");
        qputenv("REEFCANVAS_AI_ENDPOINT", QByteArray::fromStdString(ai.endpoint()));
        qputenv("REEFCANVAS_AI_KEY", "test-key");
        app = &fx.start();
        // Both log lines must appear before a test counts slots or notes the active one, because
        // the autoload still changes them until then.
        QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(QString::fromUtf8("✓ Autoload: '")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains("UI & Tooltips synchronized"), 20000);
    }
    // This body runs before the members are destroyed, so leftover windows of a failed test go
    // while the application still exists. topLevelWidgets() returns a list of its own, which
    // deleting a window does not alter.
    ~Assistant() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<AiReviewWindow*>(w) || qobject_cast<AiPromptDialog*>(w)) delete w;
    }
    // The right sidebar's "⚡ Launch AI Assistant" opens the dialog.
    AiPromptDialog* open_dialog() {
        // There is no wait after the click: the dialog has to be visible as soon as the press
        // returns, otherwise the result is null.
        QTest::mouseClick(rc::test::right_sidebar(*app)->btn_open_ai, Qt::LeftButton);
        return open_window<AiPromptDialog>();
    }
    // The review window for `prompt`, reached through the prompt dialog's send button.
    AiReviewWindow* review(const QString& prompt) {
        // Returns null when the dialog does not open or no review window shows within 20 s, so
        // callers have to check the result before using it.
        AiPromptDialog* d = open_dialog();
        if (!d) return nullptr;
        d->prompt_box->setPlainText(prompt);
        QTest::mouseClick(d->btn_send, Qt::LeftButton);
        AiReviewWindow* w = nullptr;
        // The predicate stores the window it finds in w, so the wait's own result is not needed.
        QTest::qWaitFor([&] { return (w = open_window<AiReviewWindow>()) != nullptr; }, 20000);
        return w;
    }
    void commit(AiReviewWindow* w) {
        // The answer is arranged before the click so that it is ready when the message box
        // appears.
        auto seen = rc::test::answer_next_box("OK");
        QTest::mouseClick(w->btn_commit, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(seen->answered, 20000);
        QCOMPARE(seen->title, QStringLiteral("AI System"));
        QCOMPARE(seen->message, QStringLiteral("AI lighting plan successfully generated and saved to JSON storage!"));
    }
};

}  // namespace

// Each test builds its own Assistant, which gives it a new window, a new service and freshly
// loaded slots. The 500 set there means that the local parser supplies the plan, unless a test
// sets another reply.
class TestAssistantApp : public QObject {
    Q_OBJECT
private slots:
    void import_through_the_dialog() {
        Assistant a;
        VuvoDIVApp& app = *a.app;
        const size_t modes_before = app.open_project()->modes.size();
        AiPromptDialog* d = a.open_dialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("🤖 AI Light Assistant Cockpit"));
        QCOMPARE(d->windowModality(), Qt::ApplicationModal);
        QCOMPARE(d->size(), QSize(480, 250));
        QCOMPARE(app.prompt_box().data(), static_cast<QPlainTextEdit*>(d->prompt_box));
        // Turns null when the dialog is deleted. Once that may have happened, the test asks this
        // pointer and no longer uses d.
        QPointer<AiPromptDialog> dialog(d);

        // The service reads the reply set last, so the 1.5 s delay applies to this request.
        a.ai.reply(500, "down", 1500);  // slow enough to see the dialog wait
        // Blank lines and spaces surround the wish. Both the request body and the review window
        // must show it trimmed.
        d->prompt_box->setPlainText(QStringLiteral("  \n Morgens 8:00 50%, Mittag 100%\n\n "));
        QTest::mouseClick(d->btn_send, Qt::LeftButton);
        // A disabled button stops a second click from sending another request, which the count of
        // one below confirms.
        QVERIFY(!d->btn_send->isEnabled());
        // The UI thread keeps running while the request waits.
        bool ticked = false;
        // The timer is due after 50 ms, well within the service's 1.5 s delay, and fires only if
        // the event loop is still running.
        QTimer::singleShot(50, [&] { ticked = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ticked, 20000);
        // The dialog stays while the request is pending and goes once the review window has
        // opened.
        QVERIFY(dialog);
        AiReviewWindow* w = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((w = open_window<AiReviewWindow>()) != nullptr, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 20000);
        QCOMPARE(a.ai.requests().size(), size_t(1));
        QCOMPARE(a.ai.requests()[0].body, ai_request_body("Morgens 8:00 50%, Mittag 100%"));

        QCOMPARE(w->windowTitle(), QStringLiteral("🤖 AI Schedule Control"));
        QCOMPARE(w->windowModality(), Qt::ApplicationModal);
        QCOMPARE(w->size(), QSize(540, 560));
        QCOMPARE(w->prompt_box->toPlainText(), QStringLiteral("Morgens 8:00 50%, Mittag 100%"));
        QVERIFY(w->prompt_box->isReadOnly());
        QStringList rows;
        // Pairs the labels by index. The expected rows are the local parser's points 0, 480 and
        // 600 with the values 0, 50 and 100.
        for (size_t i = 0; i < w->time_labels.size(); ++i)
            rows << w->time_labels[i]->text() + "|" + w->value_labels[i]->text();
        QCOMPARE(rows, QStringList({"⏱ 00:00|  0%      0%      0%      0%      0%",
                                    "⏱ 08:00| 50%     50%     50%     50%     50%",
                                    "⏱ 10:00|100%    100%    100%    100%    100%"}));

        a.commit(w);
        const QString path = presets(QStringLiteral("KI_Morgens80050.json"));
        // The export is compared byte for byte with a stored file, so its formatting is fixed as
        // well as its content.
        QCOMPARE(bytes(path), bytes(rc::test::fixture(QStringLiteral("assistant/KI_Morgens80050.json"))));
        // The export also becomes the remembered last file, as a bare path without a line end.
        QCOMPARE(bytes(app_paths().last_path_file), path.toUtf8());
        QVERIFY(!open_window<AiReviewWindow>());

        // The plan is appended as one new slot that becomes the active one, and the curve editor
        // and the slot button have to follow it.
        QCOMPARE(app.open_project()->modes.size(), modes_before + 1);
        const ModePtr mode = app.open_project()->modes.back();
        QCOMPARE(mode->name, std::string("KI - Morgens80050"));
        QCOMPARE(app.active_slot_mode(), mode);
        // The index counts from 0 and the button text from 1: with three slots before, the new one
        // has index 3 and reads "Slot 4".
        QCOMPARE(app.active_slot_index(), static_cast<int>(modes_before));
        QCOMPARE(rc::test::curve_editor(app)->mode, mode);
        QVERIFY(rc::test::sidebar(app)->mode_buttons.back()->property("slot_active").toBool());
        QCOMPARE(rc::test::sidebar(app)->mode_buttons.back()->text(), QStringLiteral("Slot %1: KI - Morgens80050").arg(modes_before + 1));
        QCOMPARE(mode->steps.size(), size_t(3));
        QCOMPARE(mode->steps[2]->time_min, 600);
        QCOMPARE(mode->steps[2]->brightness, std::vector<int>({100, 100, 100, 100, 100}));
        QVERIFY(mode->steps[2]->fade);
    }

    void import_edge_cases_data() {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("file_values");  // values of the second step in the file
        QTest::addColumn<int>("mode_value");       // the same step's value in the new slot
        // The second step is the point at 6:00. The file keeps the 150 from the prompt, while the
        // slot's brightness stops at 100.
        QTest::newRow("150% clamped in the slot only") << "6:00 150% 9:00" << "KI_600150900.json" << "[150,150,150,150,150]" << 100;
        // The emoji leave an empty base name, hence "KI_.json". With no time in the text the
        // default schedule applies, and its second step at 6:00 is dark.
        QTest::newRow("emoji only") << "🌅 🌞 🌙" << "KI_.json" << "[0,0,0,0,0]" << 0;
    }
    void import_edge_cases() {
        QFETCH(QString, prompt);
        QFETCH(QString, file);
        QFETCH(QString, file_values);
        QFETCH(int, mode_value);
        Assistant a;
        AiReviewWindow* w = a.review(prompt);
        QVERIFY(w);
        a.commit(w);
        const Json doc = Json::parse(bytes(presets(file)).toStdString());
        QCOMPARE(QString::fromStdString(doc["modes"][0]["steps"][1]["values"].dump()), file_values);
        const ModePtr mode = a.app->active_slot_mode();
        // The slot takes its name from the exported profile, so the two must not be built
        // differently.
        QCOMPARE(mode->name, doc["profile_name"].get<std::string>());
        QCOMPARE(mode->steps[1]->brightness[0], mode_value);
    }

    void service_points_are_imported() {
        Assistant a;
        // Three irregularities in one answer: the points are out of order, the first has its
        // values in an inner list and the second has two values instead of five. The service's
        // points are accepted all the same.
        a.ai.reply(200, FakeAiService::candidate(
                            R"([{"min": 720, "bright": [[10, 20, 30, 40, 50]]}, {"min": 60, "bright": [7, 8]}])"));
        AiReviewWindow* w = a.review(QStringLiteral("Sonne"));
        QVERIFY(w);
        QCOMPARE(w->time_labels.size(), size_t(2));
        QCOMPARE(w->time_labels[0]->text(), QStringLiteral("⏱ 01:00"));
        a.commit(w);
        const Json doc = Json::parse(bytes(presets("KI_Sonne.json")).toStdString());
        // In the file the steps are sorted by minute, the inner list is unpacked and [7, 8] is
        // filled up to [7, 8, 0, 0, 0].
        QCOMPARE(QString::fromStdString(compact_json(doc["modes"][0]["steps"], false)),
                 QStringLiteral(R"([{"minute": 60, "fade": true, "values": [7, 8, 0, 0, 0]}, )"
                                R"({"minute": 720, "fade": true, "values": [10, 20, 30, 40, 50]}])"));
    }

    // A hostile service neither ends the program nor holds it: a status line of 30,000 bytes is
    // read like any other (the service's plan shows); a TLS handshake that trickles in a byte every
    // 0.3 s ends at the request's 6 s deadline and the local parser's plan shows.
    void hostile_service_data() {
        // The first row tells whose plan is shown: the service has one point at 720 (12:00), while
        // the local parser starts at 8:00 for the prompt "8:00 40% 20:00".
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("first_row");
        QTest::newRow("status line of 30,000 bytes") << false << "⏱ 12:00";
        QTest::newRow("TLS handshake a byte every 0.3 s") << true << "⏱ 08:00";
    }
    void hostile_service() {
        QFETCH(bool, tls);
        QFETCH(QString, first_row);
        Assistant a;
        rc::test::TrickleServer service;
        const std::string path = "/v1beta/models/fake-model:generateContent";
        const std::string plan = FakeAiService::candidate(R"([{"min": 720, "bright": [10, 20, 30, 40, 50]}])");
        // The 30,000 bytes are the reason text behind the status 200. The content length is taken
        // from the plan, so the answer as a whole stays valid.
        service.route(path, {"HTTP/1.1 200 " + std::string(30000, 'r') + "\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(plan.size()) + "\r\n\r\n",
                             0, plan});
        if (tls) service.trickle_tls_handshake(300);
        // Replaces the endpoint that the Assistant set, after the window has started. This works
        // because the endpoint is read later than the start.
        qputenv("REEFCANVAS_AI_ENDPOINT", QByteArray::fromStdString(tls ? service.https_url(path) : service.url(path)));
        QElapsedTimer took;
        took.start();
        AiReviewWindow* w = a.review(QStringLiteral("8:00 40% 20:00"));
        QVERIFY2(w, "no review window");
        // review() would wait up to 20 s, so the limit needs a check of its own: 6 s for the
        // deadline and 3 s for opening the windows and other delays.
        QVERIFY2(took.elapsed() < 6000 + 3000, qPrintable(QString::number(took.elapsed())));  // the deadline and slack
        QCOMPARE(w->time_labels[0]->text(), first_row);
        // With TLS the handshake does not finish, so no HTTP request reaches the service.
        QCOMPARE(service.requests(), tls ? 0 : 1);
    }

    void failed_write_keeps_the_window() {
        Assistant a;
        const size_t modes_before = a.app->open_project()->modes.size();
        // A directory at the target path makes opening it for writing fail. The name has to match
        // what the prompt "Morgens" produces.
        QVERIFY(QDir().mkpath(presets("KI_Morgens.json")));  // a folder where the file belongs
        AiReviewWindow* w = a.review(QStringLiteral("Morgens"));
        QVERIFY(w);
        // Clicked directly and not through commit(), which would wait for the success message.
        QTest::mouseClick(w->btn_commit, Qt::LeftButton);
        QTRY_VERIFY(a.fx.log_text().contains(QString::fromUtf8("❌ AI Save error: ")));
        // The plan must survive a failed save: the same window stays open, no slot is added and no
        // last file is remembered.
        QCOMPARE(open_window<AiReviewWindow>(), w);
        QCOMPARE(a.app->open_project()->modes.size(), modes_before);
        QVERIFY(!QFile::exists(app_paths().last_path_file));
        QTest::mouseClick(w->btn_cancel, Qt::LeftButton);
        QTRY_VERIFY(!open_window<AiReviewWindow>());
    }

    void leaving_changes_nothing_data() {
        QTest::addColumn<bool>("by_cancel");
        QTest::newRow("cancel") << true;
        QTest::newRow("window closed") << false;
    }
    void leaving_changes_nothing() {
        QFETCH(bool, by_cancel);
        Assistant a;
        // The list is copied, so the later comparison covers the number, the order and the
        // identity of the slots.
        const auto modes_before = a.app->open_project()->modes;
        const ModePtr active_before = a.app->active_slot_mode();
        const QStringList files_before = QDir(app_paths().presets_dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        // The file may not exist yet, in which case both readings are empty and match.
        const QByteArray last_before = bytes(app_paths().last_path_file);
        AiReviewWindow* w = a.review(QStringLiteral("8:00 40% 20:00"));
        QVERIFY(w);
        // The button and the window's own close must have the same effect, so every check below
        // applies to both rows.
        if (by_cancel) QTest::mouseClick(w->btn_cancel, Qt::LeftButton);
        else w->close();
        QTRY_VERIFY(!open_window<AiReviewWindow>());
        QCOMPARE(a.app->open_project()->modes, modes_before);
        QCOMPARE(a.app->active_slot_mode(), active_before);
        QCOMPARE(QDir(app_paths().presets_dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), files_before);
        QCOMPARE(bytes(app_paths().last_path_file), last_before);
    }

    void blank_prompt_closes_the_dialog_only() {
        Assistant a;
        AiPromptDialog* d = a.open_dialog();
        QPointer<AiPromptDialog> dialog(d);
        // Nothing is left of this text after trimming, so it counts as no wish at all: the dialog
        // goes without a request and without a fallback plan.
        d->prompt_box->setPlainText(QStringLiteral(" \n\t "));
        QTest::mouseClick(d->btn_send, Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QVERIFY(!open_window<AiReviewWindow>());
        QVERIFY(a.ai.requests().empty());
    }

    // Escape keeps the dialog and the typed wish: only its buttons and the window manager close it.
    void escape_keeps_the_dialog() {
        Assistant a;
        AiPromptDialog* d = a.open_dialog();
        QVERIFY(d);
        QPointer<AiPromptDialog> dialog(d);
        d->prompt_box->setPlainText(QStringLiteral("Morgens 8:00 50%"));
        // Escape is sent to the text box and to the dialog, because either of them could react to
        // it.
        QTest::keyClick(d->prompt_box, Qt::Key_Escape);
        QTest::keyClick(d, Qt::Key_Escape);
        QApplication::processEvents();
        // The visibility check is needed too: a dialog that was hidden but not yet deleted would
        // still leave the pointer set.
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(d->prompt_box->toPlainText(), QStringLiteral("Morgens 8:00 50%"));
        d->close();  // as the window manager's close button
        QTRY_VERIFY(!dialog);
        QVERIFY(a.ai.requests().empty());
    }

    // A dialog closed while its request runs takes the request along: no review window follows,
    // and the project stays as it was.
    void closing_while_the_request_runs() {
        Assistant a;
        const auto modes_before = a.app->open_project()->modes;
        // The 800 ms keep the request under way when the dialog is closed straight after the
        // click.
        a.ai.reply(500, "down", 800);
        AiPromptDialog* d = a.open_dialog();
        QVERIFY(d);
        QPointer<AiPromptDialog> dialog(d);
        d->prompt_box->setPlainText(QStringLiteral("Morgens 8:00 50%"));
        // Capturing starts before the click so that the message waited for below cannot be missed.
        rc::test::ConsoleCapture console;
        QTest::mouseClick(d->btn_send, Qt::LeftButton);
        d->close();
        QTRY_VERIFY(!dialog);
        // This line marks the end of the request. Checking for a review window earlier would prove
        // little, as the answer could still be on its way.
        QTest::qWaitFor([&] { return console.text().contains("[AI] Prompt dialog closed before the answer"); }, 20000);
        QApplication::processEvents();
        QVERIFY(!open_window<AiReviewWindow>());
        // The request did reach the service; what the closed dialog prevents is the use of its
        // answer.
        QCOMPARE(a.ai.requests().size(), size_t(1));
        QCOMPARE(a.app->open_project()->modes, modes_before);

        // The next dialog works as before.
        a.ai.reply(500, "down");
        QVERIFY(a.review(QStringLiteral("8:00 40% 20:00")));
    }

    // The window closes (its runner ends) while the AI service holds its reply: the request ends
    // through the job's stop token, long before its 6 s time-out, and its completion never reaches
    // the gone window (no review window, nothing built).
    void closing_the_window_stops_the_request_data() {
        // The rows stop the request in two phases: while the head is still arriving, and in the
        // body, where 100,000 bytes are announced but a single "[" is sent.
        QTest::addColumn<rc::test::TrickleReply>("reply");
        QTest::newRow("head held back") << rc::test::TrickleReply{
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n", 500, "[]"};
        QTest::newRow("body without end") << rc::test::TrickleReply{
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n", 0, "[", 500};
    }
    void closing_the_window_stops_the_request() {
        QFETCH(rc::test::TrickleReply, reply);
        Assistant a;
        rc::test::TrickleServer service;
        const std::string path = "/v1beta/models/fake-model:generateContent";
        service.route(path, reply);
        qputenv("REEFCANVAS_AI_ENDPOINT", QByteArray::fromStdString(service.url(path)));
        // Shared ownership keeps the counter valid for the callback even if that should outlive
        // this function.
        auto built = std::make_shared<int>(0);
        // Opens the review directly, without the prompt dialog. The first callback counts whether
        // the review was built, and the second answers true throughout, so it gives no reason to
        // drop the result.
        a.app->open_ai_review_popup(QStringLiteral("Morgens 8:00 50%"), [built] { ++*built; }, [] { return true; });
        // The request must have arrived before the window ends, otherwise there would be nothing
        // to interrupt and the test would pass without meaning.
        QTRY_COMPARE_WITH_TIMEOUT(service.requests(), 1, 20000);
        // Shows that the request runs as a job of the window's runner, which is what ends it along
        // with the window.
        QVERIFY(a.app->job_runner().running_names().contains(QStringLiteral("AI request")));
        QElapsedTimer clock;
        clock.start();
        // From here on the window is gone and a.app must not be used any more.
        a.fx.end_window();
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));  // not its 6 s time-out
        // Whatever the job queued for the UI thread was queued before this marker.
        bool marker = false;
        // Once the marker has run, a completion queued earlier would have run as well, so the zero
        // count below is final.
        rc::post_to_ui([&marker] { marker = true; });
        QTRY_VERIFY(marker);
        QCOMPARE(*built, 0);
        QVERIFY(!open_window<AiReviewWindow>());
    }

    void untouched_placeholder_is_sent() {
        Assistant a;
        AiPromptDialog* d = a.open_dialog();
        QTest::mouseClick(d->btn_send, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(open_window<AiReviewWindow>(), 20000);
        QCOMPARE(a.ai.requests().size(), size_t(1));
        // The untouched placeholder is treated as an ordinary wish and goes to the service word
        // for word.
        QCOMPARE(a.ai.requests()[0].body, ai_request_body(AI_PROMPT_PLACEHOLDER));
    }

    void placeholder_and_paste_data() {
        QTest::addColumn<QString>("text");       // box content; "[" and "]" mark the selection, "|" the cursor
        QTest::addColumn<bool>("focus");         // focus enters the box first
        QTest::addColumn<QString>("clipboard");  // pasted with Control+v unless empty-null
        QTest::addColumn<QString>("expected");
        const QString ph = QString::fromUtf8(AI_PROMPT_PLACEHOLDER);
        QTest::newRow("focus clears the placeholder") << ph << true << QString() << "";
        // Text that merely starts like the placeholder is the user's own and must survive the
        // focus.
        QTest::newRow("focus keeps text with the marker") << "Type your light 8:00" << true << QString()
                                                          << "Type your light 8:00";
        QTest::newRow("paste clears the placeholder") << ph << false << "8:00 50%" << "8:00 50%";
        QTest::newRow("paste at the cursor") << "ab|cd" << false << "XY" << "abXYcd";
        QTest::newRow("selection stays, cursor at its end") << "a[bc|]d" << false << "XY" << "abcXYd";
        QTest::newRow("selection stays, cursor at its start") << "a[|bc]d" << false << "XY" << "aXYbcd";
        // Pasting an empty clipboard must leave the text as it is.
        QTest::newRow("empty clipboard") << "ab|" << false << "" << "ab";
    }
    void placeholder_and_paste() {
        QFETCH(QString, text);
        QFETCH(bool, focus);
        QFETCH(QString, clipboard);
        QFETCH(QString, expected);
        Assistant a;
        AiPromptDialog* d = a.open_dialog();
        AiPromptBox* box = d->prompt_box;
        QString plain = text;
        // The order matters: the selection's start is read while the brackets are still there, the
        // cursor after they are removed. "a[bc|]d" gives start 1, then "abc|d" gives cursor 3, and
        // the plain text ends up as "abcd".
        const int sel_start = plain.indexOf('['), cursor = plain.remove('[').remove(']').indexOf('|');
        plain.remove('|');
        // The opening bracket still stands before the closing one, hence the 1 taken off: in
        // "a[bc]d" the "]" is at 4, so the selection ends at 3. Without brackets the result is not
        // used.
        const int sel_end = text.remove('|').indexOf(']') - (sel_start >= 0 ? 1 : 0);
        // Sets the box to a known content, whatever opening the dialog has put there.
        box->setPlainText(plain);
        QTextCursor c(box->document());
        if (sel_start >= 0) {
            // The anchor goes to the end opposite the cursor. For "a[|bc]d" the cursor is at the
            // start, so the anchor is 3 and the cursor moves back to 1; for "a[bc|]d" the anchor
            // is 1 and the cursor 3.
            c.setPosition(cursor == sel_start ? sel_end : sel_start);
            c.setPosition(cursor, QTextCursor::KeepAnchor);
        } else if (cursor >= 0) {
            // Text without any mark takes neither branch, and the new cursor stays at the
            // beginning.
            c.setPosition(cursor);
        }
        box->setTextCursor(c);
        const QString selected = c.selectedText();
        if (focus) {
            // The event is sent straight to the box, so the row does not depend on the desktop
            // giving the window the focus.
            QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
            QApplication::sendEvent(box, &in);
        } else {
            QApplication::clipboard()->setText(clipboard);
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        }
        QCOMPARE(box->toPlainText(), expected);
        // A paste goes in at the cursor and does not replace the selection, so the same text must
        // still be selected afterwards.
        if (!selected.isEmpty()) QCOMPARE(box->textCursor().selectedText(), selected);
    }
};

// The full main is needed here: it creates the QApplication that the windows and the clipboard
// depend on.
QTEST_MAIN(TestAssistantApp)
#include "test_assistant_app.moc"
