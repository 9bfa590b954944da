// The chip detector: which ESP32 a chip-id text names and its MAC address (tables of our own
// texts), then whole runs through the stand-in esptool: success, a failing run, no chip, a hang.
#include <QtTest>

#include <mutex>

#include "fakes/board_tools.h"
#include "fakes/scoped.h"
#include "provisioning/hardware_detector.h"

using namespace rc;

class TestChipDetector : public QObject {
    Q_OBJECT
private slots:
    void chip_from_output_data();
    void chip_from_output();
    void mac_from_output_data();
    void mac_from_output();
    void detect_runs_data();
    void detect_runs();
    void either_esptool_generation_data();
    void either_esptool_generation();
    void hanging_tool_ends_at_the_time_out();
};

void TestChipDetector::chip_from_output_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("chip");  // empty: not recognised
    QTest::addColumn<QString>("name");
    // The plain "esp32" is in this text as well, so the more specific name has to win.
    QTest::newRow("S3 text also says esp32") << "Detecting chip type... ESP32-S3\nChip type: ESP32-S3 (QFN56)\nesp32 ROM" << "esp32s3"
                                             << "ESP32-S3";
    // The chip stays the plain esp32 while the display name keeps the D0WD variant and drops
    // "-V3".
    QTest::newRow("D0WD-V3") << "Chip type: ESP32-D0WD-V3 (revision v3.1)" << "esp32" << "ESP32-D0WD";
    // An unlisted variant still contains "esp32" and falls back to the plain chip instead of being
    // refused.
    QTest::newRow("C6 not in the table") << "Chip type: ESP32-C6 (QFN40)" << "esp32" << "ESP32";
    // Found without a hyphen and in mixed case, yet reported in the usual spelling.
    QTest::newRow("mixed case") << "chip is Esp32C3" << "esp32c3" << "ESP32-C3";
    QTest::newRow("C5 before S2 text") << "esp32-c5 esp32-s2" << "esp32c5" << "ESP32-C5";
    QTest::newRow("H2") << "Chip type: ESP32-H2" << "esp32h2" << "ESP32-H2";
    // ESP8266 does not contain "esp32", so there is no fallback and no result.
    QTest::newRow("ESP8266") << "Detecting chip type... ESP8266\nChip is ESP8266EX" << "" << "";
    // This is what detect() makes of two empty streams, since it joins them with a newline.
    QTest::newRow("both streams empty") << "\n" << "" << "";
}

void TestChipDetector::chip_from_output() {
    QFETCH(QString, output);
    QFETCH(QString, chip);
    QFETCH(QString, name);
    const auto got = HardwareDetector::_normalize_chip(output);
    // An empty chip in the table stands for no result; this is settled before the result is
    // dereferenced.
    QCOMPARE(got.has_value(), !chip.isEmpty());
    if (got) {
        QCOMPARE(got->chip, chip);
        QCOMPARE(got->name, name);
    }
}

void TestChipDetector::mac_from_output_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("mac");  // empty: none
    // The first address wins over the later ff one, a longer label in front does no harm, and the
    // result is in capitals.
    QTest::newRow("BASE MAC label") << "BASE MAC: a0:b7:65:01:02:03\nMAC: ff:ff:ff:ff:ff:ff" << "A0:B7:65:01:02:03";
    // Unlike the chip name, the MAC tag is matched with its case.
    QTest::newRow("lower-case tag") << "mac: a0:b7:65:01:02:03" << "";
    // Extra spaces after the colon are skipped, and the address ends after six groups: 70 and 80
    // are dropped.
    QTest::newRow("eight groups give six") << "MAC:   10:20:30:40:50:60:70:80" << "10:20:30:40:50:60";
    QTest::newRow("none") << "Chip type: ESP32" << "";
}

void TestChipDetector::mac_from_output() {
    QFETCH(QString, output);
    QFETCH(QString, mac);
    QCOMPARE(HardwareDetector::_extract_mac(output).value_or(QString()), mac);
}

void TestChipDetector::detect_runs_data() {
    QTest::addColumn<QByteArray>("stdout_text");
    QTest::addColumn<QByteArray>("stderr_text");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("name");  // empty: null result
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QStringList>("tail");  // the last log lines
    // The address stands only in stderr, so both streams have to be searched even after a
    // successful run.
    QTest::newRow("found, MAC only in stderr")
        << QByteArray("Chip type: ESP32-C3 (QFN32)\n") << QByteArray("MAC: 34:85:18:aa:bb:cc\n") << 0 << "ESP32-C3"
        << "34:85:18:AA:BB:CC" << QStringList{"✅ [HARDWARE] ESP32-C3 erfolgreich erkannt"};
    QTest::newRow("status 2, stderr only") << QByteArray() << QByteArray("A fatal error occurred: Failed to connect\n") << 2
                                           << "" << ""
                                           << QStringList{"❌ [ESPSCAN] Hardware-Abfrage fehlgeschlagen! Code: 2",
                                                          "📥 [ESPSCAN] stderr:\nA fatal error occurred: Failed to connect\n"};
    // The tool succeeds, but its text names no ESP32. The logged output ends in two newlines: one
    // from stdout, one from joining it with the empty stderr.
    QTest::newRow("no ESP32") << QByteArray("Chip is ESP8266EX\n") << QByteArray() << 0 << "" << ""
                              << QStringList{"📝 [ESPSCAN] Erkennungs-Output:\nChip is ESP8266EX\n\n",
                                             "❌ [ESPSCAN] Unbekannter ESP-Chip."};
}

void TestChipDetector::detect_runs() {
    QFETCH(QByteArray, stdout_text);
    QFETCH(QByteArray, stderr_text);
    QFETCH(int, status);
    QFETCH(QString, name);
    QFETCH(QString, mac);
    QFETCH(QStringList, tail);
    rc::test::BoardTools tools;
    tools.answer(QStringLiteral("chip-id.stdout"), stdout_text);
    tools.answer(QStringLiteral("chip-id.stderr"), stderr_text);
    tools.answer(QStringLiteral("chip-id.exit"), QByteArray::number(status));
    QStringList lines;
    HardwareDetector detector([&lines](const QString& l) { lines << l; }, 30.0);
    const auto hw = detector.detect(QStringLiteral("/dev/ttyACM0"));
    QCOMPARE(hw.has_value(), !name.isEmpty());
    QCOMPARE(tools.esptool_calls(), QStringList{QStringLiteral("--port\t/dev/ttyACM0\tchip-id")});
    QCOMPARE(lines.first(), QStringLiteral("🔌 [ESPSCAN] Analysiere Verbindung auf /dev/ttyACM0..."));
    QVERIFY(lines[1].startsWith(QStringLiteral("🧩 [ESPSCAN] ")));
    QVERIFY(lines[2].startsWith(QStringLiteral("🛠 [ESPSCAN] Command: ")));
    // Only the end is compared, because the path in front of esptool depends on the machine.
    QVERIFY(lines[2].endsWith(QStringLiteral("esptool --port /dev/ttyACM0 chip-id")));
    QCOMPARE(lines.mid(lines.size() - tail.size()), tail);
    QVERIFY(lines.filter(QStringLiteral("📤 [ESPSCAN] stdout")).isEmpty());
    if (hw) {
        QCOMPARE(hw->name, name);
        QCOMPARE(hw->mac.value_or(QString()), mac);
        QCOMPARE(hw->port, QStringLiteral("/dev/ttyACM0"));
        // The joining newline is added even though stdout already ends in one.
        QCOMPARE(hw->raw_output, QString::fromUtf8(stdout_text + "\n" + stderr_text));
    }
}

// esptool 4 refuses "chip-id" as an invalid choice and knows only "chip_id": the detector asks again
// in that spelling and reads esptool 4's "Chip is" text.
void TestChipDetector::either_esptool_generation_data() {
    QTest::addColumn<QByteArray>("generation");
    QTest::addColumn<QByteArray>("chip_text");  // the case's chip-id.stdout; empty: the generation's fixture
    QTest::addColumn<QByteArray>("exit");
    QTest::addColumn<QString>("name");  // empty: null result
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("esptool 5") << QByteArray("5") << QByteArray() << QByteArray("0") << "ESP32-S3" << QStringList{"chip-id"};
    QTest::newRow("esptool 4") << QByteArray("4") << QByteArray() << QByteArray("0") << "ESP32-S3"
                               << QStringList{"chip-id", "chip_id"};
    QTest::newRow("esptool 4, a chip it does not name")
        << QByteArray("4") << QByteArray("Chip is unknown ESP32 (revision v1.0)\nMAC: 24:0a:c4:00:01:02\n") << QByteArray("0")
        << "ESP32" << QStringList{"chip-id", "chip_id"};
    // A real failure in the second spelling is not asked a third time.
    QTest::newRow("esptool 4, no board") << QByteArray("4") << QByteArray() << QByteArray("2") << ""
                                         << QStringList{"chip-id", "chip_id"};
}

void TestChipDetector::either_esptool_generation() {
    QFETCH(QByteArray, generation);
    QFETCH(QByteArray, chip_text);
    QFETCH(QByteArray, exit);
    QFETCH(QString, name);
    QFETCH(QStringList, commands);
    rc::test::BoardTools tools;
    // Without an answer of its own, a row gets the text that belongs to its esptool generation.
    if (!chip_text.isEmpty()) tools.answer(QStringLiteral("chip-id.stdout"), chip_text);
    tools.answer(QStringLiteral("chip-id.exit"), exit);
    // Has to come before qputenv, so that it sees the variable as it was and can put it back.
    rc::test::ScopedEnv env({"FAKE_ESPTOOL_GENERATION"});
    qputenv("FAKE_ESPTOOL_GENERATION", generation);
    QStringList lines;
    HardwareDetector detector([&lines](const QString& l) { lines << l; }, 30.0);
    const auto hw = detector.detect(QStringLiteral("/dev/ttyACM0"));
    QStringList called;
    // A call reads --port, device, command, so field 2, counted from 0, is the spelling that was
    // tried.
    for (const QString& call : tools.esptool_calls()) called << call.section(QLatin1Char('\t'), 2, 2);
    QCOMPARE(called, commands);
    // Each spelling tried has its command line in the log.
    const QStringList command_lines = lines.filter(QStringLiteral("🛠 [ESPSCAN] Command: "));
    // Compared before the loop, which indexes both lists by the same number.
    QCOMPARE(command_lines.size(), commands.size());
    for (int i = 0; i < commands.size(); ++i) QVERIFY(command_lines[i].endsWith(QStringLiteral("--port /dev/ttyACM0 ") + commands[i]));
    QCOMPARE(hw.has_value(), !name.isEmpty());
    if (hw) {
        QCOMPARE(hw->name, name);
        // Only its presence is checked, as the address comes from different texts in the different
        // rows.
        QVERIFY(hw->mac.has_value());
        QCOMPARE(lines.last(), QStringLiteral("✅ [HARDWARE] %1 erfolgreich erkannt").arg(name));
    } else {
        QVERIFY(lines.contains(QStringLiteral("❌ [ESPSCAN] Hardware-Abfrage fehlgeschlagen! Code: 2")));
    }
}

// The tool would name a valid chip, but only after 120 s against a limit of 1 s. No result can
// therefore only come from the time limit, not from the text.
void TestChipDetector::hanging_tool_ends_at_the_time_out() {
    rc::test::BoardTools tools;
    tools.answer(QStringLiteral("chip-id.delay"), "120");
    tools.answer(QStringLiteral("chip-id.stdout"), "Chip type: ESP32\n");
    QStringList lines;
    HardwareDetector detector([&lines](const QString& l) { lines << l; }, 1.0);
    QVERIFY(!detector.detect(QStringLiteral("/dev/ttyACM0")));
    // A time-out has its own log line, apart from the one for a non-zero exit code. Only its start
    // is compared, since the reason follows.
    QVERIFY2(lines.last().startsWith(QStringLiteral("❌ [ESPSCAN] Kritischer Fehler bei Hardware-Erkennung: ")),
             qPrintable(lines.last()));
}

QTEST_GUILESS_MAIN(TestChipDetector)
#include "test_chip_detector.moc"
