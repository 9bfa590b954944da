// A whole analysis run on a pty posing as the USB board, with the fake esptool, the real lsof and
// a WLED device on 127.0.0.3: the report file against a golden document, where the report goes,
// both esptool generations, and runs that end without a report.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "analysis/hardware_analyzer.h"
#include "common/files.h"
#include "fakes/board_tools.h"
#include "fakes/console_capture.h"
#include "fakes/scoped.h"
#include "sim/fake_controller.h"
#include "fakes/testkit.h"

using rc::Json;

namespace {

// Short command time-outs, so a hanging esptool ends the run quickly.
struct QuickAnalyzer : rc::HardwareAnalyzer {
    using rc::HardwareAnalyzer::HardwareAnalyzer;
    rc::CommandResult run(const QStringList& command, std::optional<double>) override {
        return rc::HardwareAnalyzer::run(command, 1.0);
    }
};

struct Cwd {
    QString old = QDir::currentPath();
    explicit Cwd(const QString& dir) { QDir::setCurrent(dir); }
    ~Cwd() { QDir::setCurrent(old); }
};

void mask(Json& j, std::initializer_list<const char*> path) {
    Json* node = &j;
    for (const char* key : path) node = &(*node)[key];
    *node = "<masked>";
}

}  // namespace

class TestAnalysisRun : public QObject {
    Q_OBJECT
private slots:
    void golden_report() {
        rc::test::HeldPty pty;
        rc::test::OfferedPort offered(pty.path);
        rc::test::BoardTools tools;
        rc::test::FakeController wled({.host = "127.0.0.3", .http_port = 0, .udp_port = -1});
        wled.script("GET", "/json/info", rc::test::FakeReply::json(200, R"({"ver": "0.14.4", "brand": "WLED", "product": "FOSS", "mac": "f412fa3c5e81", "arch": "esp32"})"));
        wled.script("GET", "/json/cfg", rc::test::FakeReply::json(200, R"({"hw": {"led": {"total": 5, "ins": [{"start": 0, "len": 5, "pin": [4, 5]}]}}})"));
        rc::test::ScopedEnv env({"REEFCANVAS_WLED_HOST"});
        qputenv("REEFCANVAS_WLED_HOST", wled.address().c_str());
        QTemporaryDir dir;
        const QString profiles = dir.filePath(QStringLiteral("controller_profiles.json"));
        QVERIFY(QFile::copy(QStringLiteral(REEFCANVAS_BUILD_DIR "/controller_profiles.json"), profiles));

        rc::HardwareAnalyzer analyzer(15.0, profiles);
        const Json report = analyzer.analyze(pty.path);

        QByteArray written;
        QVERIFY(rc::read_file(dir.filePath(QStringLiteral("hardware_analysis.json")), &written));
        QCOMPARE(written, QByteArray::fromStdString(rc::pretty_json(report)));  // the returned report, 4-space, no final newline
        QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$)"))
                    .match(QString::fromStdString(report["timestamp"].get<std::string>())).hasMatch());
        JSON_COMPARE(report["port_usage"]["pid"], std::to_string(QCoreApplication::applicationPid()));
        JSON_COMPARE(report["profiles"]["path"], profiles.toStdString());

        Json masked = report;
        for (auto path : {std::initializer_list<const char*>{"timestamp"}, {"duration_ms"}, {"usb", "device"},
                          {"port_usage", "process"}, {"port_usage", "pid"}, {"port_usage", "user"}, {"wled", "host"},
                          {"profiles", "path"}})
            mask(masked, path);
        QByteArray golden;
        QVERIFY(rc::read_file(rc::test::fixture(QStringLiteral("analysis/hardware_analysis.json")), &golden));
        if (qEnvironmentVariableIsSet("REEFCANVAS_WRITE_GOLDEN"))
            rc::write_file_atomic(rc::test::fixture(QStringLiteral("analysis/hardware_analysis.json")), rc::pretty_json(masked));
        QCOMPARE(QString::fromStdString(rc::pretty_json(masked)), QString::fromUtf8(golden));
    }

    void report_placement_data() {
        QTest::addColumn<QString>("profiles");  // "" none found; "missing-folder"; "given"; "installed": given, among an installed program's files
        QTest::addColumn<bool>("in_cwd");
        QTest::addColumn<bool>("written");
        QTest::newRow("beside the profiles file") << "given" << false << true;
        QTest::newRow("no profiles: working folder") << "" << true << true;
        QTest::newRow("folder missing: returned, not written") << "missing-folder" << false << false;
        QTest::newRow("installed program: the data folder") << "installed" << false << true;
    }
    void report_placement() {
        QFETCH(QString, profiles);
        QFETCH(bool, in_cwd);
        QFETCH(bool, written);
        rc::test::BoardTools tools;
        rc::test::ScopedEnv env({"REEFCANVAS_WLED_HOST"});
        qputenv("REEFCANVAS_WLED_HOST", "");
        QTemporaryDir work, other, data;
        Cwd cwd(work.path());
        rc::test::Scoped folders(rc::program_folders());
        QString path;
        if (profiles == "installed") {
            // The profiles file among an installed program's shipped files.
            path = other.filePath(QStringLiteral("controller_profiles.json"));
            rc::write_file_atomic(path, QByteArray("{\"controllers\": {}}"));
            rc::program_folders() = {{other.path()}, data.path(), true};
        } else if (profiles == "given") {
            path = other.filePath(QStringLiteral("controller_profiles.json"));
            rc::write_file_atomic(path, QByteArray("{\"controllers\": {}}"));
        } else if (profiles == "missing-folder") {
            path = other.filePath(QStringLiteral("gone/controller_profiles.json"));
        }
        rc::HardwareAnalyzer analyzer(15.0, path);
        rc::test::ConsoleCapture console;
        const Json report = analyzer.analyze(QStringLiteral("/dev/ttyFAKE0"));
        const bool installed = profiles == "installed";
        QCOMPARE(report.size(), std::size_t(17));
        JSON_COMPARE(report["profiles"]["loaded"], profiles == "given" || installed);
        JSON_COMPARE(report["controller"]["status"], profiles == "given" || installed ? "unknown" : "profiles_unavailable");
        QCOMPARE(QFile::exists(work.filePath("hardware_analysis.json")), in_cwd);
        QCOMPARE(QFile::exists(other.filePath("hardware_analysis.json")), written && !in_cwd && !installed);
        QCOMPARE(QFile::exists(data.filePath("hardware_analysis.json")), installed);
        // The log names where the report went.
        if (installed)
            QVERIFY(QString::fromUtf8(console.text())
                        .contains(QStringLiteral("💾 [HW-ANALYZER] Analyse gespeichert: ") + data.filePath("hardware_analysis.json")));
        JSON_COMPARE(report["usb"]["description"], "Unknown");
        JSON_COMPARE(report["wled"]["reachable"], false);
    }

    // The same board read through esptool 5 and through esptool 4, whose texts differ ("Chip type:" /
    // "Chip is") and which knows only the underscore command names.
    void esptool_generations_data() {
        QTest::addColumn<QByteArray>("generation");
        QTest::addColumn<QByteArray>("chip_text");  // the case's chip-id.stdout; empty: the generation's fixture
        QTest::addColumn<QString>("chip_name");
        QTest::addColumn<QString>("family");
        QTest::newRow("esptool 5") << QByteArray("5") << QByteArray() << "ESP32-S3 (QFN56) (revision v0.2)" << "ESP32-S3";
        QTest::newRow("esptool 4") << QByteArray("4") << QByteArray() << "ESP32-S3 (QFN56) (revision v0.2)" << "ESP32-S3";
        QTest::newRow("esptool 4, a chip it does not name")
            << QByteArray("4") << QByteArray("esptool.py v4.7.0\nChip is unknown ESP32 (revision v1.0)\nMAC: 24:0a:c4:00:01:02\n")
            << "unknown ESP32 (revision v1.0)" << "ESP32";
    }
    void esptool_generations() {
        QFETCH(QByteArray, generation);
        QFETCH(QByteArray, chip_text);
        QFETCH(QString, chip_name);
        QFETCH(QString, family);
        rc::test::BoardTools tools;
        if (!chip_text.isEmpty()) tools.answer(QStringLiteral("chip-id.stdout"), chip_text);
        rc::test::ScopedEnv env({"FAKE_ESPTOOL_GENERATION", "REEFCANVAS_WLED_HOST"});
        qputenv("FAKE_ESPTOOL_GENERATION", generation);
        qputenv("REEFCANVAS_WLED_HOST", "");
        QTemporaryDir dir;
        rc::HardwareAnalyzer analyzer(15.0, dir.filePath(QStringLiteral("controller_profiles.json")));
        Json report;
        QByteArray console;
        {
            rc::test::ConsoleCapture capture;
            report = analyzer.analyze(QStringLiteral("/dev/ttyFAKE0"));
            console = capture.text();
        }

        JSON_COMPARE(report["esptool"]["success"], true);
        JSON_COMPARE(report["esptool"]["parsed"]["chip_name"], chip_name.toStdString());
        JSON_COMPARE(report["capabilities"]["pwm"]["family"], family.toStdString());
        JSON_COMPARE(report["capabilities"]["pwm"]["supports_at_least_5_channels"], true);
        QVERIFY2(console.contains("✅ [HW-ANALYZER] Analyse abgeschlossen: pwm5=True"), console.constData());
        if (chip_text.isEmpty()) {
            JSON_COMPARE(report["esptool"]["parsed"]["mac"], "F4:12:FA:3C:5E:81");
            JSON_COMPARE(report["esptool"]["parsed"]["flash_size"], "16MB");
        }
        // The partition table and the application's start were read in either spelling.
        QVERIFY(!report["partitions"].empty());
        JSON_COMPARE(report["firmware"]["status"], "detected");
        QStringList commands;
        for (const QString& call : tools.esptool_calls()) commands << call.section(QLatin1Char('\t'), 2, 2);
        if (generation == "5")
            QCOMPARE(commands, QStringList({"chip-id", "flash-id", "read-flash", "read-flash"}));
        else
            QCOMPARE(commands, QStringList({"chip-id", "chip_id", "flash-id", "flash_id", "read-flash", "read_flash",
                                            "read-flash", "read_flash"}));
    }

    void esptool_time_out_writes_nothing() {
        rc::test::BoardTools tools;
        tools.answer(QStringLiteral("flash-id.delay"), "20");
        QTemporaryDir dir;
        const QString profiles = dir.filePath(QStringLiteral("controller_profiles.json"));
        QuickAnalyzer analyzer(15.0, profiles);
        QVERIFY_THROWS_EXCEPTION(rc::CommandTimeout, analyzer.analyze(QStringLiteral("/dev/ttyFAKE0")));
        QVERIFY(!QFile::exists(dir.filePath("hardware_analysis.json")));
    }
};

QTEST_GUILESS_MAIN(TestAnalysisRun)
#include "test_analysis_run.moc"
