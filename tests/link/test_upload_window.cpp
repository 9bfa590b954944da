// The real main window against the fake controller: UPLOAD sends the edited slot, the slot menu
// pushes one slot, the ring and the log view follow the upload, boxes show refusals.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/main_window.h"
#include "common/json.h"
#include "fakes/app_fixture.h"
#include "fakes/dialogs.h"
#include "sim/fake_controller.h"
#include "fakes/scoped.h"
#include "ui/link/window_network_manager.h"
#include "link/wire_formats.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/sidebars/right_sidebar.h"
#include "ui/theme/status_ring.h"
#include "fakes/window_parts.h"

using rc::test::FakeController;
using rc::test::FakeReply;

namespace {

// The fake controllers in these tests listen on this loopback address. The empty-field test also
// hands it to the window through an environment variable, so both uses must name the same host.
constexpr const char* HOST = "127.0.0.22";

}  // namespace

// Each test builds its own controller and its own window, so neither requests nor log lines carry
// over from one test to the next. The controller is declared before the fixture and is therefore
// destroyed after it, which keeps the board there for as long as the window can still talk to it.
class TestUploadWindow : public QObject {
    Q_OBJECT
private slots:
    // Follows one successful upload from the button to the finished log. The request body is
    // compared as a whole string, so key order, spacing and the fixed timestamp all count, and a
    // change to the wire format has to be repeated here.
    void upload_button_sends_the_edited_slot() {
        FakeController board({HOST, 0, -1});
        QVERIFY(board.ok());
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = fx.start();
        QVERIFY(app.network());
        // The blanks around the address are deliberate: the request only reaches the board if the
        // window strips them.
        rc::test::sidebar(app)->ip_entry->setText(QString::fromStdString(" " + board.address() + " "));
        app.active_slot_mode()->name = "Ostsee";
        // The later step is added first. The expected timeline lists minute 360 before 720, so the
        // steps must come out sorted by minute and not in the order they were added.
        app.active_slot_mode()->add_step(std::make_shared<rc::Step>(720, std::initializer_list<long long>{80, 70, 10, 5, 40}));
        app.active_slot_mode()->add_step(std::make_shared<rc::Step>(360, std::initializer_list<long long>{0, 0, 0, 0, 20}, false));

        QTest::mouseClick(rc::test::btn_upload(app), Qt::LeftButton);
        // Read straight after the click, before any waiting call, because a finished upload
        // switches the ring off again.
        QVERIFY(rc::test::cyber_ring(app)->model().is_active);  // UPLOADING while the worker runs
        // Once this returns, requests()[0] exists and can be read below. The log line and the ring
        // need the window's event loop, which the QTRY macros keep running while they poll.
        QVERIFY(board.wait_for_requests(1));
        QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(QStringLiteral("✓ JSON Profile safely synchronized")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!rc::test::cyber_ring(app)->model().is_active, 20000);
        QCOMPARE(QString::fromStdString(board.requests()[0].body),
                 QStringLiteral(
                     R"({"software_version": "v3.1-FINAL", "template_id": "Ostsee", "profile_name": "Ostsee", )"
                     R"("timestamp": "2026-07-28", "effects": {"fading": {"enabled": false}, "weather": {"enabled": false, )"
                     R"("cloud_drift": false, "thunderstorm": false}, "moon": {"enabled": false}, "acclimation": )"
                     R"({"enabled": false, "days": 7.0, "start_time": 0.0}, "seasonal": {"enabled": false}, )"
                     R"("algae_guard": {"enabled": false}}, "timeline": [{"minute": 360, "fade": false, "values": [0, 0, 0, 0, 20]}, )"
                     R"({"minute": 720, "fade": true, "values": [80, 70, 10, 5, 40]}]})"));
        const QString log = fx.log_text();
        // The position of the start line is kept so that the success line can be shown to come
        // after it, not merely to be present.
        const qsizetype start = log.indexOf(QStringLiteral("Pumping multi-slot JSON payload to hardware via WLAN-Pump..."));
        QVERIFY(start >= 0);
        QVERIFY(log.indexOf(QStringLiteral("✓ JSON Profile")) > start);
    }

    // Pushes a slot that is not the active one and lets the board refuse it. The refusal has to
    // show up as a message box, while the log gets the start line but no success line.
    void slot_menu_pushes_one_slot() {
        FakeController board({HOST, 0, -1});
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = fx.start();
        rc::test::sidebar(app)->ip_entry->setText(QString::fromStdString(board.address()));
        // The ampersand tests the menu label: Qt reads a single one as a shortcut marker, so the
        // action text must carry it doubled to display it once.
        auto second = std::make_shared<rc::Mode>("Nacht & Mond");
        second->add_step(std::make_shared<rc::Step>(1200, std::initializer_list<long long>{0, 0, 0, 0, 3}));
        second->moon = true;
        app.open_project()->modes.push_back(second);
        // Scripted before the menu action runs, so that the first request already meets the
        // refusal.
        board.script("POST", "/api/presets", FakeReply::json(409, R"({"message": "no_free_slots"})"));

        QMenu* menu = app.build_context_menu();
        QCOMPARE(menu->actions().size(), 2);
        // The menu counts slots from 1 while the list counts from 0, so index 1 reads "Slot 2".
        QCOMPARE(menu->actions()[1]->text(), QStringLiteral("Push isolated Slot 2 (Nacht && Mond)"));
        // Armed before the trigger, because the box appears while the event loop runs and must
        // find its answer waiting. The returned object records title and message, which are read
        // only after answered is set.
        auto box = rc::test::answer_next_box(QStringLiteral("OK"));
        menu->actions()[1]->trigger();
        menu->close();
        QVERIFY(board.wait_for_requests(1));
        QTRY_VERIFY_WITH_TIMEOUT(box->answered, 20000);
        QCOMPARE(box->title, QStringLiteral("Preset Speicher voll"));
        QCOMPARE(box->message, QStringLiteral("Es sind bereits 5 Profile auf dem Controller gespeichert."));
        QTRY_VERIFY_WITH_TIMEOUT(!rc::test::cyber_ring(app)->model().is_active, 20000);
        // The expected body comes from the program's own payload builder, with the zero-based
        // index 1. That alone would not notice a mistake in the builder, so the next check pins a
        // literal piece of the text.
        QCOMPARE(board.requests()[0].body, rc::compact_json(rc::single_slot_payload(second.get(), 1, rc::Json(12)), false));
        QVERIFY(board.requests()[0].body.find(R"("voltage": 12, "curves": {}, "effects": )") != std::string::npos);
        QVERIFY(fx.log_text().contains(QStringLiteral("Pumping multi-slot JSON payload to hardware via WLAN-Pump...")));
        QVERIFY(!fx.log_text().contains(QStringLiteral("✓ JSON Profile")));
    }

    // In "line", %1 stands for the controller address, which is known only once the board is
    // running. The "body" column holds the complete request for the first row but just a fragment
    // for the second.
    void window_upload_variant_data() {
        QTest::addColumn<QString>("payload");  // "": none
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("line");
        // The step is created with two values, {1, 2}, and is expected as [1, 2, 0, 0, 0], so
        // missing channels are filled with zeros.
        QTest::newRow("active mode") << "" << 200
                                     << R"({"software_version": "v3.1-FINAL", "profile_name": "Modus 1", "timestamp": "2026-07-28", )"
                                        R"("effects": {"fading": {"enabled": false}, "weather": {"enabled": false, "cloud_drift": false, )"
                                        R"("thunderstorm": false}, "moon": {"enabled": false}, "acclimation": {"enabled": false}, )"
                                        R"("seasonal": {"enabled": false}, "algae_guard": {"enabled": false}}, "timeline": )"
                                        R"([{"minute": 60, "fade": true, "values": [1, 2, 0, 0, 0]}]})"
                                     << "✓ Node established via WiFi on %1.";
        QTest::newRow("given timeline, refused") << R"([{"minute": 5, "values": [1]}])" << 500
                                                 << R"("profile_name": "Reefcanvas_Slot")"
                                                 << "❌ Connection timeout to ESP32 (%1): HTTP code 500";
    }
    // Calls the upload directly, once without a payload, so that the active mode is sent, and once
    // with a ready timeline. The two paths share the compile and connect lines but announce the
    // sending with different text.
    void window_upload_variant() {
        QFETCH(QString, payload);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, line);
        FakeController board({HOST, 0, -1});
        board.script("POST", "/api/presets", FakeReply::json(status, "{}"));
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = fx.start();
        const QString address = QString::fromStdString(board.address());
        rc::test::sidebar(app)->ip_entry->setText(address);
        app.active_slot_mode()->add_step(std::make_shared<rc::Step>(60, std::initializer_list<long long>{1, 2}));
        // An empty column becomes a null Json, which selects the active mode. Parsing the empty
        // string instead would not give a valid document.
        app.execute_hybrid_upload(payload.isEmpty() ? rc::Json() : rc::Json::parse(payload.toStdString()));
        QVERIFY(rc::test::cyber_ring(app)->model().is_active);
        QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(line.arg(address)), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!rc::test::cyber_ring(app)->model().is_active, 20000);
        QVERIFY(fx.log_text().indexOf(QStringLiteral("Compiling native Reefcanvas JSON Profile...")) <
                fx.log_text().indexOf(QStringLiteral("Connecting to ESP32 Network Node (") + address + QStringLiteral(")...")));
        QVERIFY(fx.log_text().contains(payload.isEmpty() ? QStringLiteral("📡 Pumping multi-slot JSON payload to hardware via WLAN-Pump...")
                                                         : QStringLiteral("📤 Pumping isolated JSON Single-Slot payload to hardware...")));
        // No separate wait is needed: the log line awaited above reports the board's answer, so
        // the request has already been recorded.
        const QString sent = QString::fromStdString(board.requests()[0].body);
        // A given timeline goes out unchanged at the end of the body. Its [1] stays a single
        // value, unlike the active mode's step, which is filled up to five.
        if (payload.isEmpty()) QCOMPARE(sent, body);
        else QVERIFY2(sent.contains(body) && sent.endsWith(QStringLiteral(R"("timeline": [{"minute": 5, "values": [1]}]})")), qPrintable(sent));
    }

    // The right panel's upload: the bare timeline to the discovered address.
    void panel_upload_variant_data() {
        QTest::addColumn<QString>("setup");  // "steps", "no steps", "no mode", "no project", "nobody"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::newRow("stored") << "steps" << 200 << "🚀 JSON Upload successful! 'Riff' is running live on hardware.";
        QTest::newRow("refused") << "steps" << 409 << "❌ Hardware Upload failed: Board responded with status code 409";
        // The expected text stops after the colon because the reason that follows depends on the
        // network error.
        QTest::newRow("nobody there") << "nobody" << 0 << "❌ Hardware Upload failed: ";
        QTest::newRow("no steps") << "no steps" << 0 << "❌ Upload failed: Selected slot contains no time steps.";
        QTest::newRow("no active mode") << "no mode" << 0 << "❌ Upload failed: No active profile slot selected.";
        QTest::newRow("no project") << "no project" << 0 << "❌ Upload failed: No profile loaded in RAM.";
    }
    void panel_upload_variant() {
        QFETCH(QString, setup);
        QFETCH(int, status);
        QFETCH(QString, line);
        FakeController board({HOST, 0, -1});
        // Rows without a status of their own hold 0, which is no HTTP code, so the board is given
        // 200 for them.
        board.script("POST", "/api/presets", FakeReply::json(status ? status : 200, "{}"));
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = fx.start();
        QVERIFY(rc::test::right_sidebar(app));
        // The panel ignores the address field and uses what discovery found.
        rc::test::sidebar(app)->ip_entry->setText(QStringLiteral("127.0.0.9"));
        // In the "nobody" row the board still runs at its own address while the panel is sent
        // elsewhere. An empty request list then shows that the panel did not fall back to another
        // address.
        app.set_controller_ip(setup == "nobody" ? std::string("127.0.0.23:9") : board.address());
        app.active_slot_mode()->name = "Riff";
        if (setup != "no steps") {
            // Six values go in and five come out, so the surplus one is dropped. The next step has
            // two and is filled with zeros. Minute 600 is added before 60, yet 60 is expected
            // first.
            app.active_slot_mode()->add_step(std::make_shared<rc::Step>(600, std::initializer_list<long long>{9, 9, 9, 9, 9, 9}));
            app.active_slot_mode()->add_step(std::make_shared<rc::Step>(60, std::initializer_list<long long>{1, 2}, false));
        }
        // Taken away only for the call: the rest of the window keeps its mode and project.
        const rc::ModePtr mode = app.active_slot_mode();
        const rc::ProjectPtr project = app.open_project();
        if (setup == "no mode") app.show_as_active_mode(nullptr);
        if (setup == "no project") app.exchange_project(nullptr);
        // The result only says whether an upload was started. A 409 or an unreachable board still
        // gives true, and the failure appears later in the log.
        const bool started = rc::test::right_sidebar(app)->execute_hardware_upload();
        app.show_as_active_mode(mode);
        app.exchange_project(project);
        QCOMPARE(started, setup == "steps" || setup == "nobody");
        QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(line), 20000);
        // The export line is expected even without steps, so the panel logs it before it looks at
        // the timeline. A missing mode or project ends the call earlier.
        const bool exported = setup == "steps" || setup == "nobody" || setup == "no steps";
        QCOMPARE(fx.log_text().contains(QStringLiteral("📡 Exporting Slot 'Riff' to native JSON Matrix...")), exported);
        if (setup == "steps") {
            // Exactly one request, also in the refused row: a 409 must not cause a retry.
            QCOMPARE(board.requests().size(), std::size_t(1));
            QCOMPARE(QString::fromStdString(board.requests()[0].body),
                     QStringLiteral(R"([{"minute": 60, "fade": false, "values": [1, 2, 0, 0, 0]}, )"
                                    R"({"minute": 600, "fade": true, "values": [9, 9, 9, 9, 9]}])"));
        } else {
            QVERIFY(board.requests().empty());
        }
    }

    void empty_field_fails_with_the_log_line() {
        // The board's access point stands in on this program's loopback address.
        FakeController access_point({HOST, 0, 8888});
        QVERIFY(access_point.ok());
        // Created before the variable is set, so that it sees the state from before this test.
        rc::test::ScopedEnv env({"REEFCANVAS_FALLBACK_CONTROLLER_IP"});
        qputenv("REEFCANVAS_FALLBACK_CONTROLLER_IP", HOST);
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = fx.start();
        rc::test::sidebar(app)->ip_entry->clear();
        QTest::mouseClick(rc::test::btn_upload(app), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(QStringLiteral("❌ Connection timeout to ESP32: Node unreachable.")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!rc::test::cyber_ring(app)->model().is_active, 20000);
        QVERIFY(access_point.requests().empty());  // the upload went nowhere
        // The live stream keeps the window's own rule: an empty field streams to the access point;
        // the call reports nothing.
        const QString log = fx.log_text();
        // The stream is called directly with 50 on each channel, and the board must receive 512
        // for each one.
        app.network()->_stream_sim_to_hardware({50, 50, 50, 50, 50});
        QVERIFY(access_point.wait_for_datagrams(1));
        QCOMPARE(QString::fromStdString(access_point.datagrams()[0]), QStringLiteral(R"({"cmd": "live_stream", "ch": [512, 512, 512, 512, 512]})"));
        QCOMPARE(fx.log_text(), log);
    }
};

QTEST_MAIN(TestUploadWindow)
#include "test_upload_window.moc"
