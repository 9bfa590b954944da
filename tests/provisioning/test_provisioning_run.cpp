// A whole provisioning run on the real main window, offscreen: setup button, port selection (the
// board's pty as a USB port, a port another process holds), IDENTIFY, start, the stand-in esptool,
// the catalogue server, the firmware selector, the MicroPython board, the Wi-Fi pop-up, the reset,
// the restart (intercepted). Then the ways a run ends early, each with its line, box and button.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>

#include <atomic>
#include <mutex>

#include "app/main_window.h"
#include "common/jobs.h"
#include "common/platform.h"
#include "common/restart.h"
#include "common/threading.h"
#include "fakes/app_fixture.h"
#include "fakes/board_tools.h"
#include "fakes/dialogs.h"
#include "fakes/scoped.h"
#include "sim/fake_board.h"
#include "sim/fake_controller.h"
#include "fakes/tls_server.h"
#include "fakes/trickle_server.h"
#include "ui/provisioning/window_installer.h"
#include "ui/analysis/firmware_windows.h"
#include "ui/link/wifi_popup.h"
#include "ui/provisioning/flash_overlay.h"
#include "ui/provisioning/installation_run.h"
#include "ui/provisioning/port_selector.h"
#include "ui/sidebars/mode_sidebar.h"
#include "fakes/window_parts.h"

using namespace rc;
using rc::test::FakeReply;

namespace {

// 4096 bytes with 0xE9 in front and the low byte of i * 7 behind it: index 1 holds 7, index 37
// holds 259 - 256 = 3. The changing values make shifted or lost bytes show up in a comparison.
QByteArray esp_image() {
    QByteArray image(4096, '\0');
    image[0] = char(0xE9);
    for (int i = 1; i < image.size(); ++i) image[i] = char(i * 7);
    return image;
}

void write(const QString& path, const QByteArray& bytes) {
    // Missing parent folders are created first. A failing QVERIFY below marks the test as failed
    // but returns from this helper alone, so the caller carries on. The file is closed, and so
    // flushed, when the helper returns.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Everything one run needs around the window; `fault` selects one way to fail.
struct Bench {
    // Members are destroyed in reverse order, so the first one goes last: by then the window
    // fixture and the servers are gone.
    test::ScopedEnv env{"REEFCANVAS_FIRMWARE_DB_URL", "REEFCANVAS_CONTROLLER_FILES_DIR"};
    test::BoardTools tools{true, true};  // stand-in esptool and lsof (the board's own process holds its pty)
    test::FakeBoard board;
    // The tests build their URLs from server.address() and not from a fixed port.
    test::FakeController server{{.host = "127.0.0.9", .http_port = 0, .udp_port = -1}};
    // Declared after the tools, the board and the server, so the window is torn down while these
    // still exist.
    test::AppFixture fx;
    QTemporaryDir ports;
    QString usb;  // the board's pty under a ttyUSB name
    QString controller_dir;
    // Guards `pauses`, which the pause hook fills from the thread the run works on.
    std::mutex mutex;
    QList<double> pauses;
    // Counts pauses during which a posted UI event did not run within 20 s, as would happen if the
    // run paused on the UI thread itself.
    std::atomic<int> pauses_without_ui{0};
    QStringList restarts;

    // The tests call this before fx.start(), so the hooks and environment variables are in place
    // when the window comes up. With `offer_busy_port` false the board's port is the only one
    // listed.
    bool start(bool offer_busy_port = true) {
        if (!board.start()) return false;
        usb = ports.filePath(QStringLiteral("ttyUSB%1").arg(QCoreApplication::applicationPid()));
        // The link gives the pseudo-terminal a ttyUSB name; the run then uses the link's path
        // throughout, also on esptool's command line.
        QFile::link(board.device(), usb);
        set_platform_system_override(QStringLiteral("Linux"));
        std::vector<SerialPortEntry> list;
        if (offer_busy_port) {
            // A port another process holds open.
            const QString held = ports.filePath(QStringLiteral("ttyUSB-held%1").arg(QCoreApplication::applicationPid()));
            // Tells the fake lsof which path to report as held by another process.
            qputenv("FAKE_LSOF_MODE", "held");
            qputenv("FAKE_LSOF_HELD", held.toLocal8Bit());
            SerialPortEntry busy;
            busy.device = held;
            busy.vid = 0x10C4;
            busy.pid = 0xEA60;
            // The held port goes in first, so it becomes row 0 and the board row 1; end_to_end()
            // relies on this order.
            list.push_back(busy);
        }
        // The ids come from the board, and just the device path is replaced by the link.
        SerialPortEntry entry = board.usb_port();
        entry.device = usb;
        list.push_back(entry);
        // The list is copied into the lister, since the local vector ends with this function.
        set_port_lister([list] { return list; });
        // Replaces the run's pauses. The length is noted but not slept; the hook returns as soon
        // as the UI thread has handled one posted event.
        set_pause_hook([this](double s) {
            // A posted UI event still runs while the run waits.
            auto ran = std::make_shared<std::atomic<bool>>(false);
            // The flag is shared, not a local: if the hook gives up after 20 s, the event may
            // still run later and must find the flag alive.
            post_to_ui([ran] { *ran = true; });
            QDeadlineTimer deadline(20000);
            while (!*ran && !deadline.hasExpired()) QThread::msleep(5);
            if (!*ran) ++pauses_without_ui;
            std::lock_guard lock(mutex);
            pauses << s;
        });
        // The restart is noted instead of carried out, so the test program keeps running. The
        // tests take an entry here as the end of a completed run.
        set_restart_hook([this](const RestartCommand& c) { restarts << c.program; });
        qputenv("REEFCANVAS_FIRMWARE_DB_URL", ("http://" + server.address() + "/").c_str());
        // A space and a letter outside ASCII in the folder name show that the path survives both
        // the environment and the file access.
        controller_dir = fx.home() + QStringLiteral("/controller files ä");
        qputenv("REEFCANVAS_CONTROLLER_FILES_DIR", controller_dir.toUtf8());
        write(controller_dir + "/boot.py", "print('Reefcanvas boot banner')\n");
        QByteArray all;
        // The 256 possible byte values in one file reveal a transfer that treats the content as
        // text or loses control characters.
        for (int i = 0; i < 256; ++i) all += char(i);
        write(controller_dir + "/hardware_effects.mpy", all);
        // 1025 bytes, one more than 1 KiB, so the content does not end on a power of two.
        write(controller_dir + "/preset_manager.mpy", QByteArray(1025, 'p'));
        write(controller_dir + "/controller_profiles.json", "{\"profiles\": []}");
        write(controller_dir + "/main.mpy", "M\x06\x00\x1f");
        return true;
    }
    // Scripts the catalogue document and the image it points to. An empty `sha256` leaves the
    // field out altogether, and an empty `scheme_url` means the plain http address of the fake
    // server, so an entry without a URL cannot be made through this function.
    void catalogue(const QString& sha256, const QByteArray& image, const std::string& scheme_url = {}) {
        const std::string url = scheme_url.empty() ? "http://" + server.address() + "/img/mp.bin" : scheme_url;
        Json fw = {{"file", "mp.bin"}, {"version", "v1.24"}, {"url", url}};
        if (!sha256.isEmpty()) fw["sha256"] = sha256.toStdString();
        // Json::array() spells out that "firmwares" is a list, even with a single entry, since a
        // bare brace list of key and value pairs would become an object.
        const Json doc = {{"controllers", {{"esp32", {{"display_name", "ESP32"}, {"firmwares", Json::array({fw})}}}}}};
        // The tests script this path again when they need another document; the later reply is the
        // one the run gets.
        server.script("GET", "/firmware_database/firmware_database.json", FakeReply::json(200, doc.dump()));
        server.script("GET", "/img/mp.bin", FakeReply::text(200, image.toStdString(), "application/octet-stream"));
    }
    ~Bench() {
        // This body runs before the members are destroyed, so the hooks that capture `this` are
        // cleared while the mutex and the lists still exist.
        qunsetenv("FAKE_LSOF_MODE");
        qunsetenv("FAKE_LSOF_HELD");
        set_port_lister({});
        set_pause_hook({});
        set_restart_hook({});
        set_platform_system_override({});
    }
};


QString sha256_hex(const QByteArray& bytes) {
    // The result is 64 lower-case hex digits, the form the catalogue entries in these tests carry.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Picks the first firmware in the selector as soon as it shows (or closes it).
void answer_selector(VuvoDIVApp& app, bool choose) {
    // The selector opens in the middle of a run, so a timer looks for it while the test waits in
    // its event loop. The timer belongs to the app and goes with it if the selector does not come
    // up.
    auto* timer = new QTimer(&app);
    QObject::connect(timer, &QTimer::timeout, timer, [&app, choose, timer] {
        auto* w = app.findChild<FirmwareSelectorWindow*>();
        // Not there or not yet shown: the next tick, 50 ms later, looks again.
        if (!w || !w->isVisible()) return;
        // The timer ends with the first window it handles, so a test with several runs has to call
        // answer_selector() before each of them.
        timer->deleteLater();
        if (!choose) {
            w->close();
            return;
        }
        w->radios.front()->click();
        w->confirm_button->click();
    });
    timer->start(50);
}

// Sends the credentials as soon as the Wi-Fi pop-up shows (or closes it).
void answer_wifi(VuvoDIVApp& app, const QString& ssid, bool send) {
    // Works like answer_selector(): it may be set up long before the pop-up opens, handles one
    // pop-up, and simply goes with the app when none appears, as in a repair run.
    auto* timer = new QTimer(&app);
    QObject::connect(timer, &QTimer::timeout, timer, [&app, ssid, send, timer] {
        auto* w = app.findChild<WifiProvisioningPopup*>();
        if (!w || !w->isVisible()) return;
        timer->deleteLater();
        if (!send) {
            w->close();
            return;
        }
        // The name is typed into the combo box, so it need not be among the networks found. The
        // key field is emptied, hence the empty "password" in the wlan.json the tests expect.
        w->combo->setEditText(ssid);
        w->key_entry->clear();
        w->provision_button->click();
    });
    timer->start(50);
}

// The chip detection answer used by the runs: the window shows it as ESP32-D0WD, and the run maps
// it to the catalogue's key "esp32".
const char* const kD0wd = "Chip is ESP32-D0WD-V3 (revision v3.1)\nMAC: 24:0a:c4:00:01:02\n";

}  // namespace

class TestProvisioningRun : public QObject {
    Q_OBJECT

private slots:
    void end_to_end();
    void completing_runs_data();
    void completing_runs();
    void early_ends_data();
    void early_ends();
    void flash_gate_judges_the_bytes();
    void closing_the_window_stops_the_run_data();
    void closing_the_window_stops_the_run();
};

void TestProvisioningRun::end_to_end() {
    Bench b;
    QVERIFY2(b.start(), qPrintable(b.board.error()));
    b.tools.answer(QStringLiteral("chip-id.stdout"), kD0wd);
    const QByteArray image = esp_image();
    b.catalogue(sha256_hex(image), image);
    // The catalogue from the server carries no flash address here; this local copy in the
    // program's folder does, matched by the file name mp.bin. It is written before the window
    // starts.
    write(b.fx.base_dir() + "/firmware_database/firmware_database.json",
          "{\"controllers\": {\"esp32\": {\"firmwares\": [{\"file\": \"mp.bin\", \"analysis\": {\"flash_address\": \"0x1000\"}}]}}}");
    VuvoDIVApp& app = b.fx.start();

    rc::test::sidebar(app)->btn_hw_setup->click();
    PortSelectorWindow* w = nullptr;
    // The assignment sits inside the retried expression, so the lookup is repeated until the
    // window exists and `w` is set when the wait ends.
    QTRY_VERIFY_WITH_TIMEOUT((w = app.findChild<PortSelectorWindow*>()) != nullptr, 30000);
    QCOMPARE(w->rows.size(), std::size_t(2));
    QVERIFY(!w->rows[0].radio->isEnabled());  // held by another process
    QVERIFY(w->rows[0].text.endsWith(QStringLiteral("🟠 IN USE\n   Prozess: screen (PID 4242)")));
    QCOMPARE(w->selected_port(), w->rows[1].text);
    w->rows[1].identify->click();
    QTRY_COMPARE_WITH_TIMEOUT(w->rows[1].status->text(), QStringLiteral("✅ ESP32-D0WD\n   MAC: 24:0A:C4:00:01:02"), 30000);

    // Both answers are set up before the start button is pressed, because the windows open later,
    // while the test is waiting.
    answer_selector(app, true);
    // The name holds what JSON and Python quoting could break: an accented letter, single quotes,
    // a backslash and a character outside the 16-bit range.
    answer_wifi(app, QStringLiteral("Café 'x' \\ 😀"), true);
    w->start_button->click();
    QVERIFY(!rc::test::sidebar(app)->btn_hw_setup->isEnabled());
    // The overlay takes the run's phases in order, each with its target and its text. Its
    // animation steps are noted instead of run, so each phase is seen as the overlay takes it.
    auto* overlay = app.findChild<FlashOverlay*>();
    QVERIFY(overlay && overlay->isVisible());
    // The first phase is taken by hand, since the overlay had already entered it before the
    // scheduler below was replaced.
    QList<QPair<int, QString>> phases{{overlay->target_progress, overlay->status->text()}};
    // `phases` is captured by reference, so it must live as long as the overlay; the wait for the
    // overlay to disappear further down sees to that.
    overlay->set_scheduler([overlay, &phases](int, const std::function<void()>&) {
        const QPair<int, QString> now{overlay->target_progress, overlay->status->text()};
        // The same state is reported many times and is noted once. Target and text are compared
        // together, so the two phases at 30 stay separate entries.
        if (phases.back() != now) phases << now;
    });
    // A second start while the run is on is refused, from the button's entry and from the installer.
    app.start_hardware_setup_process();
    app.installer()->execute_installation(b.usb);
    // One line for each of the two refused calls.
    QTRY_COMPARE(b.fx.log_text().count(QStringLiteral("⚠️ [INSTALLER] Setup already running.")), 2);
    // A refusal must not run the clean-up of a finished setup, which would give the button back
    // while the first run is still going.
    QVERIFY(!rc::test::sidebar(app)->btn_hw_setup->isEnabled());
    // The restart is the run's last step, so the checks after this line see a finished run.
    QTRY_COMPARE_WITH_TIMEOUT(b.restarts.size(), 1, 180000);

    const QString cached = b.fx.home() + QStringLiteral("/.local/share/Reefcanvas/firmware_cache/mp.bin");
    // Spelled as the fake records a call, with tabs between the arguments. 0x1000 is the address
    // from the local copy, and the image is taken from the download cache.
    const QString flash_call = QStringList{"--chip", "esp32", "--port", b.usb, "--baud", "460800", "write_flash", "-z", "0x1000", cached}.join('\t');
    QVERIFY(b.tools.esptool_calls().contains(flash_call));
    // The command in the log is the command esptool got.
    QVERIFY(b.fx.log_text().contains("🛠 [FLASH] Command: esptool " + QString(flash_call).replace('\t', ' ') + "\n"));
    // The files are compared byte for byte with what lies in the source folder, read back from the
    // board itself.
    for (const char* name : {"boot.py", "hardware_effects.mpy", "preset_manager.mpy", "controller_profiles.json", "main.mpy"}) {
        QFile f(b.controller_dir + "/" + name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(b.board.file(QString::fromLatin1(name)), f.readAll());
    }
    QCOMPARE(b.board.file(QStringLiteral("wlan.json")), QByteArray("{\"ssid\": \"Caf\\u00e9 'x' \\\\ \\ud83d\\ude00\", \"password\": \"\"}"));
    QVERIFY(b.board.events().contains(QStringLiteral("reset")));
    const QString log = b.fx.log_text();
    QVERIFY(log.contains(QStringLiteral("✅ [BOOT] Controller startup detected")));
    QVERIFY(log.contains(QStringLiteral("⚡ Reefcanvas Setup Complete")));
    QVERIFY(app.installer()->success);
    const QList<QPair<int, QString>> expected{{5, "Initializing installer..."},
                                              {15, "Detecting VuvoDIV controller..."},
                                              {30, "Loading firmware database..."},
                                              {30, "Waiting for firmware selection..."},
                                              {40, "Downloading firmware..."},
                                              {70, "Flashing MicroPython firmware..."},
                                              {90, "Uploading Reefcanvas system..."},
                                              {96, "Configuring network..."},
                                              {99, "Waiting for controller startup..."},
                                              {100, "Installation completed"}};
    QCOMPARE(phases, expected);
    // The overlay has to remove itself, not just hide.
    QTRY_VERIFY(app.findChild<FlashOverlay*>() == nullptr);
    // The waits of the run in order: the analysis's WLED probe between its five tries (nothing
    // answers there), after the flash, before the REPL, entering raw mode.
    QCOMPARE(b.pauses.mid(0, 10), QList<double>({1.0, 1.0, 1.0, 1.0, 5.0, 8.0, 3.0, 1.0, 2.0, 5.0}));
    // The five files wait for the board's replies, not for fixed pauses: next come the Wi-Fi program's.
    QCOMPARE(b.pauses.mid(10, 3), QList<double>({1.0, 2.0, 2.0}));
    // No pause blocked the UI thread: an event posted during each of them ran in time.
    QCOMPARE(b.pauses_without_ui.load(), 0);
}

void TestProvisioningRun::completing_runs_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("address");
    // 0x2000 differs from the 0x1000 of the chip's own table, so the command line shows which of
    // the two sources was used.
    QTest::newRow("no program copy: the entry's address") << "entry address" << "0x2000";
    QTest::newRow("no program copy: the chip's address") << "table address" << "0x1000";
    QTest::newRow("repair keeps wlan.json") << "repair" << "0x1000";
    QTest::newRow("esptool 4: chip detection in its spelling") << "esptool 4" << "0x1000";
}

void TestProvisioningRun::completing_runs() {
    QFETCH(QString, how);
    QFETCH(QString, address);
    // Declared before the bench, so it is destroyed after the bench and the window in it.
    test::ScopedEnv env({"FAKE_ESPTOOL_GENERATION"});
    if (how == "esptool 4") qputenv("FAKE_ESPTOOL_GENERATION", "4");
    Bench b;
    QVERIFY2(b.start(false), qPrintable(b.board.error()));
    b.tools.answer(QStringLiteral("chip-id.stdout"), kD0wd);
    const QByteArray image = esp_image();
    b.catalogue(sha256_hex(image), image);
    // Puts a flash address into the server's entry, replacing the document that catalogue()
    // scripted a few lines before.
    if (how == "entry address") {
        Json fw = {{"file", "mp.bin"}, {"url", "http://" + b.server.address() + "/img/mp.bin"},
                   {"sha256", sha256_hex(image).toStdString()}, {"analysis", {{"flash_address", "0x2000"}}}};
        const Json doc = {{"controllers", {{"esp32", {{"firmwares", Json::array({fw})}}}}}};
        b.server.script("GET", "/firmware_database/firmware_database.json", FakeReply::json(200, doc.dump()));
    }
    // The board starts with credentials of its own: a repair must leave them untouched, the other
    // rows must overwrite them.
    b.board.put_file(QStringLiteral("wlan.json"), "{\"ssid\": \"Kept\", \"password\": \"\"}");
    VuvoDIVApp& app = b.fx.start();
    // Removed after the window has started, so nothing put there during the start remains; the
    // warning checked below shows that the run missed the file.
    QFile::remove(b.fx.base_dir() + "/firmware_database/firmware_database.json");
    app.installer()->repair_mode = how == "repair";
    answer_selector(app, true);
    // In the repair row no pop-up opens, so this timer has nothing to answer.
    answer_wifi(app, QStringLiteral("Net"), true);
    // Calls the installer directly and skips the port window, which end_to_end() covers.
    app.installer()->execute_installation(b.usb);
    QTRY_COMPARE_WITH_TIMEOUT(b.restarts.size(), 1, 180000);
    const QString cached = b.fx.home() + QStringLiteral("/.local/share/Reefcanvas/firmware_cache/mp.bin");
    QVERIFY(b.tools.esptool_calls().contains(QStringList{"--chip", "esp32", "--port", b.usb, "--baud", "460800", "write_flash", "-z",
                                                         address, cached}.join('\t')));
    // Expected in each of the rows, since none has the local copy: the run warns, takes the
    // address from elsewhere and goes on.
    QVERIFY(b.fx.log_text().contains(QStringLiteral("⚠️ [FLASH] Flash-Adresse konnte nicht aus DB gelesen werden: ")));
    // The older generation is asked with an underscore, `chip_id`, where the default answers are
    // keyed `chip-id`.
    if (how == "esptool 4")
        QVERIFY(b.tools.esptool_calls().contains(QStringList{"--port", b.usb, "chip_id"}.join('\t')));
    const QByteArray wlan = b.board.file(QStringLiteral("wlan.json"));
    if (how == "repair") {
        QCOMPARE(wlan, QByteArray("{\"ssid\": \"Kept\", \"password\": \"\"}"));
        QVERIFY(b.fx.log_text().contains(QStringLiteral("🔧 [REPAIR MODE] WLAN provisioning skipped.")));
        QVERIFY(app.findChild<WifiProvisioningPopup*>() == nullptr);
    } else {
        QCOMPARE(wlan, QByteArray("{\"ssid\": \"Net\", \"password\": \"\"}"));
    }
}

void TestProvisioningRun::early_ends_data() {
    // `line` is a piece of the log that must appear. The word PORT in it is replaced by the
    // bench's port path, which is known only at run time.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("box");  // title, or "" for none
    QTest::newRow("no board") << "no board" << "❌ [INSTALLER] Keine kompatible Hardware auf PORT erkannt." << "Connection Error";
    QTest::newRow("catalogue down") << "catalogue down" << "❌ [INSTALLER] No firmware database entry for esp32" << "";
    QTest::newRow("selector closed") << "selector closed" << "❌ [INSTALLER] No firmware selected." << "";
    QTest::newRow("no url") << "no url" << "[INSTALLER] No firmware selected." << "";
    QTest::newRow("http without sha256") << "no sha256" << "❌ [FLASH] Firmware image rejected: " << "";
    QTest::newRow("wrong sha256") << "wrong sha256" << "❌ [FLASH] Firmware image rejected: " << "";
    QTest::newRow("not an ESP image") << "not e9" << "❌ [FLASH] Firmware image rejected: " << "";
    QTest::newRow("cut download") << "cut download" << "❌ Error in Setup: " << "";
    // The address comes from a downloaded document and ends up as an argument of esptool, so a
    // value that reads like an option must be refused before anything is started with it.
    QTest::newRow("flash address an esptool option") << "address option"
                                                     << "❌ [FLASH] Invalid flash address \"--erase-all\" (expected 0x and hex digits); nothing was written."
                                                     << "";
    QTest::newRow("flash exit 2") << "flash 2" << "❌ [FLASH] Error:" << "";
    QTest::newRow("controller file missing") << "file missing" << "❌ [INSTALLER] Controller file missing: " << "Controller Files Missing";
    QTest::newRow("board folder named as a file") << "folder" << "❌ [SYSTEM] Serial file upload failed: boot.py: " << "Upload Error";
    QTest::newRow("pop-up closed") << "popup closed" << "❌ [INSTALLER] Wi-Fi input cancelled." << "";
}

void TestProvisioningRun::early_ends() {
    QFETCH(QString, fault);
    QFETCH(QString, line);
    QFETCH(QString, box);
    Bench b;
    QVERIFY2(b.start(false), qPrintable(b.board.error()));
    b.tools.answer(QStringLiteral("chip-id.stdout"), kD0wd);
    QByteArray image = esp_image();
    // The byte is changed before the hash is taken, so the hash matches and the refusal can come
    // from the first byte alone.
    if (fault == "not e9") image[0] = 'x';
    // The wrong value has the right length of 64 hex digits, so it fails by comparison and not by
    // its form.
    const QString hash = fault == "no sha256" ? QString() : fault == "wrong sha256" ? QString(64, '0') : sha256_hex(image);
    b.catalogue(hash, image, fault == "no url" ? std::string("") : std::string());
    // catalogue() fills in the server's own address when it gets an empty URL, so an entry without
    // "url" needs its own document.
    if (fault == "no url") {
        const Json doc = {{"controllers", {{"esp32", {{"firmwares", Json::array({{{"file", "mp.bin"}, {"version", "v1"}}})}}}}}};
        b.server.script("GET", "/firmware_database/firmware_database.json", FakeReply::json(200, doc.dump()));
    }
    if (fault == "address option") {
        Json fw = {{"file", "mp.bin"}, {"url", "http://" + b.server.address() + "/img/mp.bin"},
                   {"sha256", hash.toStdString()}, {"analysis", {{"flash_address", "--erase-all"}}}};
        const Json doc = {{"controllers", {{"esp32", {{"firmwares", Json::array({fw})}}}}}};
        b.server.script("GET", "/firmware_database/firmware_database.json", FakeReply::json(200, doc.dump()));
    }
    if (fault == "catalogue down") b.server.script("GET", "/firmware_database/firmware_database.json", FakeReply::json(500, "{}"));
    // The header promises 9000 bytes and 6 follow, so the transfer ends short although the status
    // is 200.
    if (fault == "cut download")
        b.server.script("GET", "/img/mp.bin", FakeReply::raw_bytes("HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\n\xE9short"));
    if (fault == "no board") b.tools.answer(QStringLiteral("chip-id.exit"), "2");
    if (fault == "flash 2") {
        b.tools.answer(QStringLiteral("write-flash.exit"), "2");
        b.tools.answer(QStringLiteral("write-flash.stderr"), "A fatal error occurred: Failed to connect");
    }
    // One of the five controller files is gone from the source folder; the run has to notice it
    // before flashing, as the check for `write_flash` at the end demands.
    if (fault == "file missing") QFile::remove(b.controller_dir + "/preset_manager.mpy");
    if (fault == "folder") {
        // The board already holds a folder where boot.py goes.
        QSerialPort port;
        port.setPortName(b.board.device());
        QVERIFY(port.open(QIODevice::ReadWrite));
        // The board echoes the typed line, in which the words stand as 'made', 'dir'. "made dir"
        // appears just in print()'s output, so finding it proves that the folder was made.
        port.write("import os; os.mkdir('boot.py'); print('made', 'dir')\r\n");
        QByteArray echo;
        QDeadlineTimer deadline(20000);
        while (!echo.contains("made dir") && !deadline.hasExpired())
            if (port.waitForReadyRead(200)) echo += port.readAll();
        // The port is released before the run opens it.
        port.close();
    }
    VuvoDIVApp& app = b.fx.start();
    answer_selector(app, fault != "selector closed");
    answer_wifi(app, QStringLiteral("Net"), fault != "popup closed");
    // Where no box is expected nothing is set up, and `seen` stays null. Otherwise the helper gets
    // the same 120 s as the run, since the box may come late.
    auto seen = box.isEmpty() ? nullptr : test::answer_next_box(QStringLiteral("OK"), {}, 120000);
    app.installer()->execute_installation(b.usb);
    const QString expected = QString(line).replace(QStringLiteral("PORT"), b.usb);
    // The end of the run is waited for first; log lines and the button may follow through the UI
    // thread, so they are polled for afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(!app.installer()->installation_running(), 120000);
    QTRY_VERIFY2(b.fx.log_text().contains(expected), qPrintable(b.fx.log_text().right(1500)));
    if (seen) {
        QTRY_VERIFY(seen->answered);
        QCOMPARE(seen->title, box);
        if (box == "Connection Error") QCOMPARE(seen->message, QStringLiteral("No supported ESP controller was detected on %1.").arg(b.usb));
        if (box == "Upload Error")
            QVERIFY(seen->message.startsWith(QStringLiteral("The firmware was flashed successfully, but the scripts could not be uploaded:\n\n")));
    }
    QVERIFY(b.restarts.isEmpty());
    QVERIFY(!b.fx.log_text().contains(QStringLiteral("⚡ Reefcanvas Setup Complete")));
    QVERIFY(!app.installer()->success);
    // The overlay objects may still exist at this point, but none may be on screen.
    for (FlashOverlay* o : app.findChildren<FlashOverlay*>()) QVERIFY(!o->isVisible());
    QTRY_VERIFY(rc::test::sidebar(app)->btn_hw_setup->isEnabled());
    // A look through the recorded calls tells whether the run got as far as writing to the board.
    const bool written = b.tools.esptool_calls().join('\n').contains(QStringLiteral("write_flash"));
    // These faults have to be found before the board is touched. The rows "flash 2", "folder" and
    // "popup closed" fail later and are left out for that reason.
    if (fault == "no sha256" || fault == "wrong sha256" || fault == "not e9" || fault == "file missing" || fault == "no board" ||
        fault == "address option")
        QVERIFY(!written);
    if (fault == "no sha256" || fault == "wrong sha256" || fault == "not e9")  // refused bytes are not kept
        QVERIFY(!QFile::exists(b.fx.home() + QStringLiteral("/.local/share/Reefcanvas/firmware_cache/mp.bin")));
    if (fault == "cut download")
        QVERIFY(!QFile::exists(b.fx.home() + QStringLiteral("/.local/share/Reefcanvas/firmware_cache/mp.bin")));
}

// The gate judges the bytes, never the URL: bytes that came over plain http stay out of use when a
// later catalogue names the same file at an https URL without "sha256", and an https URL that
// redirects to plain http fails the download. Three runs on one window.
void TestProvisioningRun::flash_gate_judges_the_bytes() {
    Bench b;
    QVERIFY2(b.start(false), qPrintable(b.board.error()));
    b.tools.answer(QStringLiteral("chip-id.stdout"), kD0wd);
    test::TlsServer tls;
    QVERIFY2(tls.ok(), tls.error().c_str());
    QByteArray http_bytes = esp_image();
    // Nine bytes are replaced by nine, behind the first one. Size and 0xE9 stay valid, so the two
    // images differ in content alone and the flashed file shows where its bytes came from.
    http_bytes.replace(1, 9, "PLAINHTTP");
    const QByteArray https_bytes = esp_image();
    const QString cached = b.fx.home() + QStringLiteral("/.local/share/Reefcanvas/firmware_cache/mp.bin");
    const QString flashed = b.tools.case_dir() + QStringLiteral("/flashed.bin");
    VuvoDIVApp& app = b.fx.start();
    // Serves the two runs that end early. A check that fails inside the lambda leaves the lambda
    // and not the test function. The third run is started separately, because its end is the
    // restart.
    const auto run = [&] {
        app.installer()->execute_installation(b.usb);
        QTRY_VERIFY_WITH_TIMEOUT(!app.installer()->installation_running(), 120000);
        QTRY_VERIFY(rc::test::sidebar(app)->btn_hw_setup->isEnabled());
    };

    // 1. Plain http without "sha256": refused, and nothing of it is kept.
    b.catalogue({}, http_bytes);
    // An earlier call's timer ends with the selector it answered, so each run gets a new one.
    answer_selector(app, true);
    run();
    QVERIFY(b.fx.log_text().contains(QStringLiteral("❌ [FLASH] Firmware image rejected: ")));
    QVERIFY(!QFile::exists(cached));
    // Whatever way bytes of that name reach the cache, they are not taken on trust.
    write(cached, http_bytes);

    // 2. The same file at an https URL that redirects to plain http: the download fails.
    tls.redirect("/img/mp.bin", "http://" + b.server.address() + "/img/mp.bin");
    // The call also scripts the plain http image again, so a client that followed the redirect
    // would get a complete file and the download would succeed.
    b.catalogue({}, http_bytes, tls.url("/img/mp.bin"));
    // The first run fetched the same path; clearing the records lets the check below speak for the
    // second run alone.
    b.server.clear_records();
    answer_selector(app, true);
    run();
    QVERIFY(b.fx.log_text().contains(QStringLiteral("❌ Error in Setup: download of mp.bin failed: redirect leaves https")));
    // The target of the redirect was not even asked for, so the refusal comes before the plain
    // http request.
    QVERIFY(b.server.requests_to("/img/mp.bin").empty());
    // Covers both runs so far, since the recorded calls are not cleared between them.
    QVERIFY(!b.tools.esptool_calls().join('\n').contains(QStringLiteral("write_flash")));

    // 3. At an https URL without "sha256": fetched again, and the https bytes are the ones flashed.
    tls.serve("/img/mp.bin", 200, https_bytes.toStdString());
    // The catalogue of the second run is still in force and names the same https URL, which now
    // delivers the image itself.
    answer_selector(app, true);
    answer_wifi(app, QStringLiteral("Net"), true);
    app.installer()->execute_installation(b.usb);
    QTRY_COMPARE_WITH_TIMEOUT(b.restarts.size(), 1, 180000);
    QFile f(flashed);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The cache was given the plain http bytes before the second run, so equality with the https
    // image shows that the file was fetched again.
    QCOMPARE(f.readAll(), https_bytes);
    // Covers the whole log: none of the three runs may take the image from the cache.
    QVERIFY(!b.fx.log_text().contains(QStringLiteral("Already cached")));
}

// The window closes while the run waits on the network or on the user: its runner stops the run
// through its token, the window's end does not wait for the transfer's limits, nothing is flashed,
// kept in the cache or restarted, and a new window may run again.
void TestProvisioningRun::closing_the_window_stops_the_run_data() {
    QTest::addColumn<QString>("wait");
    QTest::newRow("download without end") << "download";
    QTest::newRow("selector open") << "selector";
}

void TestProvisioningRun::closing_the_window_stops_the_run() {
    QFETCH(QString, wait);
    Bench b;
    QVERIFY2(b.start(false), qPrintable(b.board.error()));
    b.tools.answer(QStringLiteral("chip-id.stdout"), kD0wd);
    const QByteArray image = esp_image();
    test::TrickleServer images;
    // The reply names no Content-Length, so the client cannot tell from the header when the body
    // is complete and goes on reading.
    images.route("/img/mp.bin", {"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n", 0, "\xE9", 50});
    b.catalogue(sha256_hex(image), image, images.url("/img/mp.bin"));
    VuvoDIVApp& app = b.fx.start();
    // In the other row nobody answers the selector, so the run stays in its wait for the user.
    if (wait == "download") answer_selector(app, true);
    app.installer()->execute_installation(b.usb);
    // Taken now, because the installer belongs to the window and cannot be asked after
    // end_window().
    const RunFlag run = app.installer()->run;  // the run's state outlives the window
    QVERIFY(run.running());
    // The request has reached the server, so the run is inside the download and not still on its
    // way there.
    if (wait == "download") QTRY_COMPARE_WITH_TIMEOUT(images.requests(), 1, 60000);
    else QTRY_VERIFY_WITH_TIMEOUT(app.findChild<FirmwareSelectorWindow*>() && app.findChild<FirmwareSelectorWindow*>()->isVisible(), 60000);
    QTest::qWait(200);
    // The run has to be registered with the window's job runner under this name, since closing the
    // window stops it through that runner.
    QVERIFY(app.job_runner().running_names().contains(QStringLiteral("board setup")));
    QElapsedTimer clock;
    clock.start();
    // Ends the window while the run is still waiting; the clock around it measures how long the
    // stop takes.
    b.fx.end_window();
    // Well before the end's own limit (20 s) for a job that does not stop.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    // The run must be over by the time end_window() returns, not some time afterwards.
    QVERIFY(!run.running());
    // Whatever the run queued for the UI thread was queued before this marker.
    bool marker = false;
    post_to_ui([&marker] { marker = true; });
    // Once the marker has run, work queued earlier has had its turn, so the absences checked below
    // are final and not just early.
    QTRY_VERIFY(marker);
    QVERIFY(!b.tools.esptool_calls().join('\n').contains(QStringLiteral("write_flash")));
    QVERIFY(!QFile::exists(b.fx.home() + QStringLiteral("/.local/share/Reefcanvas/firmware_cache/mp.bin")));
    QVERIFY(b.restarts.isEmpty());
}

QTEST_MAIN(TestProvisioningRun)
#include "test_provisioning_run.moc"
