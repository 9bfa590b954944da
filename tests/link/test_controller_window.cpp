// The real main window against fake controllers on 127.0.4.X (port 80): the start-up discovery and
// its end step, the setup button, SYNC with its search and retry, the manual clock, the template
// selector and toast, DELETE and the schedule wipe.
#include <QApplication>
#include <QCalendarWidget>
#include <QTableView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>

#include "app/main_window.h"
#include "common/platform.h"
#include "common/json.h"
#include "common/threading.h"
#include "fakes/app_fixture.h"
#include "fakes/silent_listener.h"
#include "fakes/console_capture.h"
#include "fakes/dialogs.h"
#include "sim/fake_controller.h"
#include "fakes/scoped.h"
#include "ui/link/window_network_manager.h"
#include "ui/link/link_popups.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/theme/cyber_ui.h"
#include "ui/theme/status_ring.h"
#include "fakes/window_parts.h"

using rc::test::FakeController;
using rc::test::FakeReply;

namespace {

// Port 80 is what an address without a port implies, and the tests type bare addresses into the
// window's field. The caller owns the controller and has to keep it for as long as the window may
// still talk to it.
std::unique_ptr<FakeController> board(const std::string& ip) {
    FakeController::Options o;
    o.host = ip;
    o.http_port = 80;
    o.udp_port = -1;
    return std::make_unique<FakeController>(o);
}

// The window with its start-up discovery over `prefix` finished.
rc::VuvoDIVApp& started(rc::test::AppFixture& fx, const char* prefix) {
    // Set before start(), because the start-up discovery may read the prefix as soon as it begins.
    // qputenv acts on the whole process, so the value outlasts this call, and a test that needs
    // another range has to set its own.
    qputenv("REEFCANVAS_LAN_FALLBACK_PREFIX", prefix);
    rc::VuvoDIVApp& app = fx.start();
    // A sweep over silent addresses may already have ended before the first look.
    static_cast<void>(QTest::qWaitFor([&] { return app.discover_running(); }, 5000));
    // QFAIL ends in a plain return by default, which does not fit a function with a result, so
    // qFail is called directly. It records the failure but does not stop the calling test, which
    // goes on with the window it gets.
    if (!QTest::qWaitFor([&] { return !app.discover_running(); }, 20000))
        QTest::qFail("discovery did not end", __FILE__, __LINE__);
    return app;
}

// Call this after the discovery has ended: the end step writes an address into the same field and
// would replace the text given here.
void set_field(rc::VuvoDIVApp& app, const QString& text) { rc::test::sidebar(app)->ip_entry->setText(text); }

// Records the text a label shows each time its style (colour) changes.
struct StyleWatch : QObject {
    // One entry per style change, in the order they came, as "text | style sheet". A test can
    // therefore check the text and its colour together, and the size tells how often the style
    // changed.
    QStringList seen;
    // The text is read at the moment the style changes, so a label that gets its new text only
    // after its new style is recorded with the old text.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::StyleChange)
            if (auto* l = qobject_cast<QLabel*>(o)) seen << rc::label_text(l) + QStringLiteral(" | ") + l->styleSheet();
        // False passes the event on, so the watched label still handles its own style change; true
        // would swallow it.
        return false;
    }
};

}  // namespace

// Qt Test runs the private slots one by one and feeds each from the slot of the same name ending
// in _data, where there is one. Tests with fake controllers create them before the fixture: locals
// are destroyed in reverse order, so the window goes first, while its peers still exist.
class TestControllerWindow : public QObject {
    Q_OBJECT
private slots:
    void discovery_finds_the_controller() {
        // The controller's answer trickles out until the test releases it, so the sweep is still
        // on while the test looks (a probe waits up to 2 s for a reply that keeps coming).
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto found = board("127.0.4.42");
        // The address is sent in lower case on purpose: the check further down expects
        // AA:BB:CC:00:11:22, so the program has to turn it into upper case.
        FakeReply answer = FakeReply::json(200, R"({"mac": "aa:bb:cc:00:11:22", "ssid": "Office-WLAN"})");
        answer.held_until = release;
        found->script("GET", "/api/hardware_id", answer);
        qputenv("REEFCANVAS_LAN_FALLBACK_PREFIX", "127.0.4.");
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = fx.start();
        // The field is disabled before the sweep can end, to show that the end step still writes
        // the found address into it and leaves it disabled.
        rc::test::sidebar(app)->ip_entry->setEnabled(false);
        // Unlike in started(), missing the running state is a failure here: the held answer keeps
        // the sweep on, so there is time to see it. Without this step the wait for the end could
        // pass before the sweep had begun.
        QVERIFY(QTest::qWaitFor([&] { return app.discover_running(); }, 5000));
        // The UI thread keeps serving its queue while the sweep runs.
        bool served_while_running = false;
        // The flag turns true only if the posted call is served during the sweep. Were the UI
        // thread blocked until the end, the call would run too late, store false, and the wait
        // below would time out.
        rc::post_to_ui([&] { served_while_running = app.discover_running(); });
        QTRY_VERIFY_WITH_TIMEOUT(served_while_running, 5000);
        QCOMPARE(rc::test::sidebar(app)->btn_hw_setup->text(), QStringLiteral("🔎 Board wird geprüft..."));
        *release = true;
        QTRY_VERIFY_WITH_TIMEOUT(!app.discover_running(), 20000);

        QCOMPARE(rc::test::sidebar(app)->ip_entry->text(), QStringLiteral("127.0.4.42"));
        QVERIFY(!rc::test::sidebar(app)->ip_entry->isEnabled());  // kept as it was
        QVERIFY(app.board_found());
        QCOMPARE(app.controller_ip().value_or(""), std::string("127.0.4.42"));
        QCOMPARE(app.hardware_id(), std::string("AA:BB:CC:00:11:22"));
        QCOMPARE(app.real_ssid(), std::string("Office-WLAN"));
        QCOMPARE(rc::label_text(rc::test::sidebar(app)->gui_network_title), QStringLiteral("Network:"));
        QCOMPARE(rc::label_text(rc::test::sidebar(app)->gui_network_ssid), QStringLiteral("Office-WLAN"));
        QCOMPARE(rc::test::sidebar(app)->btn_hw_setup->text(), QStringLiteral("⚙️ System Management"));
        const QString log = fx.log_text();
        const qsizetype a = log.indexOf(QStringLiteral("📡 Wi-Fi Radar: VuvoDIV Mini successfully located at 127.0.4.42"));
        const qsizetype b = log.indexOf(QStringLiteral("🔌 Interface Status: Connected via Wi-Fi Connection"));
        const qsizetype c = log.indexOf(QStringLiteral("📝 Configuration address field locked to 127.0.4.42"));
        // indexOf gives -1 for a missing line, so this one condition proves both presence and
        // order. With a = 40 and the second line missing, b is -1 and a < b fails.
        QVERIFY(a >= 0 && a < b && b < c);
    }

    // Both rows sweep a range where this test starts no controller. They differ only in whether a
    // serial port is known, which decides the address the program falls back to and whether it
    // logs the outcome.
    void discovery_without_controller_data() {
        QTest::addColumn<QString>("port");
        QTest::newRow("no serial port") << "";
        QTest::newRow("board on USB") << "/dev/ttyUSB0";
    }
    void discovery_without_controller() {
        QFETCH(QString, port);
        rc::test::ScopedEnv env({"REEFCANVAS_FALLBACK_CONTROLLER_IP"});
        qputenv("REEFCANVAS_LAN_FALLBACK_PREFIX", "127.0.5.");
        qputenv("REEFCANVAS_FALLBACK_CONTROLLER_IP", "127.0.5.9");
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = fx.start();
        // The port is set right after start(), before the discovery's end is awaited, so that the
        // end step can take it into account.
        if (!port.isEmpty()) app.network()->set_serial_port(port.toStdString());
        QVERIFY(QTest::qWaitFor([&] { return app.discover_running(); }, 5000));
        QTRY_VERIFY_WITH_TIMEOUT(!app.discover_running(), 20000);
        QCOMPARE(rc::test::sidebar(app)->btn_hw_setup->text(), QStringLiteral("🔌 VuvoDIV Setup"));
        QCOMPARE(rc::label_text(rc::test::sidebar(app)->gui_network_ssid), QString());
        QCOMPARE(rc::test::sidebar(app)->ip_entry->text(), QStringLiteral("192.168.4.1"));
        QVERIFY(!app.board_found());
        if (port.isEmpty()) {
            QCOMPARE(app.controller_ip().value_or(""), std::string("127.0.5.9"));
            QVERIFY(!fx.log_text().contains(QStringLiteral("Radar")));
        } else {
            QCOMPARE(app.controller_ip().value_or(""), std::string("192.168.4.1"));
            // This line is waited for, as it may come after the running flag has dropped. The two
            // checks below do not wait, so their lines have to be in the log by then. The port
            // /dev/ttyUSB0 is shown without its directory.
            QTRY_VERIFY(fx.log_text().contains(QStringLiteral("🔌 Interface Status: Connected via USB-Serial Cable (ttyUSB0)")));
            QVERIFY(fx.log_text().contains(QStringLiteral("📡 Wi-Fi Radar: Network connection unreachable.")));
            QVERIFY(fx.log_text().contains(QStringLiteral("📝 Configuration address field locked to 192.168.4.1 (USB-REPL)")));
        }
    }

    // The rows fix the order of precedence: force, then found, then running. With found and
    // running both true the button offers the management; adding force to the same two flags gives
    // the setup text instead.
    void setup_button_states_data() {
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("text");
        QTest::newRow("found beats running") << true << true << false << "⚙️ System Management";
        QTest::newRow("running") << false << true << false << "🔎 Board wird geprüft...";
        QTest::newRow("neither") << false << false << false << "🔌 VuvoDIV Setup";
        QTest::newRow("forced setup") << true << true << true << "🔌 VuvoDIV Setup";
    }
    void setup_button_states() {
        QFETCH(bool, found);
        QFETCH(bool, running);
        QFETCH(bool, force);
        QFETCH(QString, text);
        rc::test::AppFixture fx;
        // The discovery has to be over before the flags are set by hand, because its end step also
        // changes this button and could overwrite the state under test.
        rc::VuvoDIVApp& app = started(fx, "127.0.5.");
        app.set_board_found(found);
        app.set_discover_running(running);
        app.setup_lab_override_button(force);
        QPushButton* b = rc::test::sidebar(app)->btn_hw_setup;
        QCOMPARE(b->text(), text);
        QVERIFY(b->isEnabled());
        // The rows "neither" and "forced setup" both come here, since they show the same text. The
        // forced row proves that the click starts the setup although a board counts as found.
        if (text == QStringLiteral("🔌 VuvoDIV Setup")) {
            // The setup starts: busy button, a port scan (none here: the no-device box), the button back.
            rc::set_port_lister([] { return std::vector<rc::SerialPortEntry>{}; });
            // Armed before the click, so that the helper is already waiting when the box appears.
            auto seen = rc::test::answer_next_box(QStringLiteral("OK"));
            QTest::mouseClick(b, Qt::LeftButton);
            // Checked without a wait: the click handler itself has to set the busy text, before
            // the scan reports anything.
            QCOMPARE(b->text(), QStringLiteral("⚡ Richte ein..."));
            QTRY_VERIFY_WITH_TIMEOUT(seen->answered, 20000);
            // The test's lister is taken out only after the box was answered, as the scan may call
            // it until then. Left in place, it would also serve the rows and tests that follow.
            rc::set_port_lister({});
            QTRY_VERIFY(b->isEnabled());
            return;
        }
        QTest::mouseClick(b, Qt::LeftButton);  // its command runs (checking: nothing) without failing
        QCOMPARE(b->text(), text);
    }

    void clock_sync_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("status");  // the controller's answer at 127.0.4.50
        // Pieces of log text in the order they have to appear. The last one also tells the test
        // that the sync has come to its end.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("flash");
        // The scripted rtc array is [2026, 4, 7, 1, 9, 5, 3, 0]. Its first three numbers give
        // 07.04.2026 and the fifth to seventh give 09:05:03; the fourth and the last do not show
        // up in the line.
        QTest::newRow("read-back") << "127.0.4.50" << "127.0.4." << 200
                                   << QStringList{"⏰ VuvoDIV RTC gesetzt: 09:05:03 07.04.2026",
                                                  "✓ Hardware: Time synced to VuvoDIV (127.0.4.50)."}
                                   << true;
        QTest::newRow("refused") << "127.0.4.50" << "127.0.4." << 500 << QStringList{"⚠ Time Sync HTTP 500 (127.0.4.50)"} << false;
        QTest::newRow("search and retry") << "127.0.4.51" << "127.0.4." << 200
                                          << QStringList{"⚠ Time Sync failed (127.0.4.51), searching controller: ",
                                                         "📶 [GUI] IP-Feld automatisch auf neue Heimnetz-IP 127.0.4.50 umgestellt!",
                                                         "✓ Hardware: Time synced after IP recovery (127.0.4.50)."}
                                          << true;
        QTest::newRow("retry refused") << "127.0.4.51" << "127.0.4." << 503
                                       << QStringList{"📶 [GUI] IP-Feld automatisch auf neue Heimnetz-IP 127.0.4.50 umgestellt!",
                                                      "⚠ Time Sync HTTP 503 (127.0.4.50)"}
                                       << false;
        QTest::newRow("nothing found") << "127.0.5.51" << "127.0.5." << 200
                                       << QStringList{"❌ Connection timeout to ESP32 (127.0.5.51): Node unreachable."} << false;
    }
    void clock_sync() {
        QFETCH(QString, field);
        QFETCH(QString, prefix);
        QFETCH(int, status);
        QFETCH(QStringList, lines);
        QFETCH(bool, flash);
        auto controller = board("127.0.4.50");
        // A controller whose clock reads back a fixed time (the simulated one reads back what was set).
        controller->script("POST", "/api/sync_time",
                           status == 200 ? FakeReply::json(200, R"({"status": "ok", "rtc": [2026, 4, 7, 1, 9, 5, 3, 0]})")
                                         : FakeReply::json(status, "{}"));
        rc::test::AppFixture fx;
        // The temporary byte array behind constData() lives until the end of this whole statement,
        // so the pointer stays valid throughout the call. It must not be stored for later use.
        rc::VuvoDIVApp& app = started(fx, prefix.toLatin1().constData());
        // The blanks around the address are part of the test: the expected lines name it without
        // them, so the window has to trim the field before using it.
        set_field(app, QStringLiteral(" ") + field + QStringLiteral(" "));
        StyleWatch watch;
        // Installed just before the click, so style changes made during start-up are not counted.
        // The watcher is destroyed before the window, and Qt drops a filter object that no longer
        // exists.
        rc::test::lbl_board_clock(app)->installEventFilter(&watch);
        QTest::mouseClick(rc::test::btn_time_sync(app), Qt::LeftButton);
        QVERIFY(fx.log_text().contains(QStringLiteral("🕒 Synchronisiere Echtzeit-Uhr... ")));
        // The sync runs on after the click has returned, so the order of the lines is looked at
        // only once the last one is there.
        QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(lines.last()), 20000);
        // Each search starts where the previous text was found, not at the top, so the texts have
        // to follow one another. A text that appears only earlier in the log gives -1 and fails.
        qsizetype at = 0;
        for (const QString& line : lines) {
            const qsizetype next = fx.log_text().indexOf(line, at);
            QVERIFY2(next >= 0, qPrintable(line));
            at = next;
        }
        // Flash (green) only after a 200, then back to the sync's own time in the label's colour.
        if (flash) {
            // Two style changes are expected, the flash and the return to normal, so the wait
            // lasts until the label has gone back.
            QTRY_COMPARE_WITH_TIMEOUT(watch.seen.size(), 2, 10000);
            QVERIFY2(watch.seen[0].startsWith(QStringLiteral("⚡ TIME SYNCHRONIZED! | ")) && watch.seen[0].contains(QStringLiteral("#00FF00")),
                     qPrintable(watch.seen[0]));
            QVERIFY2(watch.seen[1].startsWith(QStringLiteral("🕒 Board Time: ")) && watch.seen[1].contains(QStringLiteral("#00FFCC")),
                     qPrintable(watch.seen[1]));
        } else {
            // That something does not happen can only be checked after giving it time: a wrongly
            // started flash would show up within this wait.
            QTest::qWait(300);
            QVERIFY(watch.seen.isEmpty());
        }
        if (lines.join(QString()).contains(QStringLiteral("umgestellt")))  // the search rewrote the field
            QCOMPARE(rc::test::sidebar(app)->ip_entry->text(), QStringLiteral("127.0.4.50"));
        const auto posts = controller->requests_to("/api/sync_time");
        if (prefix == QStringLiteral("127.0.4.")) {
            QCOMPARE(posts.size(), std::size_t(1));
            const rc::Json body = rc::Json::parse(posts[0].body);
            QCOMPARE(body.begin().key(), std::string("cmd"));
            // The flag has to go out as a number such as 0 or 1: a JSON true or false would not
            // pass is_number_integer().
            QVERIFY(body["is_dst"].is_number_integer());
            QVERIFY(body["second"].is_number_integer());
        }
    }

    // The accepted entries are three spellings of the same time, so the test can expect 07:05 for
    // each of them: padded, without leading zeros, and with blanks around both parts.
    void manual_clock_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("07:05") << "07:05" << true;
        QTest::newRow("7:5") << "7:5" << true;
        QTest::newRow("blanks") << " 07 : 05 " << true;
        // Each refused entry breaks a different rule: the hour and the minute one past their last
        // value, a sign, no colon, letters, a stray letter after a digit, and nothing at all.
        for (const char* bad : {"24:00", "12:60", "-1:30", "1230", "ab:cd", "12:5x", ""}) QTest::newRow(bad) << bad << false;
    }
    void manual_clock() {
        QFETCH(QString, entry);
        QFETCH(bool, accepted);
        auto controller = board("127.0.4.60");
        rc::test::AppFixture fx;
        // The discovery sweeps 127.0.5., away from the board at 127.0.4.60. That keeps the board's
        // request list free of probes, so an empty list means nothing was sent and the first entry
        // is the clock request.
        rc::VuvoDIVApp& app = started(fx, "127.0.5.");
        set_field(app, QStringLiteral("127.0.4.60"));
        app.open_manual_time_popup();
        auto* popup = app.findChild<rc::ManualTimePopup*>();
        QVERIFY(popup && popup->isVisible());
        popup->cal->setSelectedDate(QDate(2026, 8, 15));
        popup->entry_time->setText(entry);
        QTest::mouseClick(popup->btn_save, Qt::LeftButton);
        if (!accepted) {
            QVERIFY(fx.log_text().contains(QStringLiteral("❌ Zeit-Format ungültig! Bitte HH:MM eingeben.")));
            QVERIFY(popup->isVisible());
            // A request sent in the background would arrive only after the click has returned, so
            // the list is checked after a pause.
            QTest::qWait(200);
            QVERIFY(controller->requests().empty());
            return;
        }
        QVERIFY(fx.log_text().contains(QStringLiteral("🕒 Manuelle Zeit gesetzt: 15.08.2026 07:05:00")));
        // The wait has to come before requests()[0] is read, since the list may still be empty
        // right after the click.
        QVERIFY(controller->wait_for_requests(1));
        const rc::Json body = rc::Json::parse(controller->requests()[0].body);
        QCOMPARE(body["hour"].get<int>(), 7);
        QCOMPARE(body["minute"].get<int>(), 5);
        QCOMPARE(body["second"].get<int>(), 0);
        // The chosen date, 15 August, lies in summer time, hence 1. The seconds are 0 because the
        // entry holds only hours and minutes.
        QCOMPARE(body["is_dst"].get<int>(), 1);
        QCOMPARE(body["month"].get<int>(), 8);
        // findChild also returns hidden widgets, so this waits until the pop-up has been deleted
        // and not merely closed.
        QTRY_VERIFY(!app.findChild<rc::ManualTimePopup*>());
    }

    // The calendar's weekday row and day cells sit on the dark theme with light text; no week column.
    void manual_clock_calendar_is_dark() {
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = fx.start();
        app.open_manual_time_popup();
        auto* popup = app.findChild<rc::ManualTimePopup*>();
        QVERIFY(popup && popup->isVisible());
        popup->cal->setSelectedDate(QDate(2026, 8, 1));  // a Saturday: the selection stays off the cells below
        auto* view = popup->cal->findChild<QTableView*>();
        QVERIFY(view);
        // Lets the pending layout and paint work of the new pop-up and the date change take place
        // before the picture is made.
        QApplication::processEvents();
        // The cell positions below are in widget coordinates and are used as pixel positions in
        // this picture. The two agree at a device pixel ratio of 1.
        const QImage shot = view->grab().toImage();
        // Row 0 holds the weekday names; the others the days.
        for (int row : {0, 3}) {
            const QRect cell = view->visualRect(view->model()->index(row, 3));
            QVERIFY(cell.isValid());
            // One pixel in from the corner lies clear of the centred text, so this is the cell's
            // background. Lightness runs from 0 for black to 255 for white.
            const QColor background = shot.pixelColor(cell.left() + 1, cell.top() + 1);
            QVERIFY2(background.lightness() < 80, qPrintable(QStringLiteral("row %1: %2").arg(row).arg(background.name())));
            // Smoothed letters have many half-dark edge pixels, so the brightest pixel of the cell
            // stands for the text colour. The loops include bottom() and right(), which QRect
            // defines as the last row and column inside.
            int brightest = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) brightest = std::max(brightest, shot.pixelColor(x, y).lightness());
            QVERIFY2(brightest > 160, qPrintable(QStringLiteral("row %1: text %2").arg(row).arg(brightest)));
        }
        QCOMPARE(popup->cal->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
    }

    void template_selector_and_toast() {
        auto controller = board("127.0.4.70");
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = started(fx, "127.0.5.");
        set_field(app, QStringLiteral("127.0.4.70"));
        QTest::mouseClick(rc::test::btn_set_active(app), Qt::LeftButton);
        rc::TemplateSelector* popup = nullptr;
        // The list is fetched in the background, so the pop-up appears some time after the click.
        // The assignment inside the condition keeps the pointer from the look that succeeded.
        QTRY_VERIFY_WITH_TIMEOUT((popup = app.findChild<rc::TemplateSelector*>()) != nullptr, 10000);
        QVERIFY(rc::test::btn_set_active(app)->isEnabled());
        // Nothing is scripted for the list here, so the fake controller answers with its own
        // templates, Riff Tag and Nacht, of which Nacht is active.
        QCOMPARE(popup->radios.size(), 2);
        QVERIFY(!popup->radios[0]->isChecked());
        QVERIFY(popup->radios[1]->isChecked());  // the active one
        // A refusal keeps the pop-up open.
        controller->script_once("POST", "/api/set_active_template", FakeReply::json(500, "{}"));
        auto refused = rc::test::answer_next_box(QStringLiteral("OK"));
        QTest::mouseClick(popup->btn_confirm, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(refused->answered, 10000);
        QCOMPARE(refused->title, QStringLiteral("ACTIVE ERROR"));
        QVERIFY(popup->isVisible());
        // The second press activates, closes and shows the toast.
        QTRY_VERIFY(popup->btn_confirm->isEnabled());
        // The scripted refusal was for one request only, so this press gets the fake controller's
        // normal answer.
        QTest::mouseClick(popup->btn_confirm, Qt::LeftButton);
        QWidget* toast = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((toast = app.findChild<QWidget*>(QStringLiteral("template_toast"))) != nullptr, 10000);
        // The refused press also left a request, so the activation that worked is the last one.
        // The body is compared as text, including the blank after the colon.
        QCOMPARE(controller->requests_to("/api/set_active_template").back().body, std::string(R"({"template": "Nacht"})"));
        const QRect g = app.geometry();
        // The toast is placed relative to the middle of the window. For a window at (100, 50)
        // measuring 1200 by 800 its corner is at 100 + 600 - 180 = 520 and 50 + 400 - 60 = 390.
        QCOMPARE(toast->pos(), QPoint(g.x() + g.width() / 2 - 180, g.y() + g.height() / 2 - 60));
        QCOMPARE(toast->findChild<QLabel*>()->text(), QStringLiteral("✓ TEMPLATE ACTIVATED\n\nNacht"));
        QTRY_VERIFY(!app.findChild<rc::TemplateSelector*>());
        QTRY_VERIFY_WITH_TIMEOUT(!app.findChild<QWidget*>(QStringLiteral("template_toast")), 10000);
    }

    // Seven thousand names: the program keeps answering while the list grows. Each turn of the
    // event loop adds at most a hundred buttons, and the work of a turn does not grow with the
    // list: the window's layout holds only the rows it can show (a layout of every row is laid out
    // anew, every row measured again, on each turn). The rows shown are whole and inside the
    // window, the button too; every name has its button, in order, the active one checked.
    void long_template_list_keeps_the_program_answering() {
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = started(fx, "127.0.5.");
        QStringList names;
        for (int i = 0; i < 7000; ++i) names << QStringLiteral("Vorlage %1").arg(i);
        // The pop-up is built directly with its list, so no controller is needed. The QPointer
        // turns null if the pop-up is deleted, which the timer's function checks before it touches
        // it.
        QPointer<rc::TemplateSelector> popup = new rc::TemplateSelector(app, app.network(), &app, "127.0.4.71", names, names[4321]);
        popup->show();
        // Starting from the buttons that already exist after show() puts the first batch under the
        // same limit of a hundred as the later ones.
        qsizetype seen = popup->radios.size(), most_per_turn = seen;
        int most_laid_out = 0;
        QTimer turn;  // fires once per pass of the event loop
        connect(&turn, &QTimer::timeout, &app, [&] {
            if (!popup) return;
            most_per_turn = std::max(most_per_turn, popup->radios.size() - seen);
            seen = popup->radios.size();
            most_laid_out = std::max(most_laid_out, popup->layout()->count());
        });
        turn.start(0);
        QTRY_VERIFY_WITH_TIMEOUT(popup->complete(), 60000);
        turn.stop();
        popup->layout()->activate();  // the last batch's layout pass
        QVERIFY2(most_per_turn <= 100, qPrintable(QString::number(most_per_turn)));
        QVERIFY2(most_laid_out <= 30, qPrintable(QString::number(most_laid_out)));
        QCOMPARE(popup->radios.size(), names.size());
        // Steps of 997 take eight samples, from 0 to 6979, enough to notice a shift or a swapped
        // batch without comparing every name. The last name is checked separately below.
        for (qsizetype i = 0; i < names.size(); i += 997) QCOMPARE(popup->radios[i]->text(), names[i]);
        QCOMPARE(popup->radios.last()->text(), QStringLiteral("Vorlage 6999"));
        QVERIFY(popup->radios[4321]->isChecked());
        QCOMPARE(popup->selected_template(), QStringLiteral("Vorlage 4321"));
        int shown = 0;
        for (QRadioButton* r : popup->radios) {
            if (!r->isVisible()) continue;
            ++shown;
            // A widget's geometry is given in its parent's coordinates, so this comparison needs
            // the buttons to be direct children of the pop-up.
            QVERIFY(popup->rect().contains(r->geometry()));
            // A row squeezed by the layout would be lower than its size hint and cut its text.
            QCOMPARE(r->height(), r->sizeHint().height());
        }
        // Without this the loop above would also pass if no row were visible at all.
        QVERIFY2(shown >= 5, qPrintable(QString::number(shown)));
        QVERIFY(popup->btn_confirm->isVisible() && popup->rect().contains(popup->btn_confirm->geometry()));
        popup->close();
    }

    // The pop-up is closed while the board is still answering: the outcome still reaches the user.
    void template_outcome_after_the_popup_closed_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("activated") << 200;
        QTest::newRow("refused") << 500;
    }
    void template_outcome_after_the_popup_closed() {
        QFETCH(int, status);
        auto controller = board("127.0.4.74");
        controller->script("POST", "/api/set_active_template", FakeReply::json(status, "{}", 1500));
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = started(fx, "127.0.5.");
        set_field(app, QStringLiteral("127.0.4.74"));
        app.open_active_template_selector();
        rc::TemplateSelector* popup = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((popup = app.findChild<rc::TemplateSelector*>()) != nullptr, 10000);
        rc::test::ConsoleCapture console;
        std::shared_ptr<rc::test::SeenBox> box;
        // Only a refusal brings up a box, so the helper is armed just for that row, and before the
        // click that leads to it.
        if (status != 200) box = rc::test::answer_next_box(QStringLiteral("OK"), {}, 20000);
        QTest::mouseClick(popup->btn_confirm, Qt::LeftButton);
        // The board has received the activation but its answer is still to come; closing the
        // pop-up at this point is the case under test. The discovery sweeps another range, so the
        // count holds no probes.
        QVERIFY(controller->wait_for_requests(2));  // the list, then the activation
        popup->close();
        // The pop-up has to be gone before the outcome is looked for, so the toast and the box
        // cannot depend on it. The toast is found as a child of the main window.
        QTRY_VERIFY(!app.findChild<rc::TemplateSelector*>());
        if (status == 200) {
            QTRY_VERIFY_WITH_TIMEOUT(app.findChild<QWidget*>(QStringLiteral("template_toast")) != nullptr, 10000);
            QTRY_VERIFY(console.text().contains("✅ TEMPLATE ACTIVATED: Nacht"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(box->answered, 10000);
            QCOMPARE(box->title, QStringLiteral("ACTIVE ERROR"));
            QVERIFY(!console.text().contains("TEMPLATE ACTIVATED"));
        }
    }

    void template_preselect_only_on_exact_match() {
        auto controller = board("127.0.4.73");
        // The active name differs from the listed one only in its first letter, nacht against
        // Nacht. A comparison that ignores case would check the second button.
        controller->script("GET", "/api/templates", FakeReply::json(200, R"({"templates": ["Riff Tag", "Nacht"], "active": "nacht"})"));
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = started(fx, "127.0.5.");
        set_field(app, QStringLiteral("127.0.4.73"));
        app.open_active_template_selector();
        rc::TemplateSelector* popup = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((popup = app.findChild<rc::TemplateSelector*>()) != nullptr, 10000);
        QVERIFY(!popup->radios[0]->isChecked() && !popup->radios[1]->isChecked());
        auto box = rc::test::answer_next_box(QStringLiteral("OK"));
        QTest::mouseClick(popup->btn_confirm, Qt::LeftButton);
        QTRY_VERIFY(box->answered);
        QCOMPARE(box->title, QStringLiteral("NO SELECTION"));
        QVERIFY(popup->isVisible());
        // Confirming without a choice has to stop in the program; the controller must not get a
        // request with an empty or guessed name.
        QVERIFY(controller->requests_to("/api/set_active_template").empty());
    }

    // Only an empty list from the controller asks for a template; every failure says what failed.
    void template_list_failures_data() {
        QTest::addColumn<int>("status");  // 0: nobody at the address; -1: a 200 whose list is cut short; -2: never answers
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");  // a message ending in ": " is followed by the client's error text
        const QString not_loaded = QStringLiteral("⚠️ Template list not loaded: ");
        const QString upload = QStringLiteral("⚠️ Please upload a template first.");
        QTest::newRow("empty list") << 200 << R"({"templates": [], "active": null})" << "NO TEMPLATES" << upload;
        QTest::newRow("missing list") << 200 << R"({"active": "x"})" << "NO TEMPLATES" << upload;
        // The list itself is complete and readable JSON. Only the announced length shows that the
        // answer was cut, so the program may not accept it just because it parses.
        QTest::newRow("cut list") << -1 << R"({"templates": ["Nacht"], "active": null})" << "CONNECTION ERROR" << not_loaded;
        QTest::newRow("404") << 404 << "{}" << "TEMPLATE ERROR" << not_loaded + "the controller answered with status 404.";
        // The body holds a usable list, yet the row expects an error: the status has to be checked
        // before the body is read.
        QTest::newRow("500") << 500 << R"({"templates": ["Nacht"]})" << "TEMPLATE ERROR"
                             << not_loaded + "the controller answered with status 500.";
        QTest::newRow("not json") << 200 << "garbage" << "TEMPLATE ERROR" << not_loaded + "the controller's answer is no template list.";
        QTest::newRow("list not a list") << 200 << R"({"templates": "Nacht"})" << "TEMPLATE ERROR"
                                         << not_loaded + "the controller's answer is no template list.";
        QTest::newRow("unreachable") << 0 << "" << "CONNECTION ERROR" << not_loaded;
        QTest::newRow("time-out") << -2 << "" << "CONNECTION ERROR" << not_loaded + "read timed out";
    }
    void template_list_failures() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, title);
        QFETCH(QString, message);
        auto controller = board("127.0.4.71");
        // The rows with status 0 and -2 never reach this script, as their field points to another
        // address. The row with -1 scripts the same path again below.
        controller->script("GET", "/api/templates", FakeReply::json(status, body.toStdString()));
        // A whole list, then the peer closes before the length it announced.
        if (status == -1)
            controller->script("GET", "/api/templates",
                               FakeReply::raw_bytes("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + body.toStdString()));
        rc::test::SilentListener silent(4);
        QVERIFY(silent.ok());
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = started(fx, "127.0.5.");
        // The field takes a host with its port, so the listener's URL is cut down to that by
        // removing the scheme and the slash.
        const QString silent_address = QString::fromStdString(silent.url()).remove(QStringLiteral("http://")).remove(QLatin1Char('/'));
        // -2 goes to the listener that never answers, 0 to an address without a controller, and
        // the other rows to the scripted board.
        set_field(app, status == -2 ? silent_address : status ? QStringLiteral("127.0.4.71") : QStringLiteral("127.0.4.72"));
        auto box = rc::test::answer_next_box(QStringLiteral("OK"));
        app.open_active_template_selector();
        // The limit has to be longer than the client's own read time-out, or the row without an
        // answer would fail here first.
        QTRY_VERIFY_WITH_TIMEOUT(box->answered, 15000);
        QCOMPARE(box->title, title);
        if (message.endsWith(QStringLiteral(": "))) {
            // The client's error text may vary, so only the fixed start is compared, plus the fact
            // that something follows it.
            QVERIFY2(box->message.startsWith(message) && box->message.size() > message.size(), qPrintable(box->message));
        } else {
            QCOMPARE(box->message, message);
        }
        QVERIFY(!app.findChild<rc::TemplateSelector*>());
    }

    void delete_and_wipe_data() {
        QTest::addColumn<QString>("action");  // "delete", "delete-no", "wipe", "wipe-no"
        QTest::addColumn<int>("status");      // 0: nobody at the address
        QTest::addColumn<QString>("line");
        // Text the log must not hold once the action has ended; an empty entry skips the check. It
        // keeps a failed wipe from being reported as a success as well.
        QTest::addColumn<QString>("absent");
        QTest::newRow("delete") << "delete" << 200 << "✓ Success: Active JSON schedules purged from controller flash." << "";
        QTest::newRow("delete no") << "delete-no" << 200 << "" << "";
        QTest::newRow("wipe") << "wipe" << 200 << "✓ Success: All slots successfully wiped from controller hardware." << "";
        QTest::newRow("wipe 404") << "wipe" << 404 << "❌ Hardware error: Wipe packet rejected (Code: 404)." << "✓ Success";
        QTest::newRow("wipe unreachable") << "wipe" << 0 << "❌ Connection timeout to ESP32 (127.0.4.81): Node unreachable."
                                          << "[SIMULATOR]";
        QTest::newRow("wipe no") << "wipe-no" << 200 << "" << "";
    }
    void delete_and_wipe() {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QString, line);
        QFETCH(QString, absent);
        auto controller = board("127.0.4.80");
        controller->script("DELETE", "/api/delete_schedule", FakeReply::json(status, "{}"));
        rc::test::AppFixture fx;
        rc::VuvoDIVApp& app = started(fx, "127.0.5.");
        set_field(app, status ? QStringLiteral("127.0.4.80") : QStringLiteral("127.0.4.81"));
        const bool yes = !action.endsWith(QStringLiteral("-no"));
        if (action.startsWith(QStringLiteral("delete"))) {
            auto box = rc::test::answer_next_box(yes ? QStringLiteral("YES") : QStringLiteral("NO"));
            QTest::mouseClick(rc::test::btn_clear_hw(app), Qt::LeftButton);
            // The box also has to be a question, not a plain message, since its answer decides
            // whether anything is deleted.
            QTRY_VERIFY(box->answered && box->question);
            QCOMPARE(box->title, QStringLiteral("⚠️ Delete Active Template"));
        } else {
            // The wipe asks through its own dialog, which is there as soon as this call returns
            // and so can be found and clicked directly.
            app.clear_controller_hardware();
            auto* dialog = app.findChild<rc::WipeDialog*>();
            QVERIFY(dialog);
            QTest::mouseClick(yes ? dialog->btn_yes : dialog->btn_no, Qt::LeftButton);
        }
        if (!yes) {
            // After a "no" neither a request nor a running ring may follow. The pause gives a
            // request sent in the background time to arrive.
            QTest::qWait(300);
            QVERIFY(controller->requests().empty());
            QVERIFY(!rc::test::cyber_ring(app)->model().is_active);
            return;
        }
        // The ring has to be active once the question is answered, and the wait below wants it to
        // stop again in the failing rows too, so an error may not leave it running.
        QVERIFY(rc::test::cyber_ring(app)->model().is_active);
        QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(line), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!rc::test::cyber_ring(app)->model().is_active, 20000);
        if (!absent.isEmpty()) QVERIFY(!fx.log_text().contains(absent));
        if (status) QCOMPARE(controller->requests()[0].method, std::string("DELETE"));
    }
};

// Creates the QApplication that the widgets need and runs the slots. The .moc include has to stay
// below, as the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestControllerWindow)
#include "test_controller_window.moc"
