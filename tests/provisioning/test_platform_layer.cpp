// The provisioning platform layer: esptool runs through the stand-in esptool (argument lists,
// statuses, a crash, none installed), the REPL reset on the MicroPython board, the wait for a port,
// and the restart of a real process (this program, started again as a child harness).
#include <QtTest>

#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>

#include <mutex>

#include "app/startup.h"
#include "common/platform.h"
#include "common/restart.h"
#include "fakes/board_tools.h"
#include "sim/fake_board.h"
#include "provisioning/win_installer.h"

using namespace rc;
namespace wi = rc::win_installer;

namespace {

// Gathers what the code under test logs. Appends are made under the mutex, so the logger may be
// called from another thread; the tests read `lines` without the lock once the call has returned.
// The logger keeps a pointer to this object, so the object must outlive it.
struct Lines {
    std::mutex mutex;
    QStringList lines;
    wi::Logger logger() {
        return [this](const QString& l) {
            std::lock_guard lock(mutex);
            lines << l;
        };
    }
};

// Harness mode: started by restart_runs_the_program_again. The first run restarts the program;
// the restarted run writes its working folder, its arguments and the length of its restart mark to
// the record file.
int harness_main(int argc, char** argv) {
    // The application object has to exist before QCoreApplication::arguments() is read below.
    QCoreApplication app(argc, argv);
    const QString record = qEnvironmentVariable("RC_RESTART_RECORD");
    // Both runs inherit the same environment, so the marker file next to the record is what tells
    // them apart: it is missing in the first run and present in the restarted one.
    if (QFile::exists(record + QStringLiteral(".started"))) {
        QFile f(record);
        // The record has three lines. The arguments are joined with '|' so that their boundaries
        // show: `--one` and `two words` give "--one|two words", and mid(1) leaves out the
        // program's own path.
        if (f.open(QIODevice::WriteOnly))
            f.write((QDir::currentPath() + QLatin1Char('\n') + QCoreApplication::arguments().mid(1).join(QLatin1Char('|')) +
                     QLatin1Char('\n') + QString::number(qEnvironmentVariable(kRestartedVariable).size()))
                        .toUtf8());
        return 0;
    }
    // The marker is created before the restart. Without it the new process would take the first
    // run's path again and the restarts would not end.
    QFile(record + QStringLiteral(".started")).open(QIODevice::WriteOnly);
    // The flag is taken from the environment the process was started with, so it has to be set
    // before .env is read; an APPIMAGE line in .env then cannot turn it on.
    appimage_from_environment() = !qEnvironmentVariable("APPIMAGE").isEmpty();
    load_dotenv(QDir::current().filePath(QStringLiteral(".env")));
    QString error;
    // Returning from this call is treated as failure. The exit status 3 then fails the test's
    // check for 0, and the reason stands on stderr.
    wi::restart_application({}, &error);
    std::fprintf(stderr, "restart failed: %s\n", qPrintable(error));
    return 3;
}

// A file that cannot be opened gives the same empty result as an empty one, which lets a test poll
// for a file that does not exist yet.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestPlatformLayer : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this after each test function and data row, failed ones included. The hooks are
    // process-wide and some capture locals of the test by reference, so they must not stay set
    // once that test has returned.
    void cleanup() {
        set_pause_hook({});
        set_port_lister({});
    }
    void esptool_runs_data();
    void esptool_runs();
    void no_esptool_installed();
    void reset_on_the_board();
    void reset_on_a_missing_port();
    void wait_for_port_data();
    void wait_for_port();
    void restart_runs_the_program_again_data();
    void restart_runs_the_program_again();
};

// `stdout_text` and `stderr_text` are what the fake esptool prints, `ending` is how it ends, and
// the last two columns are what flash_firmware() must make of that.
void TestPlatformLayer::esptool_runs_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("stdout_text");
    QTest::addColumn<QByteArray>("stderr_text");
    QTest::addColumn<QString>("ending");  // exit status, or "signal"
    QTest::addColumn<int>("returncode");
    QTest::addColumn<int>("log_lines");  // lines logged after the command line
    // Output is logged as one entry per stream, not per line: the two lines of text here count as
    // one log entry.
    QTest::newRow("success") << "write-flash" << QByteArray("Wrote 1536 bytes\nHash of data verified.\n\n") << QByteArray()
                             << "0" << 0 << 1;
    QTest::newRow("status 2") << "write-flash" << QByteArray() << QByteArray("A fatal error occurred: port busy\n") << "2" << 2 << 1;
    QTest::newRow("silent") << "write-flash" << QByteArray() << QByteArray() << "0" << 0 << 0;
    // A killed process has no exit status of its own, so the result must carry 1. The two log
    // entries are the captured stdout and the error text that mentions the signal.
    QTest::newRow("killed") << "write-flash" << QByteArray("Connecting...\n") << QByteArray() << "signal" << 1 << 2;
    // Progress lines end in CR, Windows builds write CR LF: both reach the result and the log as written.
    QTest::newRow("CR and CR LF kept") << "write-flash"
                                       << QByteArray("Writing at 0x00001000... (50 %)\rWriting at 0x00002000... (100 %)\r\n"
                                                     "Wrote 1536 bytes\r\n\r\n")
                                       << QByteArray("Warning: slow\r\n") << "0" << 0 << 2;
}

void TestPlatformLayer::esptool_runs() {
    QFETCH(QString, key);
    QFETCH(QByteArray, stdout_text);
    QFETCH(QByteArray, stderr_text);
    QFETCH(QString, ending);
    QFETCH(int, returncode);
    QFETCH(int, log_lines);
    rc::test::BoardTools tools;
    // The answer files are keyed `write-flash` with a hyphen, while the command line compared
    // below carries `write_flash`.
    if (!stdout_text.isEmpty()) tools.answer(key + QStringLiteral(".stdout"), stdout_text);
    if (!stderr_text.isEmpty()) tools.answer(key + QStringLiteral(".stderr"), stderr_text);
    if (ending == QLatin1String("signal")) tools.answer(key + QStringLiteral(".signal"), "KILL");
    else tools.answer(key + QStringLiteral(".exit"), ending.toLatin1());
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("fw.bin"));
    QFile f(image);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The length is given explicitly: four header bytes plus the five letters of "image" make 9.
    // The escape \x20 ends before the 'i', which is not a hex digit.
    f.write(QByteArray("\xE9\x03\x02\x20image", 9));
    // Closing flushes QFile's buffer, so the other process finds the full image on disk.
    f.close();

    Lines lines;
    const wi::EsptoolResult r = wi::flash_firmware(QStringLiteral("esp32"), QStringLiteral("/dev/ttyUSB0"), image, QStringLiteral("0x0"),
                                                   460800, lines.logger());
    // The fake notes a call as its arguments joined by tabs. Comparing with a one-element list
    // also shows that esptool was started exactly once.
    QCOMPARE(tools.esptool_calls(),
             QStringList{QStringLiteral("--chip\tesp32\t--port\t/dev/ttyUSB0\t--baud\t460800\twrite_flash\t-z\t0x0\t") + image});
    QCOMPARE(r.returncode, returncode);
    QVERIFY(r.stdout_text == QString::fromUtf8(stdout_text));
    // After a failure the runner may add its own text behind esptool's, as it does for a signal,
    // so just the beginning is compared; the next check demands equality for exit status 0.
    QVERIFY(r.stderr_text.startsWith(QString::fromUtf8(stderr_text)));
    if (ending == QLatin1String("0")) QVERIFY(r.stderr_text == QString::fromUtf8(stderr_text));
    QCOMPARE(lines.lines.first(),
             QStringLiteral("🪟 [WINDOWS] Embedded esptool: esptool --chip esp32 --port /dev/ttyUSB0 --baud 460800 write_flash -z 0x0 ") + image);
    // The command line comes first, then stdout, then stderr, with an empty stream leaving no
    // entry. The CR row therefore gives 1 + 2 = 3 entries.
    QCOMPARE(lines.lines.size(), 1 + log_lines);
    // trimmed() takes whitespace off the two ends, so a CR between two progress messages must
    // still be in the logged entry.
    if (!stdout_text.isEmpty()) QCOMPARE(lines.lines[1], QString::fromUtf8(stdout_text).trimmed());
    if (!stderr_text.isEmpty() && returncode == 0) QCOMPARE(lines.lines.last(), QString::fromUtf8(stderr_text).trimmed());
    if (ending == QLatin1String("signal")) QVERIFY(r.stderr_text.contains(QStringLiteral("signal")));
    // The fake leaves flashed.bin behind when a write succeeds, which shows that the path it was
    // given led to the image's bytes.
    const bool flashed = QFile::exists(tools.case_dir() + QStringLiteral("/flashed.bin"));
    QCOMPARE(flashed, returncode == 0);
    if (flashed) QCOMPARE(read_all(tools.case_dir() + QStringLiteral("/flashed.bin")), read_all(image));
}

void TestPlatformLayer::no_esptool_installed() {
    const QByteArray old_path = qgetenv("PATH");
    QTemporaryDir empty;
    // With PATH naming one empty folder the lookup finds no esptool. The old value is put back
    // before the first check, because a failing QCOMPARE returns from the function at once.
    qputenv("PATH", empty.path().toUtf8());
    Lines lines;
    const wi::EsptoolResult r = wi::detect_chip(QStringLiteral("/dev/ttyACM0"), lines.logger());
    qputenv("PATH", old_path);
    QCOMPARE(r.returncode, 1);
    QCOMPARE(r.stdout_text, QString());
    QVERIFY(r.stderr_text.contains(QStringLiteral("pip install esptool")));
    // The text returned in stderr_text is also what gets logged, and no command line precedes it
    // because nothing was started.
    QCOMPARE(lines.lines, QStringList{QStringLiteral("❌ [WINDOWS] Embedded esptool could not be loaded: ") + r.stderr_text});
}

void TestPlatformLayer::reset_on_the_board() {
    rc::test::FakeBoard board;
    QVERIFY2(board.start(), qPrintable(board.error()));
    QStringList pauses;
    // This hook notes the pause and also sleeps for it, 0.3 s becoming 300 ms, because the board
    // at the other end is a running process that needs the time.
    set_pause_hook([&pauses](double s) {
        pauses << QString::number(s);
        QThread::msleep(static_cast<unsigned long>(s * 1000));
    });
    Lines lines;
    QVERIFY(wi::reset_controller(board.device(), lines.logger()));
    // The pauses are compared as text, so no floating-point comparison is involved.
    QCOMPARE(pauses, (QStringList{"0.3", "0.3", "0.3"}));
    QCOMPARE(lines.lines, (QStringList{QStringLiteral("🪟 [RESET] Windows serial backend: ") + board.device(),
                                       QStringLiteral("✅ [RESET] machine.reset() gesendet")}));
    QVERIFY(board.wait_for_event(QStringLiteral("reset")));
    // The board came back with its banner.
    QString error;
    auto port = wi::open_serial(board.device(), 115200, 3.0, 5.0, &error);
    QVERIFY2(port, qPrintable(error));
    port->write("\r\n");
    QByteArray seen;
    // The banner may arrive in pieces and the macro evaluates its expression repeatedly, so the
    // bytes are added up in `seen`. Text that already came with the reset line is kept for the
    // second wait.
    QTRY_VERIFY_WITH_TIMEOUT((seen += port->readAll()).contains("rst:0xc (SW_CPU_RESET)"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT((seen += port->readAll()).contains("MicroPython v"), 10000);
}

void TestPlatformLayer::reset_on_a_missing_port() {
    set_pause_hook([](double) {});
    Lines lines;
    const QString port = QStringLiteral("/nonexistent/ttyUSB9");
    // A port that cannot be opened still counts as a completed reset; the failure shows in the log
    // alone.
    QVERIFY(wi::reset_controller(port, lines.logger()));
    // The port is named by the line before; after the colon comes the error alone.
    QSerialPort serial(port);
    // The same path is opened here to obtain Qt's own error text, so the expected line does not
    // depend on the system's wording or language.
    QVERIFY(!serial.open(QIODevice::ReadWrite));
    QCOMPARE(lines.lines, (QStringList{QStringLiteral("🪟 [RESET] Windows serial backend: ") + port,
                                       QStringLiteral("ℹ️ [RESET] COM-Port während Reset getrennt: ") + serial.errorString()}));
}

void TestPlatformLayer::wait_for_port_data() {
    QTest::addColumn<int>("listed_from_poll");  // 1-based poll that first lists the port; 0: never
    QTest::addColumn<double>("timeout");
    QTest::addColumn<bool>("back");
    QTest::addColumn<int>("polls");
    QTest::addColumn<QString>("last_line");
    QTest::newRow("listed at once") << 1 << 20.0 << true << 1 << "✅ [WINDOWS] /dev/ttyACM0 is available again.";
    QTest::newRow("listed later") << 3 << 20.0 << true << 3 << "✅ [WINDOWS] /dev/ttyACM0 is available again.";
    // The port would be listed at the first poll, yet a limit of 0 must end the wait before the
    // ports are read even once.
    QTest::newRow("time-out 0: no poll") << 1 << 0.0 << false << 0 << "❌ [WINDOWS] /dev/ttyACM0 did not reconnect within 0.0s.";
}

void TestPlatformLayer::wait_for_port() {
    QFETCH(int, listed_from_poll);
    QFETCH(double, timeout);
    QFETCH(bool, back);
    QFETCH(int, polls);
    QFETCH(QString, last_line);
    int poll = 0;
    // Counts the polls and reports an unrelated port each time, so a non-empty list alone must not
    // end the wait. With `listed_from_poll` 3, polls 1 and 2 return /dev/ttyS0 and poll 3 adds
    // /dev/ttyACM0.
    set_port_lister([&poll, listed_from_poll] {
        ++poll;
        std::vector<SerialPortEntry> ports{SerialPortEntry{QStringLiteral("/dev/ttyS0")}};
        if (listed_from_poll && poll >= listed_from_poll) ports.push_back(SerialPortEntry{QStringLiteral("/dev/ttyACM0")});
        return ports;
    });
    // Pauses return at once, so the steps of 0.25 s cost no real time.
    set_pause_hook([](double) {});
    Lines lines;
    QCOMPARE(wi::wait_for_port(QStringLiteral("/dev/ttyACM0"), timeout, 0.25, lines.logger()), back);
    QCOMPARE(poll, polls);
    QCOMPARE(lines.lines.first(), QStringLiteral("🪟 [WINDOWS] Waiting for /dev/ttyACM0 to reconnect..."));
    QCOMPARE(lines.lines.last(), last_line);
}

void TestPlatformLayer::restart_runs_the_program_again_data() {
    QTest::addColumn<QString>("dotenv");        // .env in the starting folder
    QTest::addColumn<bool>("real_appimage");    // APPIMAGE in the real environment, naming a script
    QTest::newRow("same arguments, same working folder") << "" << false;
    // /bin/false would exit without writing a record, so if the .env value were used the wait for
    // the record would run out.
    QTest::newRow("APPIMAGE from .env ignored") << "APPIMAGE=/bin/false\n" << false;
    QTest::newRow("real APPIMAGE used") << "" << true;
}

void TestPlatformLayer::restart_runs_the_program_again() {
    QFETCH(QString, dotenv);
    QFETCH(bool, real_appimage);
    QTemporaryDir start_dir;
    const QString record = start_dir.filePath(QStringLiteral("record"));
    if (!dotenv.isEmpty()) {
        QFile env(start_dir.filePath(QStringLiteral(".env")));
        QVERIFY(env.open(QIODevice::WriteOnly));
        env.write(dotenv.toUtf8());
    }
    QProcess harness;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The restarted process inherits this variable as well, which sends its main() into
    // harness_main() a second time.
    env.insert(QStringLiteral("RC_RESTART_HARNESS"), QStringLiteral("1"));
    env.insert(QStringLiteral("RC_RESTART_RECORD"), record);
    // The tests may themselves run with APPIMAGE set; removing it leaves the row in control.
    env.remove(QStringLiteral("APPIMAGE"));
    QString appimage_dir;
    if (real_appimage) {
        const QString script = start_dir.filePath(QStringLiteral("Reefcanvas.AppImage"));
        QFile s(script);
        QVERIFY(s.open(QIODevice::WriteOnly));
        // The script writes "appimage", its working folder and its arguments to the record. "$*"
        // joins arguments with spaces, hence "--one two words" below, and arg() replaces %1 while
        // leaving printf's %s alone.
        s.write(QStringLiteral("#!/bin/sh\nprintf 'appimage %s\\n%s' \"$PWD\" \"$*\" > '%1'\n").arg(record).toUtf8());
        // The script needs the execute bit. `s` closes at the end of this block, before the
        // harness starts, since Linux refuses to execute a file that is open for writing.
        s.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("APPIMAGE"), script);
        appimage_dir = start_dir.path();
    }
    harness.setProcessEnvironment(env);
    harness.setWorkingDirectory(start_dir.path());
    harness.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), QStringLiteral("two words")});
    QVERIFY(harness.waitForFinished(30000));
    QCOMPARE(harness.exitStatus(), QProcess::NormalExit);
    QCOMPARE(harness.exitCode(), 0);
    // The harness may be gone before the program it started has written anything, so the record is
    // polled for.
    QTRY_VERIFY_WITH_TIMEOUT(!read_all(record).isEmpty(), 30000);
    const QStringList seen = QString::fromUtf8(read_all(record)).split(QLatin1Char('\n'));
    if (real_appimage) {
        // Temporary folders can lie behind a symbolic link, so the path is resolved before it is
        // compared with a process's working folder.
        QCOMPARE(seen[0], QStringLiteral("appimage ") + QDir(appimage_dir).canonicalPath());
        QCOMPARE(seen[1], QStringLiteral("--one two words"));
    } else {
        // The working folder of the program it replaced (not the program's folder), and a mark.
        QCOMPARE(seen[0], QDir(start_dir.path()).canonicalPath());
        QCOMPARE(seen[1], QStringLiteral("--one|two words"));
        // value(2) yields an empty string when the third line is missing, so the check fails
        // instead of reading past the list.
        QCOMPARE(seen.value(2), QStringLiteral("32"));
    }
}

int main(int argc, char** argv) {
    // Decided before QApplication is built, because the harness creates its own QCoreApplication
    // and a process may hold one application object. This branch is why the program has its own
    // main() and not QTEST_MAIN.
    if (qEnvironmentVariableIsSet("RC_RESTART_HARNESS")) return harness_main(argc, argv);
    QApplication app(argc, argv);
    TestPlatformLayer test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_platform_layer.moc"
