// The system-management window and the firmware windows on the real main window, offscreen, with
// the fake controller on 127.0.0.8: opening, closing, placement, REFRESH, SOFT RESET, REPAIR, and
// the selector, picker and message.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <QStyleOptionButton>

#include <atomic>
#include <set>
#include <thread>

#include "analysis/firmware_manager.h"
#include "app/main_window.h"
#include "common/platform.h"
#include "fakes/app_fixture.h"
#include "fakes/dialogs.h"
#include "fakes/pixels.h"
#include "sim/fake_controller.h"
#include "fakes/scoped.h"
#include "fakes/testkit.h"
#include "ui/provisioning/window_installer.h"
#include "ui/analysis/device_management.h"
#include "ui/analysis/firmware_windows.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/theme/cyber_ui.h"
#include "ui/theme/cyber_windows.h"
#include "fakes/window_parts.h"

using rc::Json;
using rc::test::FakeReply;

namespace {

// The log view's lines as "level text" (level from the line's colour), time stamps dropped.
QStringList log_lines(rc::VuvoDIVApp& app) {
    QStringList out;
    for (QTextBlock b = rc::test::sidebar(app)->log_box->document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().isEmpty()) continue;
        const QString colour = b.begin().fragment().charFormat().foreground().color().name().toUpper();
        const QString level = colour == "#00CC66" ? "ok" : colour == "#FFBB22" ? "warn" : colour == "#FF4444" ? "err" : "info";
        out << level + " " + b.text().mid(11);
    }
    return out;
}

QList<QWidget*> windows_named(const QString& name) {
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) out << w;
    return out;
}

// The main window after its start-up discovery has ended (on a prefix where nothing answers), so
// the controller address a test sets afterwards stays.
rc::VuvoDIVApp& started(rc::test::AppFixture& fx) {
    rc::test::ScopedEnv env({"REEFCANVAS_LAN_FALLBACK_PREFIX"});
    qputenv("REEFCANVAS_LAN_FALLBACK_PREFIX", "127.0.9.");
    rc::VuvoDIVApp& app = fx.start();
    QTest::qWaitFor([&] { return app.discover_running(); }, 3000);
    QTest::qWaitFor([&] { return !app.discover_running(); }, 30000);
    return app;
}

rc::test::FakeController::Options controller() { return {.host = "127.0.0.8", .http_port = 0, .udp_port = -1}; }

}  // namespace

// Asks the manager for a firmware from a thread of its own, as the provisioning job does. A test
// that fails while the call waits stops it through the manager's token.
struct SelectorCall {
    rc::FirmwareManager& manager;
    std::atomic<bool> returned{false};
    Json chosen = "unset";
    std::thread thread;
    SelectorCall(rc::FirmwareManager& m, const Json& entry) : manager(m) {
        thread = std::thread([this, entry] {
            chosen = manager.open_firmware_selector(entry);
            returned = true;
        });
    }
    ~SelectorCall() {
        if (!returned) manager.stop.request_stop();
        thread.join();
    }
};

class TestSystemWindows : public QObject {
    Q_OBJECT
private slots:
    void opening_and_closing() {
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = started(fx);
        rc::DeviceManagement& dm = *app.system_management();
        dm.open_device_management();
        QCOMPARE(windows_named("systemManagement").size(), 1);
        QWidget* first = dm.management_window;
        QCOMPARE(first->windowTitle(), QStringLiteral("⚙️ SYSTEM MANAGEMENT"));
        QCOMPARE(rc::label_text(dm.device_status_label), QStringLiteral("📡 DEVICE STATUS\nChecking..."));
        dm.device_status_label->setText("changed");
        dm.open_device_management();  // raises the open one, label unchanged
        QCOMPARE(windows_named("systemManagement").size(), 1);
        QCOMPARE(dm.management_window.data(), first);
        QCOMPARE(dm.device_status_label->text(), QStringLiteral("changed"));

        // Every way of closing leaves the next opening with a fresh window.
        const QList<std::function<void()>> closers = {
            [&] { dm.management_window->close(); },  // title bar
            [&] { dm.btn_close->click(); },
            [&] { dm.btn_reset->click(); },          // an action (no controller address here)
        };
        for (const auto& close : closers) {
            dm.device_status_label->setText("changed");
            close();
            QTRY_VERIFY(!dm.management_window);
            dm.open_device_management();
            QCOMPARE(rc::label_text(dm.device_status_label), QStringLiteral("📡 DEVICE STATUS\nChecking..."));
            QCOMPARE(windows_named("systemManagement").size(), 1);
        }
    }

    void placement_data() {
        QTest::addColumn<int>("own_width");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("centred") << 520 << QPoint(615, 270);
        QTest::newRow("wider than the main window: floored") << 1651 << QPoint(49, 270);  // (1550 - 1651) / 2 -> -51
    }
    void placement() {
        QFETCH(int, own_width);
        QFETCH(QPoint, expected);
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = started(fx);
        app.setGeometry(100, 50, 1550, 1020);
        rc::DeviceManagement& dm = *app.system_management();
        dm.open_device_management();
        dm.management_window->resize(own_width, 580);
        app.move(app.pos() + QPoint(1, 0));
        app.move(app.pos() - QPoint(1, 0));
        QTRY_COMPARE(dm.management_window->pos(), expected);
        app.move(app.pos() + QPoint(40, 0));
        QTRY_COMPARE(dm.management_window->pos(), expected + QPoint(40, 0));
        QCOMPARE(dm.management_window->size(), QSize(own_width, 580));  // its own size stays
    }

    void refresh_status_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("hardware_id");
        QTest::addColumn<QString>("ssid");
        QTest::newRow("padded id kept as given") << R"({"hardware_id": " vdv-ab12 ", "ssid": "Reef Net"})" << " vdv-ab12 " << "Reef Net";
        QTest::newRow("empty object") << "{}" << "UNKNOWN" << "UNKNOWN";
        QTest::newRow("404 keeps them") << "404" << "before" << "before";
        QTest::newRow("500 keeps them") << "500" << "before" << "before";
        QTest::newRow("nested 60,000 deep keeps them") << "deep" << "before" << "before";
    }
    void refresh_status() {
        QFETCH(QString, reply);
        QFETCH(QString, hardware_id);
        QFETCH(QString, ssid);
        rc::test::FakeController board(controller());
        if (reply == "404" || reply == "500") board.script("GET", "/api/hardware_id", FakeReply::json(reply.toInt(), "{}"));
        else if (reply == "deep")
            board.script("GET", "/api/hardware_id",
                         FakeReply::json(200, "{\"hardware_id\": " + std::string(60000, '[') + std::string(60000, ']') + "}"));
        else board.script("GET", "/api/hardware_id", FakeReply::json(200, reply.toStdString()));
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = started(fx);
        app.set_controller_ip(board.address());
        app.set_real_ssid("before");
        rc::DeviceManagement& dm = *app.system_management();
        dm.hardware_id = "before";
        dm.open_device_management();
        dm.btn_refresh->click();
        QTRY_VERIFY(!dm.management_window);  // closed at once
        QCOMPARE(board.requests_to("/api/hardware_id").size(), std::size_t(0));
        QTRY_COMPARE(board.requests_to("/api/hardware_id").size(), std::size_t(1));
        QTRY_COMPARE(QString::fromStdString(dm.hardware_id), hardware_id);
        QCOMPARE(QString::fromStdString(app.real_ssid()), ssid);
        QVERIFY(!log_lines(app).join('\n').contains("DEVICE"));  // console lines only, nothing in the log view
    }

    void status_label_read() {
        rc::test::FakeController board(controller());
        board.script("GET", "/api/hardware_id", FakeReply::json(200, R"({"hardware_id": "VDV-1", "ssid": "Reef"})"));
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = started(fx);
        rc::DeviceManagement& dm = *app.system_management();
        // The reads below answer in the background: the start-up's language switch, which logs a
        // line of its own, goes first so that it does not come between a read and its check.
        QTRY_VERIFY_WITH_TIMEOUT(log_lines(app).join('\n').contains(QStringLiteral("UI & Tooltips synchronized")), 10000);
        app.set_controller_ip(std::nullopt);  // as before any discovery
        dm.refresh_device_status();  // no window ever built: nothing sent
        dm.open_device_management();
        dm.refresh_device_status();
        QCOMPARE(rc::label_text(dm.device_status_label), QStringLiteral("📡 DEVICE STATUS\n\nSTATUS: OFFLINE\nIP: ---"));
        app.set_controller_ip(board.address());
        dm.refresh_device_status();
        QTRY_COMPARE(rc::label_text(dm.device_status_label),
                 QString::fromStdString("📡 DEVICE STATUS\n\nSTATUS: ONLINE\nSSID: Reef\nIP: " + board.address() + "\nHW: VDV-1"));
        QCOMPARE(log_lines(app).last(), QStringLiteral("ok 🔄 Device status refreshed."));
        board.script("GET", "/api/hardware_id", FakeReply::json(404, "{}"));
        dm.refresh_device_status();
        QTRY_COMPARE(rc::label_text(dm.device_status_label), QStringLiteral("📡 DEVICE STATUS\n\nSTATUS: ERROR\nHTTP 404"));
        QCOMPARE(log_lines(app).last(), QStringLiteral("err ❌ Status refresh failed: HTTP 404"));
        dm.management_window->close();
        QTRY_VERIFY(!dm.device_status_label);
        dm.refresh_device_status();  // label gone: nothing sent
        QCOMPARE(board.requests_to("/api/hardware_id").size(), std::size_t(2));
    }

    void soft_reset_data() {
        QTest::addColumn<QString>("address");  // "none", "0.0.0.0", "board", "silent-port"
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("lines");
        const QString asked = "info 🔄 Soft Reset angefordert";
        QTest::newRow("no address") << "none" << 0 << QStringList{asked, "err ❌ No controller IP available."};
        QTest::newRow("0.0.0.0") << "0.0.0.0" << 0 << QStringList{asked, "err ❌ No controller IP available."};
        QTest::newRow("200") << "board" << 200 << QStringList{asked, "info ⚡ Sending reboot command to ADDR...", "ok ✅ Controller reboot initiated."};
        QTest::newRow("500") << "board" << 500 << QStringList{asked, "info ⚡ Sending reboot command to ADDR...", "warn ⚠️ Controller returned HTTP 500"};
        QTest::newRow("nothing listening") << "127.0.0.9:9" << 0
                                           << QStringList{asked, "info ⚡ Sending reboot command to 127.0.0.9:9...", "err ❌ Soft reset failed: *"};
        QTest::newRow("not an address") << "a b/c" << 0
                                        << QStringList{asked, "info ⚡ Sending reboot command to a b/c...", "err ❌ Soft reset failed: invalid controller address"};
    }
    void soft_reset() {
        QFETCH(QString, address);
        QFETCH(int, status);
        QFETCH(QStringList, lines);
        rc::test::FakeController board(controller());
        if (status) board.script("GET", "/api/reset", FakeReply::json(status, "{}"));
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = started(fx);
        if (address == "board") app.set_controller_ip(board.address());
        else if (address == "none") app.set_controller_ip(std::nullopt);
        else app.set_controller_ip(address.toStdString());
        const int before = log_lines(app).size();
        app.system_management()->open_device_management();
        app.system_management()->btn_reset->click();
        // Lines of the start-up (discovery, language switch) may still arrive meanwhile: compare the
        // lines of this press, in order, from its first one on.
        const auto matches = [&](const QString& got, QString want) {
            want.replace("ADDR", QString::fromStdString(board.address()));
            return want.endsWith('*') ? got.startsWith(want.chopped(1)) : got == want;
        };
        const auto press_lines = [&] {
            const QStringList all = log_lines(app).mid(before);
            QStringList own;
            for (const QString& l : all)
                if (own.size() < lines.size() && matches(l, lines[own.size()])) own << l;
            return own;
        };
        QTRY_COMPARE(press_lines().size(), lines.size());
        QCOMPARE(board.requests_to("/api/reset").size(), std::size_t(address == "board" ? 1 : 0));
    }

    // The reboot request runs in the background: the call returns with the request on its way,
    // and the reply is logged once it is in.
    void soft_reset_does_not_wait() {
        rc::test::FakeController board(controller());
        board.script("GET", "/api/reset", FakeReply::json(200, "{}", 1500));
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = started(fx);
        app.set_controller_ip(board.address());
        app.system_management()->soft_reset();
        QCOMPARE(log_lines(app).last(), QString::fromStdString("info ⚡ Sending reboot command to " + board.address() + "..."));
        QTRY_VERIFY_WITH_TIMEOUT(log_lines(app).contains(QStringLiteral("ok ✅ Controller reboot initiated.")), 10000);
    }

    void repair_starts_setup() {
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = started(fx);
        rc::set_port_lister([] { return std::vector<rc::SerialPortEntry>{}; });  // no board: the setup's box
        auto seen = rc::test::answer_next_box(QStringLiteral("OK"));
        const int before = log_lines(app).size();
        app.system_management()->open_device_management();
        app.system_management()->btn_repair->click();
        QTRY_VERIFY_WITH_TIMEOUT(seen->answered, 20000);
        QCOMPARE(seen->title, QStringLiteral("🔌 Hardware Error"));
        QCOMPARE(log_lines(app).value(before), QStringLiteral("info 🛠 Firmware Reparatur gestartet..."));
        QVERIFY(app.installer()->repair_mode);
        rc::set_port_lister({});
    }

    void selector() {
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = started(fx);
        app.setMinimumSize(0, 0);
        app.setGeometry(100, 50, 1550, 1020);
        QStringList logged;
        rc::FirmwareManager manager(fx.base_dir(), [&](const QString& l) { logged << l; }, &app, &rc::qt_firmware_windows());
        const Json entry = Json::parse(R"({"display_name": "Ziziv & Udur", "recommended": "v2",
            "firmwares": [{"file": "a.bin", "version": "v1"}, {"file": "b&c.bin", "version": "v2"}, {"file": "a.bin", "version": "v1b"}]})");
        auto* win = new rc::FirmwareSelectorWindow(manager, entry, &app);
        win->show();
        QCOMPARE(win->pos(), QPoint(615, 310));
        QCOMPARE(win->size(), QSize(520, 500));
        app.move(app.pos() + QPoint(40, 0));
        QTRY_COMPARE(win->pos(), QPoint(655, 310));
        QCOMPARE(win->radios[1]->text(), QStringLiteral("v2  - b&&c.bin"));  // "&" shown, not a mnemonic
        win->confirm_button->click();  // nothing checked: stays
        QCOMPARE(logged.last(), QStringLiteral("⚠️ [FIRMWARE] No firmware selected"));
        QVERIFY(win->isVisible());
        win->radios[2]->click();  // shares "a.bin" with the first row: both checked
        QVERIFY(win->radios[0]->isChecked() && win->radios[2]->isChecked() && !win->radios[1]->isChecked());
        QPointer<rc::FirmwareSelectorWindow> guard(win);
        win->confirm_button->click();
        QCOMPARE(logged.last(), QStringLiteral("⭐ [FIRMWARE] Selected: a.bin"));
        JSON_COMPARE(win->selected_fw["version"], "v1");  // the first of the two
        QTRY_VERIFY(!guard);

        // Through the manager, from a job's thread: the window shows on the UI thread and the job
        // waits for the confirmation.
        const auto shown = [&app]() -> rc::FirmwareSelectorWindow* {
            auto* s = app.findChild<rc::FirmwareSelectorWindow*>();
            return s && s->isVisible() ? s : nullptr;
        };
        for (const auto& [row, file] : {std::pair{1, "b&c.bin"}, std::pair{0, "a.bin"}}) {
            SelectorCall call(manager, entry);
            QTRY_VERIFY(shown());
            shown()->radios[row]->click();
            shown()->confirm_button->click();
            QTRY_VERIFY(call.returned.load());
            JSON_COMPARE(call.chosen["file"], file);
        }
        QVERIFY(logged.contains("📦 [FIRMWARE] Available versions: 3"));
        QVERIFY(logged.contains(" - v2 b&c.bin"));
        // The job's stop ends the wait with no choice.
        {
            SelectorCall call(manager, entry);
            QTRY_VERIFY(shown());
            QVERIFY(!call.returned.load());
            manager.stop.request_stop();
            QTRY_VERIFY(call.returned.load());
            JSON_COMPARE(call.chosen, nullptr);
            shown()->close();
        }
        JSON_COMPARE(manager.open_firmware_selector(Json::parse(R"({"firmwares": []})")), nullptr);
        QCOMPARE(logged.last(), QStringLiteral("❌ [FIRMWARE] No firmware entries found"));
    }

    // A firmware row reads on the dark ground and on every colour a chosen row takes (white on
    // orange kept 2.1:1, the radio's circle did not show): in the picture its text, its text under
    // the pointer and its radio's ring keep a contrast of 3 to the row's ground.
    void firmware_rows_read_on_their_colours() {
        QWidget main;
        main.setGeometry(0, 0, 1550, 1020);
        rc::FirmwareManager manager(QDir::tempPath(), [](const QString&) {}, &main, &rc::qt_firmware_windows());
        const Json entry = Json::parse(R"({"display_name": "Ziziv", "recommended": "v2",
            "firmwares": [{"file": "a.bin", "version": "v1"}, {"file": "b.bin", "version": "v2"}]})");
        auto* win = new rc::FirmwareSelectorWindow(manager, entry, &main);
        win->show();
        QWidget* row = win->rows[0];
        QRadioButton* radio = win->radios[0];
        QStyleOptionButton option;
        option.initFrom(radio);
        const QRect text = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).translated(radio->pos());
        const QRect ring = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio).translated(radio->pos());
        QVERIFY(!text.isEmpty() && !ring.isEmpty());
        const auto hover = [radio](bool on) {
            radio->setAttribute(Qt::WA_UnderMouse, on);
            const QPointF at = radio->rect().center();
            QHoverEvent event(on ? QEvent::HoverEnter : QEvent::HoverLeave, at, radio->mapToGlobal(at), on ? QPointF(-1, -1) : at);
            QApplication::sendEvent(radio, &event);
        };
        std::set<QRgb> grounds;
        for (int click = 0; click < 300 && grounds.size() < 7; ++click) {
            if (click > 0) radio->click();
            QImage pictures[2];
            for (const bool hovered : {false, true}) {
                hover(hovered);
                pictures[hovered] = row->grab().toImage();
                const QColor ground = pictures[hovered].pixelColor(row->width() - 4, row->height() / 2);
                grounds.insert(ground.rgb());
                for (const QRect& part : {text, ring}) {
                    const double best = rc::test::sharpest_contrast(pictures[hovered], part, ground);
                    QVERIFY2(best >= 3.0, qPrintable(QStringLiteral("%1%2 on %3: %4:1")
                                                         .arg(part == text ? "text" : "ring", hovered ? " under the pointer" : "",
                                                              ground.name())
                                                         .arg(best, 0, 'f', 2)));
                }
            }
            hover(false);
            if (click == 0) QVERIFY(pictures[0] != pictures[1]);  // the pointer shows on the dark row
        }
        QCOMPARE(grounds.size(), std::size_t(7));  // the dark row and the six colours of a chosen one
        win->close();
    }

    void picker_and_message() {
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = started(fx);
        // The picker returns at once and tells the pressed path, or none, when it has gone.
        std::optional<std::optional<QString>> picked;
        QWidget* picker = rc::cyber_firmware_picker(&app, {"/c/a.bin", "/c/b.bin"}, [&](std::optional<QString> p) { picked = p; });
        QVERIFY(picker->isVisible() && !picked);
        for (auto* b : picker->findChildren<QPushButton*>())
            if (b->text() == "/c/b.bin") b->click();
        QTRY_VERIFY(picked);
        QCOMPARE(picked->value_or("none"), QStringLiteral("/c/b.bin"));
        picked.reset();
        picker = rc::cyber_firmware_picker(&app, {"/c/a.bin"}, [&](std::optional<QString> p) { picked = p; });
        picker->close();
        QTRY_VERIFY(picked);
        QVERIFY(!*picked);
        QWidget* msg = rc::cyber_message(&app, "Firmware Manager", "No firmware information available for esp32.", "warning");
        QVERIFY(msg->isVisible());  // returned while still shown
        QCOMPARE(msg->size(), QSize(420, 220));
        QPointer<QWidget> guard(msg);
        msg->findChild<QPushButton*>()->click();
        QTRY_VERIFY(!guard);
    }
};

QTEST_MAIN(TestSystemWindows)
#include "test_system_windows.moc"
