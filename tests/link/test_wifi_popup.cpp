// The Wi-Fi pop-up in the real main window: the USB run against the MicroPython board up to the
// restart, a refusing board, runs that fail without a restart (no board, a gone or held port),
// installer mode, the prefill from the last entry, and the sidebar's own credential frame. This program runs without a credential store (no session
// bus), so the key must be kept nowhere.
#include <QtTest>

#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QTextBlock>
#include <QTextEdit>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "app/main_window.h"
#include "common/platform.h"
#include "common/restart.h"
#include "fakes/app_fixture.h"
#include "fakes/testkit.h"
#include "fakes/console_capture.h"
#include "fakes/dialogs.h"
#include "sim/fake_board.h"
#include "link/hardware_network.h"
#include "ui/provisioning/window_installer.h"
#include "ui/analysis/device_management.h"
#include "ui/link/wifi_popup.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/theme/status_ring.h"
#include "fakes/window_parts.h"

using namespace rc;
using rc::test::AppFixture;
using rc::test::ConsoleCapture;
using rc::test::FakeBoard;

namespace {

// What the restart and pause hooks record in place of a real restart or wait. The hooks are called
// from the run's own thread while the test polls, so the mutex guards both lists.
struct Restarts {
    std::mutex mutex;
    std::vector<RestartCommand> commands;
    std::vector<double> pauses;
    // Takes the lock itself, so a test can poll it while a run is still going.
    int count() {
        std::lock_guard lock(mutex);
        return static_cast<int>(commands.size());
    }
};

// The USB runs of the managers a test opened the pop-up of (cleanup waits for them to end).
std::vector<rc::RunFlag>& usb_runs() {
    // A function-local static, so it carries over from the test function to cleanup(), which waits
    // on the entries and then empties it. A test that opens the pop-up without open_popup() has to
    // add its run flag by hand.
    static std::vector<rc::RunFlag> runs;
    return runs;
}

// The run flag is copied before the pop-up opens, because the manager is usually a local of the
// test and is gone by the time cleanup() looks. A null result means either a pop-up of the wrong
// type or one not visible within 5 s, so the caller's single check covers both.
WifiProvisioningPopup* open_popup(WindowNetworkManager& mgr) {
    usb_runs().push_back(mgr.usb_run);
    mgr.open_wifi_popup();
    auto* popup = qobject_cast<WifiProvisioningPopup*>(mgr.wifi_popup.data());
    if (popup && !QTest::qWaitFor([popup] { return popup->isVisible(); }, 5000)) return nullptr;
    return popup;
}

// The log view's lines as "level text" (level from the line's colour), time stamps dropped.
QStringList leveled_log_lines(VuvoDIVApp& app) {
    // Only the colour of a line's first fragment decides its level: #FF4444 gives "err ", #FFBB22
    // gives "warn ", anything else "info ". Empty blocks are skipped first, since they have no
    // fragment to ask. The time stamp is the first eleven characters, cut by mid(11).
    QStringList out;
    for (QTextBlock b = rc::test::sidebar(app)->log_box->document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().isEmpty()) continue;
        const QString colour = b.begin().fragment().charFormat().foreground().color().name().toUpper();
        out << (colour == QLatin1String("#FF4444") ? "err " : colour == QLatin1String("#FFBB22") ? "warn " : "info ") + b.text().mid(11);
    }
    return out;
}

// Every line of the log view, without the time stamps.
QStringList log_lines(const AppFixture& fx) {
    // Works on the plain text, so it knows no levels; use leveled_log_lines() where the colour
    // matters.
    QStringList lines;
    for (const QString& line : fx.log_text().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) lines << line.mid(11);
    return lines;
}

}  // namespace

class TestWifiPopup : public QObject {
    Q_OBJECT
    Restarts* restarts_ = nullptr;

private slots:
    void init() {
        // Fresh for each test function, so counts start at zero. The hooks keep this plain
        // pointer, which ties its life to theirs: cleanup() must take the hooks away before
        // deleting it.
        restarts_ = new Restarts;
        set_restart_hook([r = restarts_](const RestartCommand& cmd) {
            std::lock_guard lock(r->mutex);
            r->commands.push_back(cmd);
        });
        // Records the length asked for but sleeps only briefly: a pause of 10.0 s is noted as 10.0
        // and takes 50 ms, one of 0.1 s takes 20 ms. The inner block ends the lock before the
        // sleep, so count() is not held up by a pausing run.
        set_pause_hook([r = restarts_](double s) {
            {
                std::lock_guard lock(r->mutex);
                r->pauses.push_back(s);
            }
            QThread::msleep(s >= 1.0 ? 50 : 20);
        });
        // Fixes the system name, so the default port and the system-dependent branches are the
        // same on whatever machine runs the tests.
        set_platform_system_override(QStringLiteral("Linux"));
    }
    void cleanup() {
        // Has to come first: a run that is still going would call the hooks and through them use
        // restarts_, which is deleted below.
        QTRY_VERIFY_WITH_TIMEOUT(std::none_of(usb_runs().begin(), usb_runs().end(), [](const rc::RunFlag& r) { return r.running(); }),
                                 30000);
        usb_runs().clear();
        set_restart_hook({});
        set_pause_hook({});
        set_port_lister({});
        set_platform_system_override({});
        delete restarts_;
    }

    void usb_run_writes_board_and_restarts_once();
    void window_closing_mid_run_ends_it_quietly();
    void refusing_board_reports_without_restart();
    void failed_runs_keep_the_program_data();
    void failed_runs_keep_the_program();
    void installer_mode_hands_over_and_close_cancels();
    void blank_name_is_ignored();
    void prefill_data();
    void prefill();
    void popup_follows_main_window();
    void sidebar_credential_frame();
};

void TestWifiPopup::usb_run_writes_board_and_restarts_once() {
    FakeBoard board;
    QVERIFY2(board.start(), qPrintable(board.error()));
    // The fake board is the only port the run can find, so real hardware on the machine is left
    // alone.
    set_port_lister([&board] { return std::vector<SerialPortEntry>{board.usb_port()}; });
    // An apostrophe and a backslash, the two characters that need care when the key passes through
    // quoted code for the board and through JSON.
    const QString key = QStringLiteral("s3cret'K\\ey");
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    WindowNetworkManager mgr(app.network_manager_parts());
    ConsoleCapture console;
    {
        WifiProvisioningPopup* popup = open_popup(mgr);
        QVERIFY(popup);
        QCOMPARE(popup->windowTitle(), QStringLiteral("⚙ WiFi Provisioning Engine"));
        QCOMPARE(popup->size(), QSize(450, 380));
        // The blanks around name and key must be gone in what reaches the board; the file check
        // below expects "Reef Home" without them.
        popup->combo->setCurrentText(QStringLiteral("  Reef Home  "));
        popup->key_entry->setText(QStringLiteral("  ") + key + QStringLiteral(" "));
        QTest::mouseClick(popup->provision_button, Qt::LeftButton);
    }
    // The pop-up closes soon after the press, while the run goes on without it.
    QTRY_VERIFY(!mgr.wifi_popup);
    QTRY_COMPARE_WITH_TIMEOUT(restarts_->count(), 1, 60000);
    // The restart must start this same program again with the arguments it was given; mid(1)
    // leaves out the program name, which the command holds separately.
    QCOMPARE(restarts_->commands[0].program, QCoreApplication::applicationFilePath());
    QCOMPARE(restarts_->commands[0].arguments, QCoreApplication::arguments().mid(1));
    QTRY_VERIFY(!app.isVisible());
    QVERIFY(board.wait_for_event(QStringLiteral("reset")));
    // In JSON the apostrophe stays as it is (\x27 here) and the single backslash is doubled, so
    // s3cret'K\ey is stored as s3cret'K\\ey.
    QCOMPARE(board.file(QStringLiteral("wlan.json")), QByteArray("{\"ssid\": \"Reef Home\", \"password\": \"s3cret\x27K\\\\ey\"}"));
    // Shows that the full ten-second wait for the board's network was asked for exactly once,
    // though the hook cut it short.
    QVERIFY(std::count(restarts_->pauses.begin(), restarts_->pauses.end(), 10.0) == 1);

    // No credential store here: one warning (its answer comes asynchronously), and the key is kept nowhere.
    QTRY_COMPARE(log_lines(fx).filter(QStringLiteral("⚠️ [WLAN] Kein Schlüsselspeicher")).size(), 1);
    const QStringList lines = log_lines(fx);
    const QStringList expected{
        QStringLiteral("🚀 [USB] Knalle WLAN-Konfiguration für 'Reef Home' live über USB auf das Board..."),
        QStringLiteral("📥 [RAW-REPL] Knalle wlan.json unblockiert auf ") + board.device() + QStringLiteral("..."),
        QStringLiteral("✍️ [USB] Brenne wlan.json in den Chip-Kernel..."),
        QStringLiteral("🎉 [USB] Hardware bootet neu! Initiiere App-Purge & Hot-Reload..."),
        QStringLiteral("⏳ [USB] Warte auf ESP Netzwerkstart..."),
        QStringLiteral("🔄 [USB] Starte App Hot-Reload...")};
    // Keeps only the expected lines, in the order they were logged. Other lines may stand between
    // them, but a missing, repeated or swapped one makes the comparison fail.
    QStringList in_order;
    for (const QString& line : lines)
        if (expected.contains(line)) in_order << line;
    QCOMPARE(in_order, expected);
    QFile cfg(fx.home() + QStringLiteral("/.wifi_config.json"));
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    // The name is kept for the next prefill; the key is empty because there is no store to hold
    // it.
    QCOMPARE(cfg.readAll(), QByteArray(R"({"ssid": "Reef Home", "key": ""})"));
    const QByteArray out = console.text();
    // The board's raw reply must be on the console, which shows that the capture works; otherwise
    // the two checks after it would pass on empty output.
    QVERIFY(out.contains("RAW Antwort: b'"));
    QVERIFY(!out.contains(key.toUtf8()));
    // The shorter piece also catches a key printed in escaped form, where the doubled backslash
    // would hide it from the check for the whole key.
    QVERIFY(!out.contains("s3cret"));
    QVERIFY(!fx.log_text().contains(QStringLiteral("s3cret")));
    // Searches from the folder above the home, so a copy written next to the home is found as
    // well.
    QCOMPARE(rc::test::files_holding(fx.home() + QStringLiteral("/.."), "s3cret"), QStringList());
}

void TestWifiPopup::window_closing_mid_run_ends_it_quietly() {
    FakeBoard board;
    QVERIFY2(board.start(), qPrintable(board.error()));
    set_port_lister([&board] { return std::vector<SerialPortEntry>{board.usb_port()}; });
    // The run waits for the board's network; meanwhile the window goes away.
    struct Wait {
        std::mutex mutex;
        std::condition_variable wake;
        bool waiting = false, go_on = false;
    };
    auto wait = std::make_shared<Wait>();
    // Replaces the hook from init() for this test. Short pauses stay short, but the ten-second one
    // blocks until go_on is set, which holds the run at a known place. Pauses are not recorded
    // here.
    set_pause_hook([wait](double s) {
        if (s < 10.0) {
            QThread::msleep(s >= 1.0 ? 50 : 20);
            return;
        }
        std::unique_lock lock(wait->mutex);
        wait->waiting = true;
        // The predicate is checked before sleeping, so a go_on set early is not missed. The 30 s
        // limit keeps a failed test from hanging its run for good.
        wait->wake.wait_for(lock, std::chrono::seconds(30), [&] { return wait->go_on; });
    });
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    // The window's end stops its jobs and waits for them: the test's stand-in for the 10 s wait
    // ends then too, as the real wait does on the run's stop (before the window is gone).
    rc::start_job(QStringLiteral("Stand-in wait"), [wait](const rc::StopToken& stop, const rc::JobProgress&) {
        stop.wait_for(120.0);
        {
            std::lock_guard lock(wait->mutex);
            wait->go_on = true;
        }
        wait->wake.notify_all();
    });
    auto mgr = std::make_unique<WindowNetworkManager>(app.network_manager_parts());
    const rc::RunFlag usb_run = mgr->usb_run;  // the run's state outlives its manager
    WifiProvisioningPopup* popup = open_popup(*mgr);
    QVERIFY(popup);
    popup->combo->setCurrentText(QStringLiteral("Reef"));
    popup->key_entry->setText(QStringLiteral("hunter22"));
    QTest::mouseClick(popup->provision_button, Qt::LeftButton);
    // Once waiting is true the run sits in its long pause, so everything from here on happens in
    // the middle of a run.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 std::lock_guard lock(wait->mutex);
                                 return wait->waiting;
                             }()),
                             60000);
    // A second press while the run goes is refused with one line and starts nothing.
    QVERIFY(usb_run.running());
    popup = open_popup(*mgr);
    QVERIFY(popup);
    popup->combo->setCurrentText(QStringLiteral("Reef"));
    QTest::mouseClick(popup->provision_button, Qt::LeftButton);
    QTRY_COMPARE(log_lines(fx).filter(QStringLiteral("⚠️ [USB] Eine WLAN-Übertragung läuft bereits – bitte warten.")).size(), 1);
    // The refused press must not have added a second job under the same name.
    QCOMPARE(app.job_runner().running_names().count(QStringLiteral("USB Wi-Fi run")), 1);
    // The manager goes first and the window second, both while the run is in its pause. From here
    // only the copied flag can tell whether the run has ended.
    mgr.reset();
    fx.end_window();
    {
        std::lock_guard lock(wait->mutex);
        wait->go_on = true;
    }
    wait->wake.notify_all();
    QTRY_VERIFY_WITH_TIMEOUT(!usb_run.running(), 30000);
    // Checked only after the run has ended: its pause was over, yet it did not go on to the
    // restart.
    QCOMPARE(restarts_->count(), 0);
}

void TestWifiPopup::refusing_board_reports_without_restart() {
    FakeBoard board(FakeBoard::Mode::ReadOnly);
    QVERIFY2(board.start(), qPrintable(board.error()));
    set_port_lister([&board] { return std::vector<SerialPortEntry>{board.usb_port(0x1A86)}; });
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    WindowNetworkManager mgr(app.network_manager_parts());
    // Set up before the press, so the error box is answered whenever it appears within 60 s and
    // cannot block the test.
    auto seen = rc::test::answer_next_box(QStringLiteral("OK"), {}, 60000);
    WifiProvisioningPopup* popup = open_popup(mgr);
    QVERIFY(popup);
    popup->combo->setCurrentText(QStringLiteral("Reef"));
    popup->key_entry->setText(QStringLiteral("hunter22"));
    QTest::mouseClick(popup->provision_button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(seen->answered, 60000);
    QCOMPARE(seen->title, QStringLiteral("WiFi Provisioning"));
    // The board's own error has to reach the user in the box, not just a general failure text.
    QVERIFY(seen->message.contains(QStringLiteral("OSError")));
    // The run must be over before the restarts are counted; a zero during the run would prove
    // nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!mgr.usb_provisioning_running(), 30000);
    QCOMPARE(restarts_->count(), 0);
    QVERIFY(app.isVisible());
    const QStringList errors = log_lines(fx).filter(QStringLiteral("❌ [USB] wlan.json wurde nicht gespeichert"));
    QCOMPARE(errors.size(), 1);
    QVERIFY(!log_lines(fx).join(QLatin1Char('\n')).contains(QStringLiteral("🎉")));
    // A board that refused the file must not be rebooted either.
    QVERIFY(!board.events().contains(QStringLiteral("reset")));
}

void TestWifiPopup::failed_runs_keep_the_program_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("port");  // the port named in the failure; "" for the board's own pty
    // Nothing plugged in: the run takes the system's default name, which is not there.
    QTest::newRow("CHANGE WLAN without a board") << "change wlan" << "/dev/ttyACM0";
    QTest::newRow("installer's port gone") << "installer port" << "/nonexistent/ttyACM9";
    QTest::newRow("board held by another program") << "held" << "";
}

void TestWifiPopup::failed_runs_keep_the_program() {
    QFETCH(QString, how);
    QFETCH(QString, port);
    if (how == "change wlan" && QFile::exists(port)) QSKIP("this machine has a board on /dev/ttyACM0");
    FakeBoard board;
    // Declared after the board, so it is destroyed first and closes the port while the board still
    // exists.
    QSerialPort holder;
    if (how == "held") {
        QVERIFY2(board.start(), qPrintable(board.error()));
        // The pty's name is known only once the board has started, so the row leaves it empty and
        // it is filled in here for the checks below.
        port = board.device();
        holder.setPortName(port);
        // Stays open for the whole test and plays the other program that holds the port.
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
        set_port_lister([&board] { return std::vector<SerialPortEntry>{board.usb_port()}; });
    } else {
        // No ports at all: the run has to fall back on the installer's selected port or on the
        // default name.
        set_port_lister([] { return std::vector<SerialPortEntry>{}; });
    }
    // Set only while the window starts and removed right after, so later tests do not inherit it.
    // The prefix lies in the loopback range, which keeps addresses built from it on this machine.
    qputenv("REEFCANVAS_LAN_FALLBACK_PREFIX", "127.0.9.");
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    qunsetenv("REEFCANVAS_LAN_FALLBACK_PREFIX");
    QVERIFY(app.installer() && app.network() && app.system_management());
    // The selection holds port and description in one text. Only the part before " - " may be
    // used: "/nonexistent/ttyACM9 - gone board" must show up in the log as "/nonexistent/ttyACM9".
    if (how == "installer port") app.installer()->selected_port = port + QStringLiteral(" - gone board");
    ConsoleCapture console;
    auto seen = rc::test::answer_next_box(QStringLiteral("OK"), {}, 60000);
    if (how == "change wlan") {
        // This row takes the user's way through device management, so the button's connection to
        // the pop-up is tested too; the other rows open the pop-up directly.
        app.system_management()->open_device_management();
        QVERIFY(app.system_management()->btn_wifi);
        app.system_management()->btn_wifi->click();
    } else {
        app.network()->open_wifi_popup();
    }
    // These rows do not use open_popup(), so the run is entered here for cleanup() to wait on.
    usb_runs().push_back(app.network()->usb_run);
    WifiProvisioningPopup* popup = nullptr;
    // The assignment is repeated on each try, so popup holds the window as soon as the manager has
    // one.
    QTRY_VERIFY((popup = qobject_cast<WifiProvisioningPopup*>(app.network()->wifi_popup.data())) != nullptr);
    QTRY_VERIFY(popup->isVisible());
    popup->combo->setCurrentText(QStringLiteral("Reef"));
    popup->key_entry->setText(QStringLiteral("hunter22"));
    QTest::mouseClick(popup->provision_button, Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(seen->answered, 60000);
    QCOMPARE(seen->title, QStringLiteral("WiFi Provisioning"));
    // The port is in the message, so the user can see which one failed: the default, the
    // installer's or the held one.
    QVERIFY2(seen->message.contains(port), qPrintable(seen->message));
    QTRY_VERIFY_WITH_TIMEOUT(!app.network()->usb_provisioning_running(), 30000);
    QTest::qWait(300);  // a restart would follow the failure at once
    QCOMPARE(restarts_->count(), 0);
    QVERIFY(app.isVisible());
    QVERIFY(console.text().contains(("❌ [CRITICAL] Injektion gescheitert: " + port + ": ").toUtf8()));
    const QStringList lines = leveled_log_lines(app);
    // The attempt itself is logged at info level with the port that was really tried, which shows
    // that the right source for the port was used.
    QVERIFY2(lines.contains(QStringLiteral("info 📥 [RAW-REPL] Knalle wlan.json unblockiert auf ") + port + QStringLiteral("...")),
             qPrintable(lines.join('\n')));
    const QStringList failures = lines.filter(QStringLiteral("❌ [CRITICAL] Injektion gescheitert: "));
    // One failure gives one line in the log, at error level and with the port right after the
    // prefix.
    QCOMPARE(failures.size(), 1);
    QVERIFY(failures[0].startsWith(QStringLiteral("err ❌ [CRITICAL] Injektion gescheitert: ") + port + QStringLiteral(": ")));
    QVERIFY(!fx.log_text().contains(QStringLiteral("hunter22")));
    QVERIFY(!console.text().contains("hunter22"));
}

void TestWifiPopup::installer_mode_hands_over_and_close_cancels() {
    // Counts how often the ports are listed. Zero at the end shows that installer mode did not
    // even look for a board.
    int listed = 0;
    set_port_lister([&listed] {
        ++listed;
        return std::vector<SerialPortEntry>{};
    });
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    WindowNetworkManager mgr(app.network_manager_parts());
    QStringList handed;
    int cancelled = 0;
    mgr.installer_callback = [&handed](const std::string& ssid, const std::string& key) {
        handed << QString::fromStdString(ssid) << QString::fromStdString(key);
    };
    mgr.installer_cancel_callback = [&cancelled] { ++cancelled; };

    WifiProvisioningPopup* popup = open_popup(mgr);
    QVERIFY(popup);
    popup->combo->setCurrentText(QStringLiteral("  Net  "));
    popup->key_entry->setText(QStringLiteral(" k e y "));
    QTest::mouseClick(popup->provision_button, Qt::LeftButton);
    // Only the outer blanks go: " k e y " becomes "k e y". It is compared without waiting, so the
    // callback has to run within the click itself.
    QCOMPARE(handed, (QStringList{QStringLiteral("Net"), QStringLiteral("k e y")}));
    QTRY_VERIFY(!mgr.wifi_popup);
    // The pop-up also closes after a handover, and that closing must not count as a cancel.
    QCOMPARE(cancelled, 0);

    popup = open_popup(mgr);
    QVERIFY(popup);
    popup->close();
    QTRY_VERIFY(!mgr.wifi_popup);
    // Closing without sending is the cancel, reported once; handed keeps its two entries from the
    // first round.
    QCOMPARE(cancelled, 1);
    QCOMPARE(handed.size(), 2);
    QCOMPARE(listed, 0);
    QVERIFY(log_lines(fx).filter(QStringLiteral("[USB]")).isEmpty());
}

void TestWifiPopup::blank_name_is_ignored() {
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    WindowNetworkManager mgr(app.network_manager_parts());
    WifiProvisioningPopup* popup = open_popup(mgr);
    QVERIFY(popup);
    popup->combo->setCurrentText(QStringLiteral("   "));
    popup->key_entry->setText(QStringLiteral("key"));
    QTest::mouseClick(popup->provision_button, Qt::LeftButton);
    // Gives a close that was merely queued the time to happen, so the visibility check means
    // something.
    QTest::qWait(50);
    QVERIFY(popup->isVisible());
    // A name of blanks only must not be remembered either; a file written here would prefill the
    // next pop-up with it.
    QVERIFY(!QFile::exists(fx.home() + QStringLiteral("/.wifi_config.json")));
    popup->close();
}

void TestWifiPopup::prefill_data() {
    QTest::addColumn<QByteArray>("file");  // empty: no file
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("file_after");
    QTest::newRow("no file") << QByteArray() << QStringLiteral("🔎 Scanne WLAN...") << "" << QByteArray();
    QTest::newRow("name only") << QByteArray(R"({"ssid": "W\u00e4ller", "key": ""})") << QString::fromUtf8("Wäller") << ""
                               << QByteArray(R"({"ssid": "W\u00e4ller", "key": ""})");
    // An object without a name gives an empty field; the scan text appears only when there is no
    // usable object at all.
    QTest::newRow("no ssid member") << QByteArray(R"({"key": ""})") << "" << "" << QByteArray(R"({"key": ""})");
    // Valid JSON of the wrong kind is treated like a missing file, and it is left as it was.
    QTest::newRow("not an object") << QByteArray("[1, 2]") << QStringLiteral("🔎 Scanne WLAN...") << "" << QByteArray("[1, 2]");
    // An older file kept the key in clear text: it is used once and taken out of the file.
    QTest::newRow("clear-text key") << QByteArray(R"({"ssid": "Reef", "key": "oldsecret"})") << "Reef" << "oldsecret"
                                    << QByteArray(R"({"ssid": "Reef", "key": ""})");
}

void TestWifiPopup::prefill() {
    QFETCH(QByteArray, file);
    QFETCH(QString, ssid);
    QFETCH(QString, key);
    QFETCH(QByteArray, file_after);
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    const QString path = fx.home() + QStringLiteral("/.wifi_config.json");
    if (!file.isEmpty()) {
        // Local to this block, so the file is flushed and closed before the manager reads it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    WindowNetworkManager mgr(app.network_manager_parts());
    WifiProvisioningPopup* popup = open_popup(mgr);
    QVERIFY(popup);
    QCOMPARE(popup->combo->currentText(), ssid);
    QCOMPARE(popup->key_entry->text(), key);
    QCOMPARE(popup->key_entry->echoMode(), QLineEdit::Password);
    // Opens the file anew on each call, which lets the check below poll it. A missing file reads
    // as empty and so matches the row without a file.
    const auto content = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Needs the wait because the key is taken out of the file only after the pop-up is already
    // showing it.
    QTRY_COMPARE_WITH_TIMEOUT(content(), file_after, 10000);
    QVERIFY(!fx.log_text().contains(QStringLiteral("oldsecret")));
    popup->close();
}

void TestWifiPopup::popup_follows_main_window() {
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    WindowNetworkManager mgr(app.network_manager_parts());
    WifiProvisioningPopup* popup = open_popup(mgr);
    QVERIFY(popup);
    app.setGeometry(100, 60, 1500, 1000);
    // The pop-up is centred: (1500 - 450) / 2 = 525 and (1000 - 380) / 2 = 310, added to the
    // window's corner.
    QTRY_COMPARE(popup->geometry(), QRect(100 + 525, 60 + 310, 450, 380));
    app.setGeometry(41, 33, 1451, 951);
    // Odd differences round down: (1451 - 450) / 2 = 500.5 gives 500 and (951 - 380) / 2 = 285.5
    // gives 285.
    QTRY_COMPARE(popup->geometry(), QRect(41 + 500, 33 + 285, 450, 380));
    QVERIFY(popup->isModal());
    popup->close();
}

void TestWifiPopup::sidebar_credential_frame() {
    AppFixture fx;
    VuvoDIVApp& app = fx.start();
    ModernModeSidebar* bar = rc::test::sidebar(app);
    QVERIFY(bar);
    bar->toggle_wifi_fields_view();
    QVERIFY(bar->wifi_view_open);
    QCOMPARE(bar->btn_toggle_wifi_view->text(), QStringLiteral("❌ Close WiFi"));
    bar->toggle_wifi_fields_view();
    QVERIFY(!bar->wifi_view_open);
    // isHidden() asks for the frame's own state, so the answer does not depend on whether its
    // parents are on screen.
    QVERIFY(bar->wifi_config_frame->isHidden());
    QCOMPARE(bar->btn_toggle_wifi_view->text(), QStringLiteral("⚙ WiFi Config"));

    // Title and message are checked per language. The German row expects a German title above an
    // English message, and the two languages word that message differently.
    for (const auto& [lang, title, message] :
         {std::tuple{"en", "Missing Input", "Please enter a valid WLAN name (SSID)."},
          std::tuple{"de", "Eingabe fehlt", "Please enter a valid Wi-Fi SSID."}}) {
        app.switch_system_language(QString::fromUtf8(lang) == "de" ? QStringLiteral("Deutsch") : QStringLiteral("Englisch"));
        bar->wifi_ssid_entry->setText(QStringLiteral("   "));
        // One call answers one box, so it is set up again in each round before the sidebar opens
        // the next.
        auto seen = rc::test::answer_next_box(QStringLiteral("OK"));
        bar->provision_wifi_to_hardware();
        QTRY_VERIFY(seen->answered);
        QCOMPARE(seen->title, QString::fromUtf8(title));
        QCOMPARE(seen->message, QString::fromUtf8(message));
    }
    // Neither of the blank attempts got as far as announcing a transfer.
    QVERIFY(!fx.log_text().contains(QStringLiteral("[USB]")));
    bar->wifi_ssid_entry->setText(QStringLiteral(" Reef "));
    bar->wifi_pass_entry->setText(QStringLiteral("pw"));
    bar->provision_wifi_to_hardware();
    const QStringList lines = log_lines(fx);
    // Only the last two lines count. The name is trimmed from " Reef " to 'Reef' before it is
    // announced, and the frame then reports that its hardware interface is not set up.
    QCOMPARE(lines.mid(lines.size() - 2),
             (QStringList{QStringLiteral("🚀 [USB] Sending 'Reef' to the USB configuration pipeline..."),
                          QStringLiteral("❌ System-Fehler: hardware_network Schnittstelle nicht initialisiert.")}));
}

// Written out instead of QTEST_MAIN because the bus address has to be in the environment before
// the application object exists and anything can connect.
int main(int argc, char** argv) {
    // No session bus: the credential store is unavailable in this program.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/reefcanvas-test-bus");
    QApplication application(argc, argv);
    TestWifiPopup test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_wifi_popup.moc"
