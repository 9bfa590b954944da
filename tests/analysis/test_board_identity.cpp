// Chip, flash, partition and firmware identification through the fake esptool; ports and their
// holders (fake and real lsof); the command runner's time-outs and start errors; PWM families.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include "analysis/hardware_analyzer.h"
#include "fakes/board_tools.h"
#include "fakes/testkit.h"

using rc::Json;

namespace {

// Records the time-out of every command it runs.
struct RecordingAnalyzer : rc::HardwareAnalyzer {
    using rc::HardwareAnalyzer::HardwareAnalyzer;
    QList<double> timeouts;
    rc::CommandResult run(const QStringList& command, std::optional<double> t) override {
        timeouts << t.value_or(timeout);
        return rc::HardwareAnalyzer::run(command, t);
    }
};

QByteArray slot(const char* label, int type, int subtype, quint32 offset, quint32 size, int label_len = -1) {
    QByteArray s(32, '\0');
    s[0] = char(0xAA);
    s[1] = char(0x50);
    s[2] = char(type);
    s[3] = char(subtype);
    for (int i = 0; i < 4; ++i) {
        s[4 + i] = char((offset >> (8 * i)) & 0xFF);
        s[8 + i] = char((size >> (8 * i)) & 0xFF);
    }
    const int n = label_len >= 0 ? label_len : int(std::strlen(label));
    for (int i = 0; i < n && i < 16; ++i) s[12 + i] = label[i];
    return s;
}

QString nulls(const Json& j) { return QString::fromStdString(j.dump()); }

}  // namespace

class TestBoardIdentity : public QObject {
    Q_OBJECT
    // The flash reads' temporary files go to a folder of this program's own, so that other test
    // programs running at the same time cannot make "no read file is left" look false.
    QTemporaryDir private_tmp_;
private slots:
    void initTestCase() {
        QVERIFY(private_tmp_.isValid());
        qputenv("TMPDIR", private_tmp_.path().toLocal8Bit());
        QCOMPARE(QDir(QDir::tempPath()).canonicalPath(), QDir(private_tmp_.path()).canonicalPath());
    }
    void identification_data() {
        QTest::addColumn<QByteArray>("chip_text");  // chip-id.stdout of the case; empty: the v5 fixture
        QTest::addColumn<QString>("parsed");
        QTest::newRow("v5 texts")
            << QByteArray()
            << R"j({"chip_name":"ESP32-S3 (QFN56) (revision v0.2)","revision":"0.2","mac":"F4:12:FA:3C:5E:81","flash_size":"16MB","flash_manufacturer":"C8","flash_device":"4018"})j";
        QTest::newRow("v4 chip text names the chip with \"Chip is\"")
            << QByteArray("Chip is ESP32-S3 (QFN56) (revision v0.2)\nMAC: f4:12:fa:3c:5e:81\n")
            << R"j({"chip_name":"ESP32-S3 (QFN56) (revision v0.2)","revision":"0.2","mac":"F4:12:FA:3C:5E:81","flash_size":"16MB","flash_manufacturer":"C8","flash_device":"4018"})j";
        QTest::newRow("chip type wins over chip is")
            << QByteArray("Chip is ESP32\nChip type:   ESP32-C3 (QFN32)\n")
            << R"j({"chip_name":"ESP32-C3 (QFN32)","revision":null,"mac":null,"flash_size":"16MB","flash_manufacturer":"C8","flash_device":"4018"})j";
        QTest::newRow("chip is only at a line's start")
            << QByteArray("A fatal error occurred: This chip is ESP32, not ESP32-S3.\n")
            << R"j({"chip_name":null,"revision":null,"mac":null,"flash_size":"16MB","flash_manufacturer":"C8","flash_device":"4018"})j";
        QTest::newRow("first pattern wins over earlier text")
            << QByteArray("Revision: 3.1\nCHIP TYPE: ESP32 (revision v1.0)\n")
            << R"j({"chip_name":"ESP32 (revision v1.0)","revision":"1.0","mac":null,"flash_size":"16MB","flash_manufacturer":"C8","flash_device":"4018"})j";
        QTest::newRow("value on the next line, short mac")
            << QByteArray("chip type:\nESP32-C3\nRevision: 0.4\nMAC: aa:bb:cc\n")
            << R"j({"chip_name":"ESP32-C3","revision":"0.4","mac":null,"flash_size":"16MB","flash_manufacturer":"C8","flash_device":"4018"})j";
    }
    void identification() {
        QFETCH(QByteArray, chip_text);
        QFETCH(QString, parsed);
        rc::test::BoardTools tools;
        if (!chip_text.isEmpty()) tools.answer(QStringLiteral("chip-id.stdout"), chip_text);
        tools.answer(QStringLiteral("flash-id.exit"), "2");
        tools.answer(QStringLiteral("flash-id.stderr"), "A fatal error occurred: port busy\n");
        RecordingAnalyzer a(15.0, QStringLiteral("/nonexistent/p.json"));
        const Json id = a.analyze_esptool(QStringLiteral("/dev/ttyACM7"));
        QCOMPARE(nulls(id["parsed"]), parsed);
        JSON_COMPARE(id["success"], Json(false));  // chip 0, flash 2
        JSON_COMPARE(id["raw"]["flash_id"]["returncode"], Json(2));
        QVERIFY(id["raw"].contains("chip-id"));
        QVERIFY(QString::fromStdString(id["flash_id_output"].get<std::string>()).endsWith("\nA fatal error occurred: port busy\n"));
        QCOMPARE(tools.esptool_calls(), QStringList({"--port\t/dev/ttyACM7\tchip-id", "--port\t/dev/ttyACM7\tflash-id"}));
    }

    void timeouts_data() {
        QTest::addColumn<double>("analyzer_timeout");
        QTest::addColumn<QList<double>>("expected");  // chip-id, flash-id, partition read, app0 read
        QTest::newRow("default") << 15.0 << QList<double>{20, 20, 30, 45};
        QTest::newRow("small raised to 3") << 1.0 << QList<double>{20, 20, 30, 45};
        QTest::newRow("large") << 60.0 << QList<double>{60, 60, 60, 60};
        QTest::newRow("between") << 40.0 << QList<double>{40, 40, 40, 45};
    }
    void timeouts() {
        QFETCH(double, analyzer_timeout);
        QFETCH(QList<double>, expected);
        rc::test::BoardTools tools;
        RecordingAnalyzer a(analyzer_timeout, QStringLiteral("/nonexistent/p.json"));
        a.analyze_esptool(QStringLiteral("/dev/ttyACM0"));
        const Json parts = a.read_partition_table(QStringLiteral("/dev/ttyACM0"));
        a.detect_firmware(QStringLiteral("/dev/ttyACM0"), parts);
        QCOMPARE(a.timeouts, expected);
        // The app0 probe reads min(size, 256 KiB) at the partition's offset.
        QCOMPARE(tools.esptool_calls().last().section(QLatin1Char('\t'), 3, 5), QStringLiteral("0x10000\t0x40000\t") +
                     tools.esptool_calls().last().section(QLatin1Char('\t'), 5, 5));
        QVERIFY(tools.esptool_calls().last().section(QLatin1Char('\t'), 5, 5).contains("/reefcanvas_fw_"));
        QVERIFY(tools.esptool_calls()[2].contains("read-flash\t0x8000\t0xC00\t"));
        QVERIFY(tools.esptool_calls()[2].contains("/reefcanvas_partitions_"));
    }

    void run_errors() {
        rc::test::BoardTools tools;
        tools.answer(QStringLiteral("chip-id.delay"), "10");
        rc::HardwareAnalyzer a(1.0, QStringLiteral("/nonexistent/p.json"));
        QElapsedTimer t;
        t.start();
        // Without a time-out of its own, a command gets the analyzer's (3 s for an analyzer made with 1).
        QVERIFY_THROWS_EXCEPTION(rc::CommandTimeout, a.run(rc::esptool_command() + QStringList{"--port", "x", "chip-id"}));
        QVERIFY(t.elapsed() >= 2900);
        QVERIFY_THROWS_EXCEPTION(rc::CommandStartError, a.run({QStringLiteral("/nonexistent/program")}, 5));
        // A non-zero code is a result, output line breaks unified.
        const rc::CommandResult r = a.run({QStringLiteral("/bin/sh"), "-c", "printf 'a\\r\\nb\\rc'; printf e >&2; exit 3"}, 10);
        QCOMPARE(r.returncode, 3);
        QCOMPARE(r.stdout_text, QStringLiteral("a\nb\nc"));
        QCOMPARE(r.stderr_text, QStringLiteral("e"));
        // With nothing on PATH the launcher's start error names what was looked for.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QDir::tempPath().toLocal8Bit());
        const QStringList launcher = rc::esptool_command();
        QCOMPARE(launcher, QStringList{"esptool"});
        try {
            a.run(launcher + QStringList{"chip-id"}, 5);
            QFAIL("started");
        } catch (const rc::CommandStartError& e) {
            QVERIFY(QString::fromUtf8(e.what()).contains("esptool, esptool.py, python3 -m esptool"));
        }
        qputenv("PATH", path);
    }

    void partition_decoding() {
        QByteArray region = slot("nvs", 1, 2, 0x9000, 0x6000) + slot("app0", 0, 0x10, 0x10000, 0x1000000);
        region += QByteArray(32, char(0xFF));  // erased slot
        region += slot("ABCDEFGHIJKLMNOP", 1, 0x81, 0x1234, 0x100, 16) + slot("x\xE9y", 1, 0, 0x20000000, 0x10);
        region += slot("short", 1, 0, 0, 0).left(20);  // cut-off last slot
        const Json e = rc::decode_partition_table(region);
        QCOMPARE(e.size(), std::size_t(4));
        QCOMPARE(nulls(e[0]), R"({"label":"nvs","type":1,"subtype":2,"offset":"0x009000","size":"0x006000","offset_int":36864,"size_int":24576})");
        JSON_COMPARE(e[1]["offset"], Json("0x010000"));
        JSON_COMPARE(e[1]["size"], Json("0x1000000"));
        JSON_COMPARE(e[2]["label"], Json("ABCDEFGHIJKLMNOP"));
        JSON_COMPARE(e[3]["label"], Json("x\xEF\xBF\xBDy"));
        JSON_COMPARE(e[3]["offset"], Json("0x20000000"));
        // Only the first 3 KiB count.
        QCOMPARE(rc::decode_partition_table(QByteArray(0xC00, char(0xFF)) + slot("late", 0, 0, 0, 0)).size(), std::size_t(0));
    }

    void firmware_detection_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wled before esphome") << QByteArray("..esphome..ESPHome..WLED../json/cfg")
                                             << R"(detected WLED {"wled":["WLED","/json/cfg"],"esphome":["ESPHome","esphome"]})";
        QTest::newRow("lower-case esphome") << QByteArray("esphome") << R"(detected ESPHome {"esphome":["esphome"]})";
        QTest::newRow("capitals are no hit") << QByteArray("ESPHOME") << R"(unknown null {})";
        QTest::newRow("ours") << QByteArray("preset_manager") << R"(detected Reefcanvas {"reefcanvas":["preset_manager"]})";
    }
    void firmware_detection() {
        QFETCH(QByteArray, data);
        QFETCH(QString, expected);
        rc::test::BoardTools tools;
        tools.answer(QStringLiteral("read-flash-0x10000.bin"), data);
        rc::HardwareAnalyzer a(15.0, QStringLiteral("/nonexistent/p.json"));
        const Json parts = Json::parse(R"([{"label": "APP0", "offset_int": 65536, "size_int": 4096}])");
        const Json fw = a.detect_firmware(QStringLiteral("p"), parts);
        const QString got = QStringLiteral("%1 %2 %3").arg(QString::fromStdString(fw["status"].get<std::string>()),
                                                         QString::fromStdString(fw["name"].is_null() ? "null" : fw["name"].get<std::string>()),
                                                         nulls(fw["markers"]));
        QCOMPARE(got, expected);
        QVERIFY(tools.esptool_calls().last().contains("0x10000\t0x1000\t"));  // a small app0 is read whole
    }

    void firmware_reads_that_fail() {
        rc::test::BoardTools tools;
        rc::HardwareAnalyzer a(15.0, QStringLiteral("/nonexistent/p.json"));
        // The fixture table: three records, checksum and erased slots, one record behind them.
        const Json parts = a.read_partition_table(QStringLiteral("p"));
        QStringList labels;
        for (const Json& p : parts) labels << QString::fromStdString(p["label"].get<std::string>());
        QCOMPARE(labels, QStringList({"nvs", "phy_init", "app0", "vfs"}));
        QVERIFY(QDir::temp().entryList({"reefcanvas_*"}).isEmpty());  // the read files are gone

        // No app0, a failing table read, a failing probe read: the default record with markers [].
        const QString none = nulls(a.detect_firmware(QStringLiteral("p"), Json::parse(R"([{"label": "nvs"}])")));
        QCOMPARE(none, R"({"status":"unknown","name":null,"version":null,"markers":[],"source":"flash"})");
        tools.answer(QStringLiteral("read-flash-0x8000.exit"), "2");
        JSON_COMPARE(a.read_partition_table(QStringLiteral("p")), Json::array());
        tools.answer(QStringLiteral("read-flash-0x10000.exit"), "2");
        QCOMPARE(nulls(a.detect_firmware(QStringLiteral("p"), parts)), none);
        // esptool that cannot start: logged, null, no failure.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QDir::tempPath().toLocal8Bit());
        QVERIFY(!a.read_flash_region(QStringLiteral("p"), 0x10000, 16).has_value());
        qputenv("PATH", path);
        QVERIFY(QDir::temp().entryList({"reefcanvas_*"}).isEmpty());
    }

    void lsof_answers_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("usage");
        QTest::newRow("two holders: last listed") << "two" << R"({"busy":true,"process":"screen","pid":"202","user":"bob"})";
        QTest::newRow("bare p") << "bare" << R"({"busy":false,"process":null,"pid":"","user":null})";
        QTest::newRow("silent") << "" << R"({"busy":false,"process":null,"pid":null,"user":null})";
        QTest::newRow("slower than 3 s") << "slow" << R"({"busy":false,"process":null,"pid":null,"user":null})";
    }
    void lsof_answers() {
        QFETCH(QString, mode);
        QFETCH(QString, usage);
        rc::test::BoardTools tools(true);
        qputenv("FAKE_LSOF_MODE", mode.toUtf8());
        rc::HardwareAnalyzer a(15.0, QStringLiteral("/nonexistent/p.json"));
        QCOMPARE(nulls(a.get_port_usage(QStringLiteral("/dev/ttyACM0")).to_json()), usage);
    }

    void port_holders_and_identity() {
        rc::test::HeldPty pty;
        QVERIFY(!pty.path.isEmpty());
        {
            // The real lsof names this test as the holder.
            rc::test::BoardTools tools;
            const rc::PortUsage u = rc::query_port_usage(pty.path);
            QVERIFY(u.busy);
            QCOMPARE(*u.pid, QString::number(QCoreApplication::applicationPid()));
        }
        {
            rc::test::BoardTools tools(false, false);  // no lsof on PATH: nothing run
            QStringList logged;
            const rc::PortUsage u = rc::query_port_usage(pty.path, [&](const QStringList& c) { logged << c.join(' '); });
            QVERIFY(!u.busy);
            QVERIFY(logged.isEmpty());
        }
        rc::test::OfferedPort offered(pty.path, QStringLiteral("303A"), QStringLiteral("1001"));
        JSON_COMPARE(rc::port_info(pty.path).to_json()["vid"], Json("303A"));
        // Not listed (letter case differs): the unknown-port record with the name as asked.
        QCOMPARE(nulls(rc::port_info(pty.path.toUpper()).to_json()),
                 QStringLiteral(R"({"device":"%1","description":"Unknown","manufacturer":null,"product":null,"serial_number":null,"vid":null,"pid":null,"hwid":null,"location":null,"interface":null})")
                     .arg(pty.path.toUpper()));
        QCOMPARE(rc::usb_id_text(0x1A86), QStringLiteral("1A86"));
        QCOMPARE(rc::usb_id_text(0x0403), QStringLiteral("0403"));
    }

    void pwm_families_data() {
        QTest::addColumn<QString>("chip");  // "<null>" for none
        QTest::addColumn<QString>("expected");
        QTest::newRow("null") << "<null>" << "unknown null false null false";
        QTest::newRow("empty") << "" << "unknown null false null false";
        QTest::newRow("classic") << "ESP32-D0WD-V3 (revision v3.1)" << "known ESP32 true 16 true";
        QTest::newRow("lower-case c3") << "esp32-c3 (qfn32)" << "known ESP32-C3 true 6 true";
        QTest::newRow("no hyphen") << "esp32c3" << "known ESP32 true 16 true";
        QTest::newRow("c5 counts as ESP32") << "ESP32-C5" << "known ESP32 true 16 true";
        QTest::newRow("c61 contains c6") << "ESP32-C61" << "known ESP32-C6 true 6 true";
        QTest::newRow("s3 package") << "ESP32-S3 (QFN56) (revision v0.2)" << "known ESP32-S3 true 8 true";
        QTest::newRow("not an esp32") << "ESP8266EX" << "unknown null false null false";
    }
    void pwm_families() {
        QFETCH(QString, chip);
        QFETCH(QString, expected);
        const std::optional<QString> name = chip == "<null>" ? std::nullopt : std::optional<QString>(chip);
        const Json p = rc::HardwareAnalyzer(15.0, QStringLiteral("/nonexistent/p.json")).analyze_pwm(name);
        const QString got = QStringLiteral("%1 %2 %3 %4 %5")
                                .arg(QString::fromStdString(p["status"].get<std::string>()),
                                     QString::fromStdString(p["family"].is_null() ? "null" : p["family"].get<std::string>()),
                                     QString::fromStdString(p["pwm_available"].dump()), QString::fromStdString(p["ledc_channels"].dump()),
                                     QString::fromStdString(p["supports_at_least_5_channels"].dump()));
        QCOMPARE(got, expected);
        JSON_COMPARE(p["note"], Json("SoC capability only; not the PCB pinout."));
    }
};

QTEST_GUILESS_MAIN(TestBoardIdentity)
#include "test_board_identity.moc"
