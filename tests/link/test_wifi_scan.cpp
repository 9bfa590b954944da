// Listing the Wi-Fi networks: the readers of nmcli, netsh and airport output (fixtures of our own),
// the listing by system name with stand-in commands on PATH or none, and the pop-up's scan button.
#include <QtTest>

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/main_window.h"
#include "common/platform.h"
#include "fakes/app_fixture.h"
#include "fakes/console_capture.h"
#include "fakes/testkit.h"
#include "link/hardware_network.h"
#include "link/wifi_scan.h"
#include "ui/link/wifi_popup.h"

using namespace rc;

namespace {

// A fixture that cannot be read gives an empty text, and the rows that expect names then fail.
QString fixture_text(const QString& name) {
    QFile f(rc::test::fixture(QStringLiteral("wifi/") + name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A folder that stands first on PATH; stand-in commands print a file and end with a status.
class FakeCommands {
public:
    // PATH becomes this folder alone, so a real nmcli or netsh on the machine cannot be found.
    // That is also why the scripts name /bin/sh and /bin/cat in full.
    FakeCommands() : old_path_(qgetenv("PATH")) { qputenv("PATH", dir_.path().toUtf8()); }
    // Puts the old PATH back at the end of the test's scope, also when a check returns early.
    ~FakeCommands() { qputenv("PATH", old_path_); }
    // For nmcli, a file /x/a.txt and status 8, the script is: #!/bin/sh, then /bin/cat '/x/a.txt',
    // then exit 8. An empty file name leaves out the cat line, so the command prints nothing.
    void add(const QString& name, const QString& output_file, int status = 0) {
        QFile f(dir_.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QString cat = output_file.isEmpty() ? QString() : QStringLiteral("/bin/cat '") + output_file + QStringLiteral("'\n");
        f.write(QStringLiteral("#!/bin/sh\n%1exit %2\n").arg(cat).arg(status).toUtf8());
        // Without the execute bit the command could not be started. The file is closed when add()
        // returns, before anything runs it.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

private:
    QTemporaryDir dir_;
    QByteArray old_path_;
};

}  // namespace

class TestWifiScan : public QObject {
    Q_OBJECT
private slots:
    // The override is global, so it is cleared after each test function, including the ones that
    // did not set it.
    void cleanup() { set_platform_system_override({}); }
    void readers_data();
    void readers();
    void netsh_line_without_colon();
    void listing_by_system_data();
    void listing_by_system();
    void scan_button_fills_combo();
};

void TestWifiScan::readers_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("names");
    // The colon in "Nachbar:5G" and the backslashes in the third name are escaped in nmcli's
    // output and must come back as single characters.
    QTest::newRow("nmcli: escapes undone, blanks stripped, first seen once")
        << "nmcli" << fixture_text(QStringLiteral("nmcli.txt"))
        << QStringList{"Reef Home", "Nachbar:5G", "C:\\Backslash\\Net", QString::fromUtf8("Café")};
    QTest::newRow("nmcli: hidden networks only") << "nmcli" << "\n\n  \n" << QStringList{};
    // Bytes that are not valid UTF-8 turn into replacement characters when the fixture is decoded.
    // They are removed here because this reader is tested on text where they are already dropped.
    // In "Café : Gast" the second colon belongs to the name.
    QTest::newRow("netsh: names after the first colon, hidden skipped")
        << "netsh" << fixture_text(QStringLiteral("netsh.txt")).remove(QChar::ReplacementCharacter)
        << QStringList{"Reef Home", QString::fromUtf8("Café : Gast"), "BadByte"};
    QTest::newRow("airport: header skipped, first 32 characters")
        << "airport" << fixture_text(QStringLiteral("airport.txt"))
        << QStringList{"Reef Home", "Nachbar Netz mit Leerzeichen", QString::fromUtf8("Café")};
    // The header must not be taken for a network called SSID.
    QTest::newRow("airport: header only") << "airport" << "    SSID BSSID\n" << QStringList{};
}

void TestWifiScan::readers() {
    QFETCH(QString, reader);
    // The text goes straight to the reader, so these rows run no command and do not depend on the
    // system name.
    QFETCH(QString, output);
    QFETCH(QStringList, names);
    const QStringList got = reader == "nmcli" ? parse_nmcli_ssids(output)
                            : reader == "netsh" ? parse_netsh_ssids(output)
                                                : parse_airport_ssids(output);
    QCOMPARE(got, names);
}

void TestWifiScan::netsh_line_without_colon() {
    QString error;
    // Reading stops at the line without a colon: "Reef" from before it is kept, "Later" after it
    // is not listed, and the error quotes the line.
    QCOMPARE(parse_netsh_ssids(QStringLiteral("SSID 1 : Reef\r\nSSID broken\r\nSSID 3 : Later\r\n"), &error),
             QStringList{"Reef"});
    QVERIFY(error.contains(QStringLiteral("SSID broken")));
}

void TestWifiScan::listing_by_system_data() {
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("command");  // stand-in to install; empty: none
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("console");
    QTest::newRow("Linux") << "Linux" << "nmcli" << "nmcli.txt" << 0
                           << QStringList{"Reef Home", "Nachbar:5G", "C:\\Backslash\\Net", QString::fromUtf8("Café")} << "";
    QTest::newRow("Linux, nmcli fails") << "Linux" << "nmcli" << "nmcli.txt" << 8 << QStringList{}
                                        << "Linux WLAN Scan Fehler: exit status 8";
    // Nothing is installed, so PATH leads to an empty folder. Only the start of the message is
    // compared, since the reason after it comes from the system.
    QTest::newRow("Linux, no nmcli") << "Linux" << "" << "" << 0 << QStringList{} << "Linux WLAN Scan Fehler: ";
    QTest::newRow("Windows, invalid UTF-8 dropped") << "Windows" << "netsh" << "netsh.txt" << 0
                                                    << QStringList{"Reef Home", QString::fromUtf8("Café : Gast"), "BadByte"} << "";
    QTest::newRow("other system runs nothing") << "Plan9" << "nmcli" << "nmcli.txt" << 0 << QStringList{} << "";
}

void TestWifiScan::listing_by_system() {
    QFETCH(QString, system);
    QFETCH(QString, command);
    QFETCH(QString, fixture);
    QFETCH(int, status);
    QFETCH(QStringList, names);
    QFETCH(QString, console);
    // Made before the scan and alive until the end of the function, because PATH points to its
    // folder only that long.
    FakeCommands commands;
    if (!command.isEmpty()) commands.add(command, rc::test::fixture(QStringLiteral("wifi/") + fixture), status);
    set_platform_system_override(system);
    rc::test::ConsoleCapture capture;
    QCOMPARE(HardwareNetworkManager::scan_wifi_networks(), names);
    const QString out = QString::fromUtf8(capture.text());
    // An empty expectation means that no scan error may be printed; other console output is
    // allowed.
    if (console.isEmpty()) QVERIFY2(!out.contains(QStringLiteral("Scan Fehler")), qPrintable(out));
    else QVERIFY2(out.contains(console), qPrintable(out));
}

void TestWifiScan::scan_button_fills_combo() {
    FakeCommands commands;
    QTemporaryDir outputs;
    // The script reads this file anew on each run, so the test changes what nmcli prints by
    // changing the file and leaves the command alone.
    const QString listing = outputs.filePath(QStringLiteral("listing.txt"));
    commands.add(QStringLiteral("nmcli"), listing);
    set_platform_system_override(QStringLiteral("Linux"));
    rc::test::AppFixture fx;
    VuvoDIVApp& app = fx.start();
    WindowNetworkManager mgr(app.network_manager_parts());
    mgr.open_wifi_popup();
    auto* popup = qobject_cast<WifiProvisioningPopup*>(mgr.wifi_popup.data());
    QVERIFY(popup);
    QCOMPARE(popup->combo->currentText(), QStringLiteral("🔎 Scanne WLAN..."));

    // Nothing found: the combo box keeps its values and text.
    QFile(listing).open(QIODevice::WriteOnly);
    popup->combo->setCurrentText(QStringLiteral("typed"));
    rc::test::ConsoleCapture capture;
    QTest::mouseClick(popup->scan_button, Qt::LeftButton);
    QTRY_VERIFY(capture.text().contains("⚠️ Keine WLAN Netzwerke gefunden"));
    // The button is disabled during a scan. Without this wait the second click could hit a
    // disabled button and be lost.
    QTRY_VERIFY(popup->scan_button->isEnabled());
    QCOMPARE(popup->combo->count(), 1);
    QCOMPARE(popup->combo->currentText(), QStringLiteral("typed"));

    // Found: the names replace the values, the first one the typed text.
    QFile::remove(listing);
    QVERIFY(QFile::copy(rc::test::fixture(QStringLiteral("wifi/nmcli.txt")), listing));
    QTest::mouseClick(popup->scan_button, Qt::LeftButton);
    // The four names of the fixture have replaced the single old value; added to it, they would
    // make five.
    QTRY_COMPARE(popup->combo->count(), 4);
    QCOMPARE(popup->combo->currentText(), QStringLiteral("Reef Home"));
    QCOMPARE(popup->combo->itemText(1), QStringLiteral("Nachbar:5G"));
    QVERIFY(capture.text().contains("🔥 WLAN SCAN BUTTON gedrückt"));
    // The names are printed as a bracketed list in single quotes. The comparison ends before the
    // third name, whose backslashes would make it depend on how they are escaped.
    QVERIFY(capture.text().contains("📡 Gefundene Netzwerke: ['Reef Home', 'Nachbar:5G', "));
    popup->close();
}

QTEST_MAIN(TestWifiScan)
#include "test_wifi_scan.moc"
