// The run up to the flash with its pieces stood in: the analysis report's lines, the logged flash
// command, and every way the stage ends (what was logged, what was called, what was not).
#include <QtTest>

#include "common/platform.h"
#include "provisioning/flash_stage.h"
#include "provisioning/win_installer.h"

using namespace rc;

namespace {

struct Stage {
    QStringList log, phases, calls;
    QStringList flashed;  // the arguments esptool was run with
    QList<double> pauses;
    FlashStageRun run;
    Stage() {
        run.port = QStringLiteral("/dev/ttyUSB7");
        run.log = [this](const QString& s) { log << s; };
        run.phase = [this](rc::InstallPhase p) { phases << rc::phase_name(p); };
        // The id is upper case with a blank on both sides, so a test can see which later steps get
        // it raw and which get it normalised.
        run.detect = [this](const QString& port) -> std::optional<IdentifiedChip> {
            calls << QStringLiteral("detect ") + port;
            return IdentifiedChip{QStringLiteral(" ESP32 "), QStringLiteral("ESP32-D0WD")};
        };
        // The keys are present with null values, which the report prints as "None"; a missing key
        // would give other text (see match_lines_data).
        run.analyze = [this](const QString&) {
            calls << QStringLiteral("analyze");
            return Json::parse(R"({"controller": {"status": "unknown", "display_name": null, "confidence": 0.0, "mapping": null}})");
        };
        run.get_online_firmware = [this](const QString& chip) {
            calls << QStringLiteral("catalogue ") + chip;
            return Json::parse(R"({"firmwares": [{"file": "mp.bin", "url": "https://x/mp.bin"}]})");
        };
        // Returns the entry itself, not the catalogue around it. A default-built Json in its place
        // stands for a closed selector.
        run.choose_firmware = [this](const Json& c) {
            calls << QStringLiteral("choose");
            return c["firmwares"][0];
        };
        run.download = [this](const Json&) -> std::optional<QString> {
            calls << QStringLiteral("download");
            return QStringLiteral("/cache/mp.bin");
        };
        // An empty optional lets the image through; a string is the reason for rejecting it and
        // ends up in the log.
        run.refusal = [](const QString&, const Json&) -> std::optional<QString> { return std::nullopt; };
        run.flash_address = [](const QString&, const QString&, const Json&, const std::function<void(const QString&)>&) {
            return QStringLiteral("0x1000");
        };
        // Shows up in the logged command but not in what flash receives, which starts at --chip.
        run.launcher = {QStringLiteral("python3"), QStringLiteral("-m"), QStringLiteral("esptool")};
        // The second parameter takes the error text of a failed run. It is left alone here because
        // the returned 0 means success.
        run.flash = [this](const QStringList& arguments, QString*) {
            flashed = arguments;
            calls << QStringLiteral("flash ") + arguments.join(' ');
            return 0;
        };
    }
};

}  // namespace

class TestFlashStage : public QObject {
    Q_OBJECT
    QList<double> pauses_;

private slots:
    // Runs before each test function and each data row. One test object serves them all, so pauses
    // recorded by the previous row have to be dropped first. The hook takes the pause lengths in
    // seconds.
    void init() {
        pauses_.clear();
        set_pause_hook([this](double s) { pauses_ << s; });
    }
    // The hook holds a pointer to this object, so it is taken out after every test, including one
    // that stopped at a failed check.
    void cleanup() { set_pause_hook({}); }

    void match_lines_data();
    void match_lines();
    void command_line();
    void flashes();
    void flash_addresses_data();
    void flash_addresses();
    void early_ends_data();
    void early_ends();
};

// The values column holds the four texts in the order of the report: match, controller,
// confidence, mapping.
void TestFlashStage::match_lines_data() {
    QTest::addColumn<QString>("info");
    QTest::addColumn<QStringList>("values");
    // Missing keys fall back to defaults: UNKNOWN for status and name, 0.00 for confidence, {} for
    // the mapping. The next row has the name and mapping present but null, and there both turn
    // into None.
    QTest::newRow("absent") << "{}" << QStringList{"UNKNOWN", "UNKNOWN", "0.00", "{}"};
    QTest::newRow("no match") << R"({"status": "unknown", "display_name": null, "confidence": 0.0, "mapping": null})"
                              << QStringList{"unknown", "None", "0.00", "None"};
    // The whole number 1 still prints with two decimals, as 1.00, and the mapping is written with
    // a blank after the colon.
    QTest::newRow("matched") << R"({"status": "matched", "display_name": "Ziziv Udur", "confidence": 1, "mapping": {"ch1": 25}})"
                             << QStringList{"matched", "Ziziv Udur", "1.00", "{\"ch1\": 25}"};
    // 0.666 is rounded to 0.67, not cut to 0.66.
    QTest::newRow("rounded") << R"({"confidence": 0.666})" << QStringList{"UNKNOWN", "UNKNOWN", "0.67", "{}"};
}

void TestFlashStage::match_lines() {
    QFETCH(QString, info);
    QFETCH(QStringList, values);
    const QStringList lines = analysis_match_lines(Json::parse(info.toStdString()));
    // Compares the complete list, so an extra, missing or reordered line fails as well as a wrong
    // value.
    QCOMPARE(lines, QStringList({"🧠 [HW-ANALYZER] Controller Match: " + values[0], "🧠 [HW-ANALYZER] Controller: " + values[1],
                                 "🧠 [HW-ANALYZER] Confidence: " + values[2], "🧠 [HW-ANALYZER] Mapping: " + values[3]}));
}

void TestFlashStage::command_line() {
    const QStringList arguments = win_installer::flash_arguments("esp32", "COM5", "/c/a.bin", "0x0");
    QCOMPARE(arguments.join(' '), QStringLiteral("--chip esp32 --port COM5 --baud 460800 write_flash -z 0x0 /c/a.bin"));
    // With the flag true the command starts with plain esptool and the launcher passed in has no
    // effect, hence the word "ignored".
    QCOMPARE(flash_command_line(true, {"ignored"}, arguments).join(' '),
             QStringLiteral("esptool --chip esp32 --port COM5 --baud 460800 write_flash -z 0x0 /c/a.bin"));
    // With the flag false the launcher's three words come first and the arguments follow
    // unchanged.
    QCOMPARE(flash_command_line(false, {"python3", "-m", "esptool"}, arguments), QStringList({"python3", "-m", "esptool"}) + arguments);
}

void TestFlashStage::flashes() {
    Stage s;
    const FlashStageResult r = run_until_flash(s.run);
    QCOMPARE(int(r.outcome), int(FlashStageOutcome::Flashed));
    // The catalogue gets the chip as detected; the flash the lower-cased, trimmed id.
    QCOMPARE(s.calls, QStringList({"detect /dev/ttyUSB7", "analyze", "catalogue  ESP32 ", "choose", "download",
                                   "flash --chip esp32 --port /dev/ttyUSB7 --baud 460800 write_flash -z 0x1000 /cache/mp.bin"}));
    // Phases are reported again while a stage goes on, so detect and download each appear twice.
    // The exact list pins the repeats as well as the order.
    QCOMPARE(s.phases, QStringList({"detect", "detect", "firmware", "select_firmware", "download", "download", "flash", "upload"}));
    QVERIFY(s.log.contains("🧠 [HW-ANALYZER] Controller: None"));
    QVERIFY(s.log.contains("📍 [FLASH] Flash-Adresse aus DB: 0x1000"));
    QVERIFY(s.log.contains("🛠 [FLASH] Command: python3 -m esptool --chip esp32 --port /dev/ttyUSB7 --baud 460800 write_flash -z 0x1000 /cache/mp.bin"));
    // The command logged is the command run: the launcher, then the very arguments esptool got.
    QVERIFY(s.log.contains("🛠 [FLASH] Command: " + (s.run.launcher + s.flashed).join(' ')));
    QCOMPARE(s.log.last(), QStringLiteral("✅ [FLASH] MicroPython Firmware written successfully"));
    // A successful run makes exactly one pause, of five seconds; the hook records it.
    QCOMPARE(pauses_, QList<double>{5.0});
}

// used tells whether the address may reach esptool. Accepted are a lower-case 0x and at least one
// hex digit of either case, with nothing before or after.
void TestFlashStage::flash_addresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("used");
    QTest::newRow("table address") << "0x1000" << true;
    QTest::newRow("zero") << "0x0" << true;
    QTest::newRow("mixed-case digits") << "0xABcd09" << true;
    QTest::newRow("an esptool option") << "--erase-all" << false;
    // A check of the start alone would accept this one, since 0x1000 is a valid address by itself.
    QTest::newRow("address then an option") << "0x1000 --erase-all" << false;
    QTest::newRow("bare prefix") << "0x" << false;
    QTest::newRow("no prefix") << "1000" << false;
    QTest::newRow("capital X") << "0X1000" << false;
    QTest::newRow("not hex") << "0x10g0" << false;
    QTest::newRow("leading blank") << " 0x1000" << false;
    // In a regular expression $ also matches just before a final line break, so a pattern ending
    // in $ would let this row through. The match has to reach the true end of the string.
    QTest::newRow("trailing line break") << "0x1000\n" << false;
    QTest::newRow("negative") << "-0x1000" << false;
    QTest::newRow("empty") << "" << false;
}

void TestFlashStage::flash_addresses() {
    QFETCH(QString, address);
    QFETCH(bool, used);
    Stage s;
    s.run.flash_address = [address](const QString&, const QString&, const Json&, const std::function<void(const QString&)>&) {
        return address;
    };
    const FlashStageResult r = run_until_flash(s.run);
    if (used) {
        QCOMPARE(int(r.outcome), int(FlashStageOutcome::Flashed));
        // Seven entries come before -z: --chip, esp32, --port, the port, --baud, 460800 and
        // write_flash. The address must follow as one argument, exactly as given.
        QCOMPARE(s.flashed.mid(7), QStringList({"-z", address, "/cache/mp.bin"}));
        return;
    }
    QCOMPARE(int(r.outcome), int(FlashStageOutcome::Rejected));
    QCOMPARE(s.log.last(), "❌ [FLASH] Invalid flash address \"" + address + "\" (expected 0x and hex digits); nothing was written.");
    QVERIFY(s.flashed.isEmpty());  // esptool never started
    QCOMPARE(s.calls.last(), QStringLiteral("download"));
    // The address is checked before the flash phase is announced, so a rejected one leaves the
    // display at the download.
    QVERIFY(!s.phases.contains("flash"));
    QVERIFY(pauses_.isEmpty());
}

// fault picks the piece that early_ends replaces and is not the row's name. An empty last_line
// means that the error is looked for in the result instead of the log.
void TestFlashStage::early_ends_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("last_line");
    QTest::addColumn<QString>("last_call");
    QTest::newRow("no board") << "no board" << int(FlashStageOutcome::NoBoard)
                              << "❌ [INSTALLER] Keine kompatible Hardware auf /dev/ttyUSB7 erkannt." << "detect /dev/ttyUSB7";
    // The one row that does not end early: a failing analysis is logged and the run goes on to a
    // complete flash.
    QTest::newRow("analysis raises") << "analysis raises" << int(FlashStageOutcome::Flashed)
                                     << "✅ [FLASH] MicroPython Firmware written successfully"
                                     << "flash --chip esp32 --port /dev/ttyUSB7 --baud 460800 write_flash -z 0x1000 /cache/mp.bin";
    QTest::newRow("no catalogue entry") << "no entry" << int(FlashStageOutcome::NoCatalogue)
                                        << "❌ [INSTALLER] No firmware database entry for  ESP32 " << "catalogue  ESP32 ";
    QTest::newRow("selector closed") << "no choice" << int(FlashStageOutcome::NoChoice) << "❌ [INSTALLER] No firmware selected." << "choose";
    QTest::newRow("no url") << "invalid" << int(FlashStageOutcome::InvalidFirmware) << "[INSTALLER] No firmware selected." << "download";
    QTest::newRow("cut download") << "download raises" << int(FlashStageOutcome::Error) << "" << "download";
    QTest::newRow("image rejected") << "rejected" << int(FlashStageOutcome::Rejected)
                                    << "❌ [FLASH] Firmware image rejected: not an ESP image" << "download";
    QTest::newRow("flash exit 2") << "flash 2" << int(FlashStageOutcome::FlashFailed) << "❌ [FLASH] Error:\nA fatal error occurred"
                                  << "flash --chip esp32 --port /dev/ttyUSB7 --baud 460800 write_flash -z 0x1000 /cache/mp.bin";
    // An exception from the address step gives FlashError and is logged, while one from the
    // download gives Error with its text in the result.
    QTest::newRow("error in the flash stage") << "address raises" << int(FlashStageOutcome::FlashError)
                                              << "❌ [FLASH] Critical Error: bad address" << "download";
}

void TestFlashStage::early_ends() {
    QFETCH(QString, fault);
    QFETCH(int, outcome);
    QFETCH(QString, last_line);
    QFETCH(QString, last_call);
    Stage s;
    if (fault == "no board") s.run.detect = [&s](const QString& p) -> std::optional<IdentifiedChip> { s.calls << "detect " + p; return {}; };
    // Throws without recording a call, so "analyze" is absent from calls in this row; the
    // comparison below looks at the last call alone.
    if (fault == "analysis raises") s.run.analyze = [](const QString&) -> Json { throw std::runtime_error("esptool hung"); };
    if (fault == "no entry") s.run.get_online_firmware = [&s](const QString& c) { s.calls << "catalogue " + c; return Json(); };
    if (fault == "no choice") s.run.choose_firmware = [&s](const Json&) { s.calls << "choose"; return Json(); };
    if (fault == "invalid") s.run.download = [&s](const Json&) -> std::optional<QString> { s.calls << "download"; return {}; };
    if (fault == "download raises")
        s.run.download = [&s](const Json&) -> std::optional<QString> { s.calls << "download"; throw std::runtime_error("cut"); };
    if (fault == "rejected") s.run.refusal = [](const QString&, const Json&) -> std::optional<QString> { return QStringLiteral("not an ESP image"); };
    if (fault == "flash 2")
        s.run.flash = [&s](const QStringList& arguments, QString* err) {
            s.calls << "flash " + arguments.join(' ');
            *err = QStringLiteral("A fatal error occurred");
            return 2;
        };
    if (fault == "address raises")
        s.run.flash_address = [](const QString&, const QString&, const Json&, const std::function<void(const QString&)>&) -> QString {
            throw std::runtime_error("bad address");
        };
    const FlashStageResult r = run_until_flash(s.run);
    QCOMPARE(int(r.outcome), outcome);
    if (!last_line.isEmpty()) QCOMPARE(s.log.last(), last_line);
    else QCOMPARE(r.error, QStringLiteral("cut"));
    QCOMPARE(s.calls.last(), last_call);
    if (fault == "analysis raises") QVERIFY(s.log.contains("❌ [HW-ANALYZER] Fehler: esptool hung"));
    // Both sides are true for a run that did not flash. For exit code 2 this means that the pause
    // comes after a successful flash, not after just any flash.
    QCOMPARE(pauses_.isEmpty(), outcome != int(FlashStageOutcome::Flashed));
}

// Starts the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestFlashStage)
#include "test_flash_stage.moc"
