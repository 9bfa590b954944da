// The two trial commands as a user starts them: their help, the Wi-Fi trial's key (from a file or
// standard input, never from or onto the command line) against the MicroPython board, and the setup
// trial saying what it waited for when the setup button never comes.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include "sim/fake_board.h"
#include "sim/fake_controller.h"

using rc::test::FakeBoard;

namespace {

// The build folder comes in as a macro holding a string literal, joined to the path at compile
// time. Both programs must have been built before the tests run.
const QString kWifiTrial = QStringLiteral(REEFCANVAS_BUILD_DIR "/tools/wifi_popup_trial");
const QString kSetupTrial = QStringLiteral(REEFCANVAS_BUILD_DIR "/tools/setup_trial");

// A trial command with its own home, data folder and working folder, so nothing it writes lands in
// the real ones.
struct Trial {
    // Declared before the process, so it is destroyed after it and the folder outlasts a child
    // that is still using it.
    QTemporaryDir root;
    QProcess process;
    QByteArray out, err;

    explicit Trial(const QStringList& extra_env = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Each pair is NAME=value, split at the first "=", so "A=b=c" sets A to "b=c". Applied
        // last, a pair can override the settings above.
        for (const QString& pair : extra_env) env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        QDir().mkpath(root.filePath(QStringLiteral("home")));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(root.path());
    }
    // Gives the path without making the folder.
    QString shots() const { return root.filePath(QStringLiteral("shots")); }
    // Returns true when the program ended by itself in time, whatever its exit code, so callers
    // check that separately. A start that fails returns false with both outputs left empty.
    bool run(const QString& program, const QStringList& args, const QByteArray& input = {}, int timeout_ms = 120000) {
        process.start(program, args);
        if (!process.waitForStarted(10000)) return false;
        if (!input.isEmpty()) process.write(input);
        // Signals the end of input once what was written has been sent. A program reading standard
        // input to its end would otherwise wait until the timeout.
        process.closeWriteChannel();
        const bool finished = process.waitForFinished(timeout_ms);
        // After a timeout the child is stopped and waited for, so the output it produced so far
        // can still be collected and shown.
        if (!finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        out = process.readAllStandardOutput();
        err = process.readAllStandardError();
        return finished;
    }
};

}  // namespace

// These tests start the built programs as child processes and judge them by exit code, output and
// what reaches the fake board.
class TestTrialCommands : public QObject {
    Q_OBJECT
private slots:
    void help_data();
    void help();
    void key_on_the_command_line_is_refused();
    void wifi_trial_key_data();
    void wifi_trial_key();
    void setup_trial_says_what_it_waited_for();
};

void TestTrialCommands::help_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("wifi_popup_trial") << kWifiTrial << QStringList{"--port", "--shots", "--ssid", "--key-file"};
    QTest::newRow("setup_trial") << kSetupTrial << QStringList{"--port", "--shots", "--close-popup", "--timeout"};
}

void TestTrialCommands::help() {
    QFETCH(QString, program);
    QFETCH(QStringList, options);
    Trial trial;
    QVERIFY(trial.run(program, {QStringLiteral("--help")}, {}, 30000));
    QCOMPARE(trial.process.exitCode(), 0);
    QVERIFY2(!trial.err.contains("Unknown option"), trial.err.constData());
    for (const QString& option : options) QVERIFY2(trial.out.contains(option.toUtf8()), trial.out.constData());
    // The blank after "--key" matters: it lets "--key-file" through and still catches an option
    // that takes the key itself.
    QVERIFY(!trial.out.contains("--key "));
}

void TestTrialCommands::key_on_the_command_line_is_refused() {
    Trial trial;
    QVERIFY(trial.run(kWifiTrial, {"--port", "/tmp/ttyACM7", "--shots", trial.shots(), "--key", "hunter22"}, {}, 30000));
    QCOMPARE(trial.process.exitCode(), 2);
    // The refusal has to point to the option that does work.
    QVERIFY2(trial.err.contains("--key-file"), trial.err.constData());
    // Both outputs are searched, since an error message that quotes the rejected arguments would
    // show the key.
    QVERIFY(!(trial.out + trial.err).contains("hunter22"));
}

void TestTrialCommands::wifi_trial_key_data() {
    QTest::addColumn<bool>("from_stdin");
    QTest::newRow("key file") << false;
    QTest::newRow("standard input") << true;
}

void TestTrialCommands::wifi_trial_key() {
    QFETCH(bool, from_stdin);
    FakeBoard board;
    // The board must be running before the trial, which is given its device path on the command
    // line.
    QVERIFY2(board.start(), qPrintable(board.error()));
    Trial trial;
    // The apostrophe tests quoting on the way to the board: unescaped, it would end a
    // single-quoted string.
    const QByteArray key = "s3cr3t-Reef'key";
    // "-" as the file name selects standard input.
    QString key_file = QStringLiteral("-");
    if (!from_stdin) {
        key_file = trial.root.filePath(QStringLiteral("key.txt"));
        QFile f(key_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The line end is not part of the key: the board's file is expected to hold the key
        // without it.
        f.write(key + "\n");
    }
    QVERIFY(trial.run(kWifiTrial, {"--port", board.device(), "--shots", trial.shots(), "--ssid", "TrialNet", "--key-file", key_file},
                      from_stdin ? key + "\n" : QByteArray()));
    QVERIFY2(trial.out.contains("RESTART: "), (trial.out + trial.err).constData());
    // Looks for the first part of the key only, so a copy that is cut short or has its apostrophe
    // escaped is found too.
    QVERIFY2(!(trial.out + trial.err).contains("s3cr3t"), (trial.out + trial.err).constData());
    QVERIFY(board.wait_for_event(QStringLiteral("reset")));
    // \x27 is the apostrophe; the escape ends there because "k" is not a hexadecimal digit.
    QCOMPARE(board.file(QStringLiteral("wlan.json")), QByteArray("{\"ssid\": \"TrialNet\", \"password\": \"s3cr3t-Reef\x27key\"}"));
}

// A controller answering on the LAN at start makes the setup button System Management: the trial
// cannot begin and says so instead of waiting silently.
void TestTrialCommands::setup_trial_says_what_it_waited_for() {
    rc::test::FakeController controller({.host = "127.0.47.5", .http_port = 80, .udp_port = -1});
    // The prefix matches the first three parts of the fake controller's address, which leads the
    // trial's search to it.
    Trial trial({QStringLiteral("REEFCANVAS_LAN_FALLBACK_PREFIX=127.0.47.")});
    // The trial gives up after 3 seconds, far inside the default limit of 120, so run returning
    // true means it ended by itself.
    QVERIFY(trial.run(kSetupTrial, {"--port", "/tmp/ttyACM7", "--shots", trial.shots(), "--timeout", "3"}));
    QCOMPARE(trial.process.exitCode(), 3);
    QVERIFY2(trial.err.contains("setup_trial: gave up after 3 s waiting for the setup button to read \"🔌 VuvoDIV Setup\""),
             trial.err.constData());
    // The message must also give the text the button has, which tells the user why the wait could
    // not succeed.
    QVERIFY2(trial.err.contains("(it reads \"⚙️ System Management\""), trial.err.constData());
}

QTEST_GUILESS_MAIN(TestTrialCommands)
#include "test_trial_commands.moc"
