// The installer object: its base folder and controller files, the system label, the Wi-Fi
// hand-over, the USB port scan (ports offered through the lister) and who holds a port (the real
// lsof on a held pty, the stand-in lsof, none installed).
#include <QtTest>

#include <QPushButton>
#include <QTemporaryDir>

#include "analysis/serial_ports.h"
#include "app/main_window.h"
#include "common/platform.h"
#include "common/restart.h"
#include "fakes/app_fixture.h"
#include "fakes/board_tools.h"
#include "fakes/console_capture.h"
#include "ui/provisioning/window_installer.h"

using namespace rc;

namespace {

// Builds one port for the fake lister. std::nullopt for vid and pid stands for a port without USB
// ids, such as a built-in serial port.
SerialPortEntry port(const QString& device, std::optional<int> vid, std::optional<int> pid, const QString& description,
                     const QString& manufacturer = QString(), const QString& serial = QString(), const QString& hwid = QString()) {
    SerialPortEntry p;
    p.device = device;
    p.vid = vid;
    p.pid = pid;
    p.description = description;
    p.manufacturer = manufacturer;
    p.serial_number = serial;
    p.hwid = hwid;
    return p;
}

// The order counts: missing_controller_files() is compared with this list as it stands.
const QStringList kControllerFiles{"boot.py", "main.mpy", "hardware_effects.mpy", "preset_manager.mpy",
                                   "controller_profiles.json"};

}  // namespace

class TestInstaller : public QObject {
    Q_OBJECT
private slots:
    // The overrides and variables hold for the whole process. They are reset here rather than at
    // the end of a test because a failed QCOMPARE or QVERIFY leaves the test function at once.
    void cleanup() {
        set_port_lister({});
        set_platform_system_override({});
        qunsetenv("REEFCANVAS_CONTROLLER_FILES_DIR");
        qunsetenv("FAKE_LSOF_EXIT");
    }
    void base_folder_data();
    void base_folder();
    void controller_files_from_their_folder();
    void main_window_names_the_files_folder();
    void system_label_data();
    void system_label();
    void wifi_hand_over_keeps_the_key_out_of_every_line();
    void usb_scan_data();
    void usb_scan();
    void port_usage_data();
    void port_usage();
    void restart_popup_restarts_once();
};

void TestInstaller::base_folder_data() {
    QTest::addColumn<QString>("appimage");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");
    // The variable's value only switches the rule on: the result is the folder of the running
    // program, /opt/reef/bin, not /home/u where the AppImage lies.
    QTest::newRow("APPIMAGE set") << "/home/u/Reefcanvas.AppImage" << "/opt/reef/bin/reefcanvas" << "/opt/reef/bin";
    QTest::newRow("AppImage mount") << "" << "/tmp/.mount_Reefab12/usr/bin/reefcanvas" << "/tmp/.mount_Reefab12/usr/bin";
    // The same program path as in the first row, but with no APPIMAGE and no mount folder in it,
    // so the third argument is returned.
    QTest::newRow("otherwise BASE_DIR") << "" << "/opt/reef/bin/reefcanvas" << "/srv/program";
}

void TestInstaller::base_folder() {
    QFETCH(QString, appimage);
    QFETCH(QString, program);
    QFETCH(QString, expected);
    QCOMPARE(installer_base_dir(appimage, program, QStringLiteral("/srv/program")), expected);
}

void TestInstaller::controller_files_from_their_folder() {
    QTemporaryDir base, files;
    // The base folder is empty, so every controller file is missing and the paths point into the
    // base folder.
    HardwareInstaller plain(base.path());
    QCOMPARE(plain.missing_controller_files(), kControllerFiles);
    QCOMPARE(plain.boot_py_path, base.filePath(QStringLiteral("boot.py")));
    for (const QString& name : kControllerFiles) {
        QFile f(files.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // One file is taken away again so that the list has to name just that one, not all or none.
    QFile::remove(files.filePath(QStringLiteral("preset_manager.mpy")));
    // Set before the second installer is built. The variable moves the controller files, as
    // main_path shows, while base_dir stays the folder passed in.
    qputenv("REEFCANVAS_CONTROLLER_FILES_DIR", files.path().toUtf8());
    HardwareInstaller configured(base.path());
    QCOMPARE(configured.base_dir, base.path());
    QCOMPARE(configured.main_path, files.filePath(QStringLiteral("main.mpy")));
    QCOMPARE(configured.missing_controller_files(), QStringList{"preset_manager.mpy"});
}

void TestInstaller::main_window_names_the_files_folder() {
    rc::test::AppFixture fx;
    // The capture has to exist before start(), because the line looked for is printed during
    // start-up.
    rc::test::ConsoleCapture console;
    VuvoDIVApp& app = fx.start();
    QVERIFY(app.installer());
    QCOMPARE(app.installer()->base_dir, app.base_dir());
    const QString out = QString::fromUtf8(console.text());
    QVERIFY2(out.contains(QStringLiteral("🔥 INSTALLER MAIN SIZE: fehlt (Controller-Dateien-Ordner: ") + app.base_dir() +
                          QStringLiteral(", Einstellung CONTROLLER_FILES_DIR)")),
             qPrintable(out));
    QVERIFY(QFileInfo(fx.home() + QStringLiteral("/.config/Reefcanvas/cache")).isDir());
}

void TestInstaller::system_label_data() {
    QTest::addColumn<QString>("system");
    QTest::addColumn<QStringList>("release_files");
    QTest::addColumn<QString>("label");
    // With both files present the Arch one wins over debian_version.
    QTest::newRow("both release files") << "Linux" << QStringList{"arch-release", "debian_version"} << "Linux (Arch Linux 🐧)";
    QTest::newRow("Debian") << "Linux" << QStringList{"debian_version"} << "Linux (Debian/Ubuntu)";
    QTest::newRow("neither") << "Linux" << QStringList{} << "Linux (Generic)";
    // The release file is there on purpose: on a system other than Linux it must not change the
    // label.
    QTest::newRow("Windows") << "Windows" << QStringList{"debian_version"} << "Windows";
    QTest::newRow("macOS") << "Darwin" << QStringList{} << "Darwin";
}

void TestInstaller::system_label() {
    QFETCH(QString, system);
    QFETCH(QStringList, release_files);
    QFETCH(QString, label);
    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("etc")));
    // Opening for writing creates an empty file, which is enough because the label depends on the
    // file's presence. The etc folder has to exist by then.
    for (const QString& name : release_files) QFile(root.filePath(QStringLiteral("etc/") + name)).open(QIODevice::WriteOnly);
    set_platform_system_override(system);
    HardwareInstaller installer(root.path());
    // The temporary root is passed in so that the release files of the machine running the test
    // play no part.
    QCOMPARE(installer.detect_linux_distro(root.path()), label);
}

void TestInstaller::wifi_hand_over_keeps_the_key_out_of_every_line() {
    rc::test::AppFixture fx;
    VuvoDIVApp& app = fx.start();
    rc::test::ConsoleCapture console;
    HardwareInstaller& installer = *app.installer();
    installer.receive_wifi(QStringLiteral("Reef Home"), QStringLiteral("first-secret"));
    // An empty network name is taken over like any other: it replaces the first one, the new key
    // is stored and wifi_ready holds.
    installer.receive_wifi(QString(), QStringLiteral("second-secret"));
    QVERIFY(installer.wifi_ready);
    QCOMPARE(installer.wifi_ssid, QString());
    QCOMPARE(installer.wifi_key, QStringLiteral("second-secret"));
    // The line ends with the empty name, so it is matched either before a line break or at the
    // very end of the log. Waiting for it also matters for the checks below: a log still being
    // filled could pass them too early.
    QTRY_VERIFY(fx.log_text().contains(QStringLiteral("📶 WLAN übernommen: \n")) ||
                fx.log_text().endsWith(QStringLiteral("📶 WLAN übernommen: ")));
    QVERIFY(fx.log_text().contains(QStringLiteral("📶 WLAN übernommen: Reef Home")));
    const QByteArray out = console.text();
    // Both keys contain the word "secret", so one search covers the two hand-overs.
    QVERIFY(!out.contains("secret"));
    QVERIFY(!fx.log_text().contains(QStringLiteral("secret")));
}

void TestInstaller::usb_scan_data() {
    QTest::addColumn<QString>("system");
    QTest::addColumn<std::vector<SerialPortEntry>>("ports");
    QTest::addColumn<QStringList>("rows");  // device | name | vendor | product | stable_id
    // For the Linux filter three ports have to go: ttyS0, which has no USB ids, and rfcomm0 and
    // ttyACM0, which have them. Having ids is therefore not enough to be kept.
    const std::vector<SerialPortEntry> mixed{
        port("/dev/ttyS0", std::nullopt, std::nullopt, "n/a", "", "", "PNP0501"),
        port("/dev/ttyUSB0", 0x1A86, 0x7523, "USB Serial", "", "", "USB VID:PID=1A86:7523 LOCATION=1-2"),
        port("/dev/ttyUSB1", 0x0403, 0x6001, "CP2102N USB to UART Bridge", "Acme"),
        port("/dev/ttyUSB2", 0x10C4, 0xEA60, "CP2102 USB to UART", "Silicon Labs", "0001"),
        port("/dev/rfcomm0", 0x303A, 0x1001, "USB JTAG/serial debug unit"),
        port("/dev/ttyACM0", 0x2341, 0x0043, "Arduino Uno"),
    };
    QTest::newRow("Linux filter")
        << "Linux" << mixed
        << QStringList{"/dev/ttyUSB0|USB Serial|QinHeng Electronics|USB Serial|1A86:7523:USB VID:PID=1A86:7523 LOCATION=1-2",
                       "/dev/ttyUSB1|CP2102N USB to UART Bridge|Acme|CP2102N USB to UART Bridge|0403:6001:",
                       "/dev/ttyUSB2|CP2102 USB to UART|Silicon Labs|CP2102 USB to UART|10C4:EA60:0001"};
    // COM3 has neither ids nor a usable description: "n/a" becomes a general name and an empty
    // product, and the ids are written as 0000:0000. Ids are padded to four hex digits, so 0x0043
    // reads 0043.
    QTest::newRow("Windows keeps every port")
        << "Windows"
        << std::vector<SerialPortEntry>{port("COM3", std::nullopt, std::nullopt, "n/a", "", "", "BTHENUM\\{0001}"),
                                       port("COM7", 0x2341, 0x0043, "Arduino Uno")}
        << QStringList{"COM3|USB Serial Device|Unknown||0000:0000:BTHENUM\\{0001}", "COM7|Arduino Uno|Unknown|Arduino Uno|2341:0043:"};
    QTest::newRow("no ports") << "Linux" << std::vector<SerialPortEntry>{} << QStringList{};
}

void TestInstaller::usb_scan() {
    QFETCH(QString, system);
    QFETCH(std::vector<SerialPortEntry>, ports);
    QFETCH(QStringList, rows);
    rc::test::BoardTools tools(false, false);  // no lsof: every port free
    set_platform_system_override(system);
    // The lambda keeps its own copy of the ports, since the hook stays installed until cleanup()
    // runs.
    set_port_lister([ports] { return ports; });
    QTemporaryDir base;
    HardwareInstaller installer(base.path());
    QStringList got;
    for (const UsbDeviceRecord& r : installer.scan_usb_devices()) {
        got << QStringList{r.device, r.name, r.vendor, r.product, r.stable_id}.join(QLatin1Char('|'));
        QVERIFY(!r.busy);
    }
    QCOMPARE(got, rows);
}

// process is compared in the "two" row alone; the empty text in the others is a filler. warned
// tells whether the failed check has to show on the console.
void TestInstaller::port_usage_data() {
    QTest::addColumn<QString>("tool");  // "real", "two", "slow", "none"
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("process");
    QTest::addColumn<bool>("warned");
    QTest::newRow("real lsof on a held pty") << "real" << true << "" << false;
    QTest::newRow("two holders, the last wins") << "two" << true << "screen" << false;
    // A check that does not finish counts the port as free but says so on the console. With no
    // lsof at all the answer is the same, without the warning.
    QTest::newRow("lsof too slow: free") << "slow" << false << "" << true;
    QTest::newRow("no lsof: free, silent") << "none" << false << "" << false;
}

void TestInstaller::port_usage() {
    QFETCH(QString, tool);
    QFETCH(bool, busy);
    QFETCH(QString, process);
    QFETCH(bool, warned);
    if (tool == QLatin1String("real") && QStandardPaths::findExecutable(QStringLiteral("lsof")).isEmpty())
        QSKIP("lsof is not installed (scripts/setup installs it)");
    rc::test::BoardTools tools(tool == QLatin1String("two") || tool == QLatin1String("slow"), tool != QLatin1String("none"));
    if (tool == QLatin1String("two") || tool == QLatin1String("slow")) {
        qputenv("FAKE_LSOF_MODE", tool.toUtf8());
        qputenv("FAKE_LSOF_EXIT", "0");
    }
    // Held open by this test process, which is why the real lsof must report our own process id
    // below.
    rc::test::HeldPty pty;
    QVERIFY(!pty.path.isEmpty());
    set_platform_system_override(QStringLiteral("Linux"));
    QTemporaryDir base;
    HardwareInstaller installer(base.path());
    rc::test::ConsoleCapture console;
    const PortUsage usage = installer.get_port_usage(pty.path);
    QCOMPARE(usage.busy, busy);
    if (tool == QLatin1String("real")) QCOMPARE(usage.pid.value_or(QString()), QString::number(QCoreApplication::applicationPid()));
    if (tool == QLatin1String("two")) {
        QCOMPARE(usage.process.value_or(QString()), process);
        QCOMPARE(usage.pid.value_or(QString()), QStringLiteral("202"));
        QCOMPARE(usage.user.value_or(QString()), QStringLiteral("bob"));
    }
    const bool warning = console.text().contains(("⚠️ [USB] Port usage check failed for " + pty.path).toUtf8());
    QCOMPARE(warning, warned);
    set_platform_system_override(QStringLiteral("Windows"));
    // The pty is still held, yet on Windows the port is reported as not busy.
    QVERIFY(!installer.get_port_usage(pty.path).busy);
}

void TestInstaller::restart_popup_restarts_once() {
    rc::test::AppFixture fx;
    VuvoDIVApp& app = fx.start();
    app.setGeometry(100, 50, 1500, 1000);
    std::vector<RestartCommand> restarts;
    // Records the command in place of a real restart, which would end the test run.
    set_restart_hook([&restarts](const RestartCommand& cmd) { restarts.push_back(cmd); });
    app.installer()->restart_application();
    QWidget* popup = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QStringLiteral("⚡ Reefcanvas // System Link")) popup = w;
    QVERIFY(popup);
    QCOMPARE(popup->size(), QSize(520, 320));
    // Centred across the window and 25 below its top: half of 1500 is 750 and half of the popup's
    // 520 is 260, giving x = 590 and y = 75.
    QCOMPARE(popup->pos(), QPoint(100 + 750 - 260, 50 + 25));
    app.setGeometry(300, 90, 1400, 1000);
    // The popup follows the window when it moves or changes width: 300 + 700 - 260 = 740 and 90 +
    // 25 = 115. The check is repeated for a while because the move may arrive through the event
    // loop.
    QTRY_COMPARE(popup->pos(), QPoint(300 + 700 - 260, 90 + 25));
    QPushButton* button = nullptr;
    for (QPushButton* b : popup->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("🚀 RESTART REEFCANVAS")) button = b;
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    // The hook refers to the local restarts, so it is taken out before the comparisons below can
    // leave the function.
    set_restart_hook({});
    QCOMPARE(restarts.size(), std::size_t(1));
    // The restart gets the current arguments without the first one, which is the program itself.
    QCOMPARE(restarts[0].arguments, QCoreApplication::arguments().mid(1));
    QTRY_VERIFY(fx.log_text().contains(QStringLiteral("🔄 [SYSTEM] Preparing Reefcanvas reboot...")));
    QVERIFY(fx.log_text().contains(QStringLiteral("⚡ [CYBER CORE] Setup sequence completed.")));
    popup->close();
}

// This one needs a full application object, as the tests build windows and click a button.
QTEST_MAIN(TestInstaller)
#include "test_installer.moc"
