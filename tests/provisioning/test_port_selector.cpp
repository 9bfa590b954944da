// The port selection window and the setup entry on the real main window: row texts, placement,
// busy rows, preselection, the start button's refusal, the identify probe (late results dropped),
// the entry's port choice and its button, the no-device box.
#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/main_window.h"
#include "common/platform.h"
#include "fakes/app_fixture.h"
#include "fakes/board_tools.h"
#include "fakes/dialogs.h"
#include "ui/provisioning/window_installer.h"
#include "ui/provisioning/port_selector.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/theme/cyber_ui.h"
#include "fakes/window_parts.h"

using namespace rc;

// Lets QtTest carry the record in a data column, which stores values as QVariant. The macro
// specialises a Qt template, so it has to stand outside the namespaces and before the first use in
// addColumn or QFETCH.
Q_DECLARE_METATYPE(rc::UsbDeviceRecord)

namespace {

// Vendor and product are fixed, so rows differ just in device, ids and busy state. An empty
// optional stands for a value the system did not report.
UsbDeviceRecord record(const QString& device, std::optional<int> vid, std::optional<int> pid, bool busy = false,
                       std::optional<QString> process = std::nullopt, std::optional<QString> busy_pid = std::nullopt) {
    UsbDeviceRecord r;
    r.device = device;
    r.vid = vid;
    r.pid = pid;
    r.vendor = QStringLiteral("Espressif");
    r.product = QStringLiteral("USB JTAG/serial debug unit");
    r.busy = busy;
    r.busy_process = process;
    r.busy_pid = busy_pid;
    return r;
}

PortSelectorWindow* open_selector(VuvoDIVApp& app) {
    PortSelectorWindow* found = nullptr;
    // The window is created later from the event loop, so the loop has to keep running while it is
    // looked for, in steps of 20 ms. After 20 s the result is null, which the caller has to check.
    QDeadlineTimer deadline(20000);
    while (!(found = app.findChild<PortSelectorWindow*>()) && !deadline.hasExpired()) QTest::qWait(20);
    return found;
}

}  // namespace

class TestPortSelector : public QObject {
    Q_OBJECT

private slots:
    // The port lister and the system override are process-wide and would otherwise carry over into
    // the next row.
    void cleanup() {
        set_port_lister({});
        set_platform_system_override({});
    }
    void row_texts_data();
    void row_texts();
    void placement_data();
    void placement();
    void rows_in_the_window();
    void long_port_path_and_selected_row_read_well();
    void identify_and_late_results();
    void entry_port_choice_data();
    void entry_port_choice();
};

void TestPortSelector::row_texts_data() {
    QTest::addColumn<UsbDeviceRecord>("r");
    QTest::addColumn<QString>("text");
    // The shared beginning stops right after "USB-ID: ", so a row spells out just the id and what
    // follows it.
    const QString head = QStringLiteral("🔌 Espressif\n   USB JTAG/serial debug unit\n   USB-Port: /dev/ttyACM0\n   USB-ID: ");
    QTest::newRow("free") << record("/dev/ttyACM0", 0x303A, 0x1001) << head + "303A:1001\n   Status: 🟢 AVAILABLE";
    // Ids are padded to four upper-case hex digits: 0x55 must read 0055.
    QTest::newRow("busy with process and pid") << record("/dev/ttyACM0", 0x303A, 0x55, true, "screen", "4711")
                                               << head + "303A:0055\n   Status: 🟠 IN USE\n   Prozess: screen (PID 4711)";
    // A process id without a process name gives no "Prozess" line at all.
    QTest::newRow("busy, pid without process") << record("/dev/ttyACM0", 0x303A, 0x1001, true, std::nullopt, "4711")
                                               << head + "303A:1001\n   Status: 🟠 IN USE";
    // One missing half makes the whole id "Unknown", although the vendor id is there.
    QTest::newRow("no product id") << record("/dev/ttyACM0", 0x303A, std::nullopt) << head + "Unknown\n   Status: 🟢 AVAILABLE";
    // With vendor and product empty, the text falls back to "Unknown" and "USB Serial Device".
    UsbDeviceRecord bare = record("COM3", std::nullopt, std::nullopt);
    bare.vendor.clear();
    bare.product.clear();
    QTest::newRow("no vendor, no product") << bare << "🔌 Unknown\n   USB Serial Device\n   USB-Port: COM3\n   USB-ID: Unknown\n   Status: 🟢 AVAILABLE";
}

void TestPortSelector::row_texts() {
    QFETCH(UsbDeviceRecord, r);
    QFETCH(QString, text);
    QCOMPARE(port_row_text(r), text);
}

void TestPortSelector::placement_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("x");
    // The parent starts at x = 100 and the window is 650 wide: 100 + (600 - 650) / 2 = 75, so a
    // narrower parent puts the window's left edge before its own.
    QTest::newRow("600 wide") << 600 << 75;
    // An odd, negative difference: (649 - 650) / 2 is -0.5 and must round down to -1, giving 99.
    // C++ integer division would truncate to 0 and give 100.
    QTest::newRow("649 wide") << 649 << 99;
    QTest::newRow("1550 wide") << 1550 << 550;
}

void TestPortSelector::placement() {
    QFETCH(int, width);
    QFETCH(int, x);
    // The vertical part is the same in the three rows: 50 + (1020 - 420) / 2 = 350.
    QCOMPARE(centred_over(100, 50, width, 1020, 650, 420), QPoint(x, 50 + 300));
}

void TestPortSelector::rows_in_the_window() {
    test::AppFixture fx;
    VuvoDIVApp& app = fx.start();
    QVERIFY(app.installer());
    // The window gets its records directly, so neither the port listing nor the busy check of the
    // machine running the test plays a part.
    auto* w = new PortSelectorWindow(*app.installer(), &app,
                                     {record("/dev/ttyUSB1", 0x10C4, 0xEA60, true, "screen", "9"), record("/dev/ttyUSB2", 0x303A, 0x1001)});
    w->show();
    QCOMPARE(w->rows.size(), std::size_t(2));
    QVERIFY(!w->rows[0].radio->isEnabled());
    QVERIFY(!w->rows[0].identify->isEnabled());
    QCOMPARE(w->rows[0].identify->text(), QStringLiteral("🔒 PORT BELEGT"));
    // selected_port() returns the row's full text, not the device path; port_mapping leads from
    // that text to the device.
    QCOMPARE(w->selected_port(), w->rows[1].text);  // the first free row
    QCOMPARE(w->rows[1].status->text(), QStringLiteral("⚪ Nicht identifiziert"));
    QCOMPARE(w->size(), QSize(650, 420));
    w->close();

    // Every row busy: nothing selected, start refuses with a box and the window stays.
    auto* busy = new PortSelectorWindow(*app.installer(), &app, {record("/dev/ttyUSB1", 0x10C4, 0xEA60, true)});
    busy->show();
    QCOMPARE(busy->selected_port(), QString());
    // The answer is set up before the call, because a modal box would keep start_flash_process()
    // from returning until somebody closes it.
    auto seen = test::answer_next_box(QStringLiteral("OK"));
    busy->start_flash_process();
    QTRY_VERIFY(seen->answered);
    QCOMPARE(seen->title, QStringLiteral("Port Error"));
    QCOMPARE(seen->message, QStringLiteral("Please select a VuvoDIV controller first."));
    QVERIFY(busy->isVisible());
    busy->close();
}

// A long port path (the demo's pseudo-terminal under the home folder) is shortened in its middle
// and keeps its end in sight, the whole text in the tooltip; the selection still names the port.
// A selected row's fill leaves its port text and status readable, whatever colour it draws.
void TestPortSelector::long_port_path_and_selected_row_read_well() {
    test::AppFixture fx;
    VuvoDIVApp& app = fx.start();
    const QString device = QStringLiteral("/home/aquarist/.local/share/Reefcanvas-demo/run/ttyACM0");
    auto* w = new PortSelectorWindow(*app.installer(), &app, {record(device, 0x303A, 0x1001)});
    w->show();
    // Widths and positions are read below, and they are settled by the layout once the window is
    // on screen.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const PortSelectorWindow::Row& row = w->rows[0];
    QCOMPARE(row.text, port_row_text(record(device, 0x303A, 0x1001)));
    QCOMPARE(row.radio->toolTip(), row.text);
    // The label holds the shortened text while `row.text` keeps the full one; the two must not be
    // mixed up, since the full text is the key of port_mapping.
    const QString shown = row.radio->text();
    QVERIFY2(shown.contains(QStringLiteral("ttyACM0")) && shown.contains(QStringLiteral("…")), qPrintable(shown));
    // The radio's whole text fits beside the status, which fits before the button.
    QVERIFY2(row.radio->sizeHint().width() <= row.radio->width(), qPrintable(QString::number(row.radio->width())));
    // Together with the next check this fixes the order from left to right, without overlap:
    // radio, status, button.
    QVERIFY(row.radio->geometry().right() < row.status->geometry().left());
    QVERIFY(row.status->geometry().right() < row.identify->geometry().left());
    QCOMPARE(w->selected_port(), row.text);
    QCOMPARE(w->port_mapping[w->selected_port()], device);

    for (int i = 0; i < 24; ++i) {  // the row's colour is drawn anew on every click
        // The click goes to the left end of the radio, 8 px in, and not to its middle.
        QTest::mouseClick(row.radio, Qt::LeftButton, {}, QPoint(8, row.radio->height() / 2));
        const QImage picture = row.frame->grab().toImage();
        // The fill is sampled near the top edge of the row. It must differ from the dark ground,
        // which shows that the selection was really painted and the contrast below is measured
        // against it.
        const QColor fill = picture.pixelColor(row.frame->width() / 2, 3);
        QVERIFY(fill != QColor(CYBER_COLORS["dark"]));
        // A widget takes over its style sheet's colours when it is polished, so this comes before
        // the palette is read.
        row.radio->ensurePolished();
        const QColor text = row.radio->palette().color(QPalette::WindowText);
        QVERIFY2(contrast_ratio(text, fill) >= 3.0, qPrintable(text.name() + " on " + fill.name()));
        // The status draws on its own dark ground.
        const QImage status = row.status->grab().toImage();
        // Sampled 2 px from the right edge at half height, so the ground is measured and not a
        // letter.
        QCOMPARE(status.pixelColor(status.width() - 2, status.height() / 2), QColor(CYBER_COLORS["dark"]));
    }
    w->close();
}

void TestPortSelector::identify_and_late_results() {
    // Declared before the app fixture, so the fake is in place when the app starts and is still
    // there while the app is torn down.
    test::BoardTools tools;  // the fake esptool first on PATH
    tools.answer(QStringLiteral("chip-id.stdout"), "Chip is ESP32-D0WD-V3 (revision v3.0)\nMAC: 24:0a:c4:12:34:56\n");
    test::AppFixture fx;
    VuvoDIVApp& app = fx.start();
    auto* w = new PortSelectorWindow(*app.installer(), &app, {record("/dev/ttyUSB2", 0x303A, 0x1001)});
    w->show();
    w->rows[0].identify->click();
    // The raw answer is reduced for display: "ESP32-D0WD-V3 (revision v3.0)" becomes ESP32-D0WD
    // and the MAC is put in upper case.
    QTRY_COMPARE_WITH_TIMEOUT(w->rows[0].status->text(), QStringLiteral("✅ ESP32-D0WD\n   MAC: 24:0A:C4:12:34:56"), 30000);
    QTRY_VERIFY(fx.log_text().contains(QStringLiteral("✅ [USB] ESP32-D0WD MAC: 24:0A:C4:12:34:56")));

    // A probe whose answer comes after the window closed changes nothing.
    tools.answer(QStringLiteral("chip-id.delay"), "1");
    // The second probe is held back by the delay, so the close on the next line comes before its
    // answer.
    w->rows[0].identify->click();
    w->close();
    // The count of 2 shows that the second probe really finished. Without this wait the last check
    // would also pass while the answer was still on its way.
    QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().count(QStringLiteral("✅ [HARDWARE] ESP32-D0WD erfolgreich erkannt")) == 2, 30000);
    // Lets an update that the probe queued for the UI thread run before the log is checked for its
    // absence.
    QCoreApplication::processEvents();
    QCOMPARE(fx.log_text().count(QStringLiteral("✅ [USB] ESP32-D0WD MAC")), 1);
}

void TestPortSelector::entry_port_choice_data() {
    QTest::addColumn<bool>("repair");
    QTest::addColumn<QString>("button_after");
    QTest::newRow("setup") << false << "🔌 VuvoDIV Setup";
    QTest::newRow("repair") << true << "⚙ System Management";
}

void TestPortSelector::entry_port_choice() {
    QFETCH(bool, repair);
    QFETCH(QString, button_after);
    // The fake board tools go in before the app fixture, so port discovery at start already meets
    // them.
    test::BoardTools tools(false, false);  // no lsof: every port free
    set_platform_system_override(QStringLiteral("Linux"));
    test::AppFixture fx;
    VuvoDIVApp& app = fx.start();
    SerialPortEntry board;
    board.device = QStringLiteral("/dev/ttyUSB9");
    board.vid = 0x303A;
    board.pid = 0x1001;
    // The entry is captured by value, so the lister does not depend on this function's locals.
    set_port_lister([board] { return std::vector<SerialPortEntry>{board}; });
    QTest::qWait(100);  // discovery starts 10 ms after the window; its end step sets the button too
    // Discovery has to be over first: its end step sets the same button and would overwrite the
    // text checked below.
    QTRY_VERIFY_WITH_TIMEOUT(!app.discover_running(), 60000);
    app.start_hardware_setup_process(repair);
    // Checked straight after the call, with no event loop in between, so the entry itself must
    // lock and relabel the button.
    QCOMPARE(rc::test::sidebar(app)->btn_hw_setup->text(), QStringLiteral("⚡ Richte ein..."));
    QVERIFY(!rc::test::sidebar(app)->btn_hw_setup->isEnabled());
    QCOMPARE(app.installer()->repair_mode, repair);
    PortSelectorWindow* w = open_selector(app);
    QVERIFY(w);
    QCOMPARE(w->selected_port(), w->rows[0].text);
    // The button comes back while the selection window is still open; it does not wait for an
    // installation.
    QTRY_VERIFY(rc::test::sidebar(app)->btn_hw_setup->isEnabled());
    QCOMPARE(rc::test::sidebar(app)->btn_hw_setup->text(), button_after);
    QVERIFY(fx.log_text().contains(QStringLiteral("💻 [OS-DETECT] Erkanntes System: Linux (")));
    w->close();

    // No port at all: no window, the box, the log line, the button given back.
    set_port_lister([] { return std::vector<SerialPortEntry>{}; });
    auto seen = test::answer_next_box(QStringLiteral("OK"));
    // COM4 is not in the empty list, and naming it must not get past the missing device.
    app.installer()->start_flashing_sequence(QStringLiteral("COM4"));
    QTRY_VERIFY_WITH_TIMEOUT(seen->answered, 20000);
    QCOMPARE(seen->title, QStringLiteral("🔌 Hardware Error"));
    QVERIFY(fx.log_text().contains(QStringLiteral("❌ [HARDWARE] No active VuvoDIV controller (ID 303a / 10c4) detected on the USB bus!")));
    // This path gives back the setup label in both rows, also when the entry before it was a
    // repair.
    QTRY_COMPARE(rc::test::sidebar(app)->btn_hw_setup->text(), QStringLiteral("🔌 VuvoDIV Setup"));
}

// Builds a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestPortSelector)
#include "test_port_selector.moc"
