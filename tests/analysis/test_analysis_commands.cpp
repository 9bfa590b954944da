// The analyzer command and the firmware-database tool as a user starts them: argument lines,
// output, exit statuses, Ctrl+C, and the maintainer's store before and after a run.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "analysis/command_runner.h"
#include "common/files.h"
#include "fakes/board_tools.h"
#include "fakes/scoped.h"
#include "fakes/testkit.h"

using rc::Json;

namespace {

// Both programs are started from the build folder, so they must be built before this test runs.
const QString kAnalyzer = QStringLiteral(REEFCANVAS_BUILD_DIR "/tools/hardware_analyzer");
const QString kDatabaseTool = QStringLiteral(REEFCANVAS_BUILD_DIR "/tools/firmware_database_analyzer");

// What one run left behind. Both streams are decoded as UTF-8 because the expected texts hold
// umlauts and symbols.
struct Outcome {
    int code = -1;
    QString out, err;
};

// Blocks until the program ends and collects its whole output. The child inherits this process's
// environment, so callers set their variables with qputenv before the call. A run of more than 120
// s is killed so that a hanging tool can't stall the test.
Outcome run_tool(const QString& program, const QStringList& args, const QString& cwd) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(program, args);
    if (!p.waitForFinished(120000)) p.kill();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QByteArray file_bytes(const QString& path) {
    QByteArray b;
    rc::read_file(path, &b);
    return b;
}

// Gives a test its own copy of a fixture, since a database run rewrites the store it works on.
// Without NoDotAndDotDot the recursion would follow "." and never end. QFile::copy doesn't
// overwrite, so the target should be empty.
void copy_tree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fi.isDir()) copy_tree(fi.filePath(), to + "/" + fi.fileName());
        else QFile::copy(fi.filePath(), to + "/" + fi.fileName());
    }
}

}  // namespace

// Every test starts the real programs as child processes, with a fake esptool behind them and a
// temporary folder as working directory. The fakes and variables have to be in place before the
// start, as the child takes its environment then. Slots ending in _data supply the rows for the
// slot of the same name.
class TestAnalysisCommands : public QObject {
    Q_OBJECT
private slots:
    void analyzer_lines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out_has");  // a text standard output holds ("" : empty output)
        QTest::addColumn<QString>("err_has");
        // Only the fixed part of the help text is compared, up to the heading of the port list,
        // because the ports found depend on the machine.
        const QString usage = "Reefcanvas Hardware Analyzer\n\nVerwendung:\n  hardware_analyzer\n  hardware_analyzer /dev/ttyACM0\n\nErkannte serielle Ports:\n";
        QTest::newRow("no port") << QStringList{} << 0 << usage << "";
        QTest::newRow("empty port") << QStringList{""} << 0 << usage << "";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Reefcanvas read-only ESP32 Hardware Analyzer" << "";
        // A wrong command line ends with status 2 and leaves standard output empty; an analysis
        // that starts and then fails ends with 1.
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "" << "Usage:";
        QTest::newRow("two ports") << QStringList{"/dev/a", "/dev/b"} << 2 << "" << "unrecognized arguments: /dev/b";
        QTest::newRow("timeout not a number") << QStringList{"--timeout", "soon", "/dev/a"} << 2 << "" << "invalid float value: 'soon'";
        // The expected text runs from the heading into the first key, so it also pins
        // schema_version as the report's first entry.
        QTest::newRow("analysis") << QStringList{"/dev/ttyFAKE0", "--timeout", "2.5", "--profiles", "controller_profiles.json"} << 0
                                  << "\n================ HARDWARE ANALYSIS ================\n{\n  \"schema_version\": 2," << "";
        // The work folder has no "nowhere", so the profiles can't be read and the report can't be
        // saved either. Neither fails the run: the status stays 0.
        QTest::newRow("profiles missing") << QStringList{"--profiles", "nowhere/p.json", "/dev/ttyFAKE0"} << 0
                                          << "\"status\": \"profiles_unavailable\"" << "";
        // The file is valid JSON but not an object. The analysis carries on without it and only
        // prints the reason.
        QTest::newRow("profiles an array") << QStringList{"--profiles", "array.json", "/dev/ttyFAKE0"} << 0
                                           << "konnten nicht geladen werden: controller_profiles.json muss ein Objekt sein.\n" << "";
        QTest::newRow("no esptool") << QStringList{"/dev/ttyFAKE0", "--no-esptool"} << 1 << "Starte read-only Analyse auf /dev/ttyFAKE0\n"
                                    << "❌ [HW-ANALYZER] Analyse fehlgeschlagen: esptool konnte nicht gestartet werden";
    }
    void analyzer_lines() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out_has);
        QFETCH(QString, err_has);
        // "--no-esptool" is a marker of this table, not an option of the analyzer; it is taken out
        // before the arguments are passed on.
        const bool no_esptool = args.removeAll("--no-esptool") > 0;
        rc::test::BoardTools tools(false, !no_esptool);
        // An empty search path hides any esptool or Python installed on the machine, which would
        // otherwise be found instead of failing.
        if (no_esptool) qputenv("PATH", "/nonexistent");
        rc::test::ScopedEnv env({"REEFCANVAS_WLED_HOST"});
        qputenv("REEFCANVAS_WLED_HOST", "");
        QTemporaryDir work;
        rc::write_file_atomic(work.filePath("array.json"), QByteArray("[]"));
        QFile::copy(QStringLiteral(REEFCANVAS_BUILD_DIR "/controller_profiles.json"), work.filePath("controller_profiles.json"));
        const Outcome o = run_tool(kAnalyzer, args, work.path());
        QCOMPARE(o.code, code);
        if (out_has.isEmpty()) QCOMPARE(o.out, QString());
        else QVERIFY2(o.out.contains(out_has), qPrintable(o.out));
        if (err_has.isEmpty()) QCOMPARE(o.err, QString());
        else QVERIFY2(o.err.contains(err_has), qPrintable(o.err));
        // value(0) is also empty for a list without entries, so this covers the runs that name no
        // port: they print the help and must not write a report.
        if (args.value(0).isEmpty()) QVERIFY(!QFile::exists(work.filePath("hardware_analysis.json")));
        if (code == 0 && o.out.contains("HARDWARE ANALYSIS")) {
            // The printed report is the written one, indented by two; the closing rule has 52 "=".
            QVERIFY(o.out.endsWith("\n" + QString(52, '=') + "\n"));
            // Cuts the report out of the output: everything after the heading, less the last 54
            // characters, which are a line break, the 52 "=" and the final line break.
            const QString printed = o.out.section("================ HARDWARE ANALYSIS ================\n", 1).chopped(54);
            const Json shown = Json::parse(printed.toStdString());
            // Parsing and dumping again must give the same text, which pins the indentation and
            // that characters outside ASCII are printed unescaped.
            QCOMPARE(printed.toStdString(), shown.dump(2, ' ', false));
            if (args.contains("nowhere/p.json")) {
                QVERIFY(o.out.contains("⚠ [HW-ANALYZER] Analyse konnte nicht gespeichert werden: "));
            } else {
                JSON_COMPARE(Json::parse(file_bytes(work.filePath("hardware_analysis.json")).toStdString()), shown);
            }
        }
    }

    void interrupt_data() {
        QTest::addColumn<QString>("during");
        QTest::newRow("esptool running") << "esptool";
        QTest::newRow("WLED pauses") << "wled";
    }
    void interrupt() {
        QFETCH(QString, during);
        rc::test::BoardTools tools;
        // Keeps the fake esptool's flash-id call busy for 60 s, far longer than the time allowed
        // below for stopping.
        if (during == "esptool") tools.answer("flash-id.delay", "60");
        rc::test::ScopedEnv env({"REEFCANVAS_WLED_HOST", "FAKE_ESPTOOL_PIDS"});
        qputenv("FAKE_ESPTOOL_PIDS", (tools.temp_dir() + "/pids").toLocal8Bit());
        qputenv("REEFCANVAS_WLED_HOST", "127.0.0.4:9");  // nothing listens: five attempts, 1 s apart
        QTemporaryDir work;
        QProcess p;
        p.setWorkingDirectory(work.path());
        p.start(kAnalyzer, {"/dev/ttyFAKE0", "--profiles", "controller_profiles.json"});
        QVERIFY(p.waitForStarted());
        // The number of logged esptool calls tells how far the run has come: two when the slow
        // call is to be hit, four when the WLED probe is to follow.
        const int calls = during == "esptool" ? 2 : 4;
        // Also stops waiting when the analyzer ends early; sending the signal then fails with a
        // clear message instead of a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(tools.esptool_calls().size() >= calls || p.state() != QProcess::Running, 60000);
        // If each attempt fails at once, the five attempts span 4 s. After 1.5 s about 2.5 s of
        // pauses remain, so a run that waited them out would miss the limit below.
        if (during == "wled") QTest::qWait(1500);  // inside the probe's pauses
        QElapsedTimer t;
        t.start();
        QVERIFY2(rc::test::send_signal(p, SIGINT), "the analyzer ended before it could be interrupted");
        QVERIFY(p.waitForFinished(30000));
        QVERIFY(t.elapsed() < 2500);  // the 60 s esptool or the remaining WLED pauses were cut
        // The shell's convention for a program stopped by Ctrl+C: 128 plus 2, the number of
        // SIGINT.
        QCOMPARE(p.exitCode(), 130);
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).endsWith("\n\nAbgebrochen.\n"));
        // The fake esptool processes note their ids in this file; none of them may outlive the
        // interrupted analyzer.
        for (const QString& pid : QString::fromUtf8(file_bytes(tools.temp_dir() + "/pids")).split('\n', Qt::SkipEmptyParts))
            QVERIFY2(!rc::test::process_alive(pid.toLongLong()), qPrintable("esptool left running: " + pid));
        QVERIFY(!QFile::exists(work.filePath("hardware_analysis.json")));
    }

    // Runs the tool twice on one copy of the store. The first run is compared with the golden
    // files, the second with the first, to show that a repeated run is stable.
    void database_run() {
        rc::test::BoardTools tools;
        // Makes the image check of failing.bin end with an error of two lines, so that the report
        // covers a failed firmware as well.
        tools.answer("image-info-failing.bin.exit", "2");
        tools.answer("image-info-failing.bin.stderr", "A fatal error occurred: Invalid image\nsecond line\n");
        QTemporaryDir store;
        copy_tree(rc::test::fixture("firmware_store"), store.path());
        qputenv("REEFCANVAS_FIRMWARE_DATABASE_DIR", store.path().toLocal8Bit());
        const Outcome o = run_tool(kDatabaseTool, {}, store.path());
        const Outcome again = run_tool(kDatabaseTool, {}, store.path());
        qunsetenv("REEFCANVAS_FIRMWARE_DATABASE_DIR");
        QCOMPARE(o.code, 0);
        QCOMPARE(again.code, 0);
        QCOMPARE(o.err, QString());

        Json doc = Json::parse(file_bytes(store.filePath("firmware_database.json")).toStdString());
        const Json& summary = doc["analysis"];
        QCOMPARE(summary["total_firmware"].get<int>(),
                 summary["analyzed"].get<int>() + summary["missing"].get<int>() + summary["failed"].get<int>());
        // Checked before the masking below: summary refers into doc, so it would then read
        // "<masked>" too.
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$").match(QString::fromStdString(summary["last_run"])).hasMatch());
        doc["analysis"]["last_run"] = "<masked>";
        QString report = o.out;
        // The store lies in a new temporary folder on each run; its path has to go before the
        // report can match a stored text.
        report.replace(store.path(), "<store>");
        const QString golden_doc = rc::test::fixture("analysis/firmware_database.golden.json");
        const QString golden_report = rc::test::fixture("analysis/firmware_database_report.golden.txt");
        // Set this variable to renew the golden files after an intended change. The comparisons
        // below then read what was just written and can't fail, so look through the differences
        // before keeping them.
        if (qEnvironmentVariableIsSet("REEFCANVAS_WRITE_GOLDEN")) {
            rc::write_file_atomic(golden_doc, rc::pretty_json(doc));
            rc::write_file_atomic(golden_report, report.toUtf8());
        }
        QCOMPARE(QString::fromStdString(rc::pretty_json(doc)), QString::fromUtf8(file_bytes(golden_doc)));
        QCOMPARE(report, QString::fromUtf8(file_bytes(golden_report)));
        // The second run changed nothing but its time stamp: same keys in the same places.
        QCOMPARE(QString(again.out).replace(store.path(), "<store>"), report);
        // 4 spaces, umlauts as they are, no final line break.
        const QByteArray bytes = file_bytes(store.filePath("firmware_database.json"));
        // A key the maintainer added by hand has to survive the rewrite, with its umlauts and
        // emoji unescaped.
        QVERIFY(bytes.contains("\n    \"maintainer_note\": \"Größere Änderungen ✨ bitte abstimmen\","));
        QVERIFY(!bytes.endsWith('\n'));
    }

    // Without esptool on PATH finding its launcher starts Python (up to 10 s); a run of either
    // command does that once, however many esptool calls it makes. The stand-in python3 counts
    // the module checks and runs the fake esptool for "-m esptool".
    void esptool_is_looked_up_once_per_run_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("board analysis") << kAnalyzer << QStringList{"/dev/ttyFAKE0", "--profiles", "controller_profiles.json"};
        QTest::newRow("firmware database") << kDatabaseTool << QStringList{};
    }
    void esptool_is_looked_up_once_per_run() {
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        rc::test::ScopedEnv env({"PATH", "PROBES", "REEFCANVAS_WLED_HOST", "REEFCANVAS_FIRMWARE_DATABASE_DIR"});
        rc::test::BoardTools tools;
        QTemporaryDir work;
        const QString bin = work.filePath("bin");
        QVERIFY(QDir().mkpath(bin));
        // Called with -c, the script logs one "probe" line and reports success, as if the module
        // were installed. Called with "-m esptool", it drops these two arguments and becomes the
        // fake esptool with the rest.
        rc::write_file_atomic(bin + "/python3", ("#!/bin/sh\n"
                                                 "if [ \"$1\" = -c ]; then echo probe >> \"$PROBES\"; exit 0; fi\n"
                                                 "if [ \"$1\" = -m ] && [ \"$2\" = esptool ]; then shift 2; exec " +
                                                 rc::test::fakes_bin_dir() + "/esptool \"$@\"; fi\n"
                                                 "exit 2\n").toUtf8());
        // The script can only be started as a program with its execute bit set.
        QVERIFY(QFile::setPermissions(bin + "/python3", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
        // Guards the setup: an esptool in the system folders would be started directly, and the
        // search through Python would never happen.
        QVERIFY(rc::find_on_path("esptool").isEmpty() && rc::find_on_path("esptool.py").isEmpty());
        qputenv("PROBES", QFile::encodeName(work.filePath("probes")));
        qputenv("REEFCANVAS_WLED_HOST", "");
        copy_tree(rc::test::fixture("firmware_store"), work.filePath("store"));
        qputenv("REEFCANVAS_FIRMWARE_DATABASE_DIR", QFile::encodeName(work.filePath("store")));
        QFile::copy(QStringLiteral(REEFCANVAS_BUILD_DIR "/controller_profiles.json"), work.filePath("controller_profiles.json"));
        const Outcome o = run_tool(tool, args, work.path());
        QCOMPARE(o.code, 0);
        // With a single esptool call, one lookup would prove nothing; at least two show that the
        // result is reused.
        QVERIFY2(tools.esptool_calls().size() >= 2, qPrintable(o.out));
        // Each lookup appends a line, so a second one would give "probe" twice, and none at all
        // would leave no file.
        QCOMPARE(file_bytes(work.filePath("probes")), QByteArray("probe\n"));
    }

    // Cases in which the tool finds nothing to analyze and must not touch the document. Missing
    // controllers are a normal result with status 0; an unreadable or missing document is an error
    // with status 1.
    void database_left_alone_data() {
        QTest::addColumn<QByteArray>("document");  // empty: no document at all
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::newRow("empty controllers") << QByteArray("{\"controllers\": {}, \"x\": 1}") << 0
                                           << "❌ Keine Controller in der Datenbank gefunden.\n";
        QTest::newRow("no controllers") << QByteArray("{}") << 0 << "❌ Keine Controller in der Datenbank gefunden.\n";
        QTest::newRow("broken json") << QByteArray("{\"controllers\": {") << 1 << "";
        QTest::newRow("controllers a list") << QByteArray("{\"controllers\": [1]}") << 1 << "";
        QTest::newRow("missing document") << QByteArray() << 1 << "❌ Datei nicht gefunden: <store>/firmware_database.json\n";
        // Not a document but a marker: the test then writes no file and leaves the folder variable
        // alone.
        QTest::newRow("folder not set") << QByteArray("unset") << 1 << "";
    }
    void database_left_alone() {
        QFETCH(QByteArray, document);
        QFETCH(int, code);
        QFETCH(QString, out);
        rc::test::BoardTools tools;
        QTemporaryDir store;
        const QString file = store.filePath("firmware_database.json");
        if (!document.isEmpty() && document != "unset") rc::write_file_atomic(file, document);
        if (document != "unset") qputenv("REEFCANVAS_FIRMWARE_DATABASE_DIR", store.path().toLocal8Bit());
        const Outcome o = run_tool(kDatabaseTool, {}, store.path());
        qunsetenv("REEFCANVAS_FIRMWARE_DATABASE_DIR");
        QCOMPARE(o.code, code);
        QCOMPARE(QString(o.out).replace(store.path(), "<store>"), out);
        // An error without a text on standard output must be explained on standard error, in
        // exactly one line.
        if (code == 1 && out.isEmpty()) QCOMPARE(o.err.count('\n'), 1);  // one clear line
        // Compared byte by byte, so even a rewrite with the same content but another layout would
        // fail.
        if (!document.isEmpty() && document != "unset") QCOMPARE(file_bytes(file), document);
    }
};

// Runs without a GUI application object, so the test needs no display.
QTEST_GUILESS_MAIN(TestAnalysisCommands)
#include "test_analysis_commands.moc"
