// The run after the flash against a board that runs real MicroPython: files and credentials stored,
// lines, overlay phases and pauses in order; repair keeps wlan.json; a closed pop-up cancels with
// the port closed; the failures that end the run, and the ones that only warn; a boot banner that
// comes in pieces (on a pty).
#include <QtTest>

#include <QSerialPort>

#include <atomic>
#include <mutex>
#include <thread>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "common/platform.h"
#include "sim/fake_board.h"
#include "provisioning/after_flash.h"

using namespace rc;
using rc::test::FakeBoard;

namespace {

// Temporary source folder with the five files a run uploads. The space and the umlaut in its name
// put such local paths to the test too. root must stay declared before path, whose initialiser
// uses it; the files vanish with this object, so it has to outlive the run that reads them.
struct Folder {
    QTemporaryDir root;
    QString path = root.filePath(QStringLiteral("controller files ä"));
    Folder() {
        QDir().mkpath(path);
        put("boot.py", "print('Reefcanvas boot')\n");
        // 304 bytes that are not valid UTF-8 and hold a NUL, both quotes and a backslash, so any
        // text conversion or missing escape on the way would show. The length 4 is given because
        // the NUL would otherwise end the literal at once.
        put("hardware_effects.mpy", QByteArray(300, '\xff') + QByteArray("\x00'\"\\", 4));
        // One byte past 1024: a transfer cut into blocks of 1024, 512 or 256 bytes ends with a
        // block of a single byte.
        put("preset_manager.mpy", QByteArray(1025, 'p'));
        put("controller_profiles.json", "{}");
        put("main.mpy", "main");
    }
    // QVERIFY returns from the function it stands in, so a file that cannot be opened marks the
    // test as failed while the constructor goes on to the next one.
    void put(const char* name, const QByteArray& bytes) {
        QFile f(QDir(path).filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Gives an empty array for a file that cannot be opened, so a missing file and an empty one
    // look the same here.
    QByteArray local(const char* name) const {
        QFile f(QDir(path).filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// One run's record: every log line, overlay phase and pause in the order they came.
struct Record {
    // Held by add() and by the pause hook, so callbacks may come from more than one thread. The
    // tests read the lists without it, after finish_installation has returned.
    std::mutex mutex;
    QStringList log, console, phases, status;
    QList<double> pauses;
    int wifi_asked = 0;
    // The list has to be one of this record's own, since the lock covers no others.
    void add(QStringList& list, const QString& s) {
        std::lock_guard lock(mutex);
        list << s;
    }
};

}  // namespace

class TestAfterFlash : public QObject {
    Q_OBJECT
    Record* rec_ = nullptr;

    // Builds a run whose callbacks write into the current record. They keep the pointer by value,
    // so the run must not be used after cleanup(). An absent wifi plays the pop-up closed without
    // input.
    AfterFlashRun make_run(const FakeBoard& board, const Folder& folder, std::optional<WifiCredentials> wifi) {
        AfterFlashRun run;
        run.port = board.device();
        run.base_dir = folder.path;
        const QDir d(folder.path);
        run.files = files_to_upload(d.filePath("boot.py"), d.filePath("hardware_effects.mpy"), d.filePath("preset_manager.mpy"),
                                    d.filePath("controller_profiles.json"), d.filePath("main.mpy"));
        Record* rec = rec_;
        run.report = {[rec](const QString& s) { rec->add(rec->log, s); }, [rec](const QString& s) { rec->add(rec->console, s); },
                      [rec](const QString& s) { rec->add(rec->status, s); }};
        run.phase = [rec](rc::InstallPhase p, const QString& s) { rec->add(rec->phases, rc::phase_name(p) + QLatin1Char('|') + s); };
        run.ask_wifi = [rec, wifi]() {
            ++rec->wifi_asked;
            return wifi;
        };
        // Both returns need the same type for the lambda to compile, hence the typed empty pointer
        // at the end. The error text starts with the port name, which is why failures() expects
        // "/" for a port that is gone.
        run.open_port = [](const QString& name, QString* error) {
            auto port = std::make_unique<QSerialPort>();
            port->setPortName(name);
            port->setBaudRate(115200);
            if (port->open(QIODevice::ReadWrite)) return port;
            *error = name + QStringLiteral(": ") + port->errorString();
            return std::unique_ptr<QSerialPort>();
        };
        // Types the reset at the board's prompt through a port of its own. If that port cannot be
        // opened nothing is sent, and the missing reset event shows it.
        run.reset = [](const QString& name) {
            QSerialPort port;
            port.setPortName(name);
            if (!port.open(QIODevice::ReadWrite)) return;
            port.write("\r\nimport machine\r\nmachine.reset()\r\n");
            // write() only fills the buffer; closing without this wait could drop the command
            // before it leaves.
            port.waitForBytesWritten(2000);
            port.close();
        };
        // Answers at once that the port is there, so no test waits for it or fails at this point.
        run.wait_for_port = [](const QString&, double) { return true; };
        run.banner_seconds = 20.0;
        return run;
    }

private slots:
    void init() {
        rec_ = new Record;
        // The hook looks up rec_ at every pause, so it must be removed before the record is
        // deleted.
        set_pause_hook([this](double s) {
            {
                std::lock_guard lock(rec_->mutex);
                rec_->pauses << s;
            }
            // The record has the length asked for, but the hook sleeps only 50 ms from one second
            // up and 10 ms below: 8.0 s passes in 50 ms. The lock is released before, so other
            // callbacks are not held up.
            QThread::msleep(s >= 1.0 ? 50 : 10);
        });
    }
    void cleanup() {
        // First the hook, then the record: a pause in between would write into freed memory.
        set_pause_hook({});
        delete rec_;
    }

    void completes_with_files_and_wifi();
    void repair_keeps_wifi();
    void closed_popup_cancels();
    void failures_data();
    void failures();
    void silent_board_completes();
    void banner_in_pieces_data();
    void banner_in_pieces();
};

void TestAfterFlash::completes_with_files_and_wifi() {
    FakeBoard board;
    QVERIFY2(board.start(), qPrintable(board.error()));
    Folder folder;
    // The name holds an accent, single quotes, a backslash and an emoji, each of which needs care
    // on the way into a program text and into JSON. The empty password stands for an open network.
    const AfterFlashResult result = finish_installation(make_run(board, folder, WifiCredentials{"Café 'x' \\ 😀", ""}));
    QCOMPARE(int(result.outcome), int(AfterFlashOutcome::Completed));
    QVERIFY(result.boot_detected);
    for (const char* name : {"boot.py", "hardware_effects.mpy", "preset_manager.mpy", "controller_profiles.json", "main.mpy"})
        QCOMPARE(board.file(QString::fromLatin1(name)), folder.local(name));
    QCOMPARE(board.file(QStringLiteral("wlan.json")), QByteArray("{\"ssid\": \"Caf\\u00e9 'x' \\\\ \\ud83d\\ude00\", \"password\": \"\"}"));
    // The board notes its reset in its own time, so this waits instead of looking once.
    QVERIFY(board.wait_for_event(QStringLiteral("reset")));
    QCOMPARE(rec_->wifi_asked, 1);

    QCOMPARE(rec_->phases.first(), QStringLiteral("upload|Preparing system files..."));
    QVERIFY(rec_->phases.contains(QStringLiteral("upload|Uploading main.mpy...")));
    QVERIFY(rec_->phases.indexOf(QStringLiteral("network|Configuring network...")) <
            rec_->phases.indexOf(QStringLiteral("boot|Waiting for controller startup...")));
    QCOMPARE(rec_->log.mid(rec_->log.size() - 4),
             QStringList({"📡 [DEBUG] Listening for boot output...", "✅ [BOOT] Controller startup detected",
                          "⚡ Reefcanvas Setup Complete", "🔄 Restarting Reefcanvas to synchronize hardware state..."}));
    // 8 s after the flash, entering raw mode, the Wi-Fi program: the five files wait for the board's
    // replies, not for fixed pauses.
    const QList<double> head{8.0, 3.0, 1.0, 2.0, 5.0, 1.0, 2.0, 2.0};
    // Only the head is compared. A fixed pause per file would add entries before those of the
    // Wi-Fi program and shift them.
    QCOMPARE(rec_->pauses.mid(0, head.size()), head);
    QVERIFY(rec_->console.contains(QStringLiteral("MAIN EXISTS: True")));
}

void TestAfterFlash::repair_keeps_wifi() {
    FakeBoard board;
    QVERIFY2(board.start(), qPrintable(board.error()));
    board.put_file(QStringLiteral("wlan.json"), "{\"ssid\": \"Kept\", \"password\": \"\"}");
    Folder folder;
    // Credentials are on offer, so finding "Kept" afterwards shows that they were neither asked
    // for nor written.
    AfterFlashRun run = make_run(board, folder, WifiCredentials{"New", "k"});
    run.repair_mode = true;
    const AfterFlashResult result = finish_installation(run);
    QCOMPARE(int(result.outcome), int(AfterFlashOutcome::Completed));
    QCOMPARE(rec_->wifi_asked, 0);
    QCOMPARE(board.file(QStringLiteral("wlan.json")), QByteArray("{\"ssid\": \"Kept\", \"password\": \"\"}"));
    QCOMPARE(board.file(QStringLiteral("main.mpy")), folder.local("main.mpy"));
    // Joined into one text, so a network phase is found whatever status follows the bar.
    QVERIFY(!rec_->phases.join(';').contains(QStringLiteral("network|")));
}

void TestAfterFlash::closed_popup_cancels() {
    FakeBoard board;
    QVERIFY2(board.start(), qPrintable(board.error()));
    Folder folder;
    const AfterFlashResult result = finish_installation(make_run(board, folder, std::nullopt));
    QCOMPARE(int(result.outcome), int(AfterFlashOutcome::Cancelled));
    QCOMPARE(rec_->log.last(), QStringLiteral("❌ [INSTALLER] Wi-Fi input cancelled."));
    QCOMPARE(board.file(QStringLiteral("wlan.json")), QByteArray());
    QVERIFY(!board.events().contains(QStringLiteral("reset")));
    QSerialPort again;  // the run let go of the port
    again.setPortName(board.device());
    // QSerialPort opens a port exclusively, so this would fail while the run still held it.
    QVERIFY(again.open(QIODevice::ReadWrite));
}

void TestAfterFlash::failures_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("error_start");
    QTest::newRow("port gone") << "port gone" << "/";
    QTest::newRow("board folder named as a file") << "folder" << "boot.py: the board reported an error: OSError:";
    QTest::newRow("banner port gone") << "banner port" << "/";
}

void TestAfterFlash::failures() {
    QFETCH(QString, how);
    QFETCH(QString, error_start);
    FakeBoard board;
    QVERIFY2(board.start(), qPrintable(board.error()));
    Folder folder;
    AfterFlashRun run = make_run(board, folder, WifiCredentials{"Net", "pw"});
    if (how == QLatin1String("port gone")) run.port = board.device() + QStringLiteral("-gone");
    // The upload goes through under the right name; only then does the name change, so the banner
    // listener is the one that fails. This works only as long as finish_installation reads this
    // very run and not a copy.
    if (how == QLatin1String("banner port")) run.reset = [&run](const QString&) { run.port += QStringLiteral("-gone"); };
    if (how == QLatin1String("folder")) {
        QSerialPort port;
        port.setPortName(board.device());
        QVERIFY(port.open(QIODevice::ReadWrite));
        // The board echoes the typed line, which holds 'made', 'dir' with quotes and comma. Only
        // the printed result reads "made dir", so the loop below cannot take the echo for the
        // answer.
        port.write("import os; os.mkdir('boot.py'); print('made', 'dir')\r\n");
        QByteArray echo;
        QDeadlineTimer deadline(20000);
        while (!echo.contains("made dir") && !deadline.hasExpired())
            if (port.waitForReadyRead(200)) echo += port.readAll();
        QVERIFY2(echo.contains("made dir"), echo.constData());
        // Must be closed before the run, which opens the same port.
        port.close();
    }
    const AfterFlashResult result = finish_installation(run);
    QCOMPARE(int(result.outcome), int(AfterFlashOutcome::Failed));
    QVERIFY2(result.error.startsWith(error_start), qPrintable(result.error));
    QCOMPARE(rec_->status.last(), QStringLiteral("Installation failed"));
    QCOMPARE(rec_->log.last(), QStringLiteral("❌ [SYSTEM] Serial file upload failed: ") + result.error);
    QVERIFY(!rec_->log.contains(QStringLiteral("⚡ Reefcanvas Setup Complete")));
    // Looks for the password with the quote that closes it in wlan.json, so a log line repeating
    // the credentials in that form fails the test.
    QVERIFY(!rec_->log.join('\n').contains(QStringLiteral("pw\"")));
}

void TestAfterFlash::silent_board_completes() {
    FakeBoard board(FakeBoard::Mode::Silent);
    QVERIFY2(board.start(), qPrintable(board.error()));
    Folder folder;
    // One file: each waits its whole bound (about 8.5 s) for a reply that never comes.
    for (const char* name : {"hardware_effects.mpy", "preset_manager.mpy", "controller_profiles.json", "main.mpy"})
        QVERIFY(QFile::remove(QDir(folder.path).filePath(QString::fromLatin1(name))));
    AfterFlashRun run = make_run(board, folder, WifiCredentials{"Net", ""});
    // Nothing ever arrives, so this time is waited in full; 2 s keeps the test short.
    run.banner_seconds = 2.0;
    const AfterFlashResult result = finish_installation(run);
    QCOMPARE(int(result.outcome), int(AfterFlashOutcome::Completed));
    QVERIFY(!result.boot_detected);
    QVERIFY(rec_->log.contains(QStringLiteral("⚠️ [BOOT] No startup message received, continuing...")));
    // Both missing replies only warn; the run still completes.
    QCOMPARE(rec_->log.count(QStringLiteral("⚠️ Keine RAW-REPL Antwort erhalten")), 2);
}

// The rebooting board's output on a pty, written in pieces some milliseconds apart.
void TestAfterFlash::banner_in_pieces_data() {
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<bool>("detected");
    // Neither piece holds the whole word, so the listener has to search the joined text, not each
    // read by itself.
    QTest::newRow("MicroPython split in two") << QByteArrayList{"rst:0xc (SW_CPU_RESET)\r\nMicro", "Python v1.24.1 on 2024-11-29\r\n"} << true;
    QTest::newRow("Reefcanvas split in three") << QByteArrayList{"Reef", "can", "vas boot\r\n"} << true;
    QTest::newRow("in one piece") << QByteArrayList{"MicroPython v1.24.1\r\n>>> "} << true;
    QTest::newRow("lower case only") << QByteArrayList{"micro", "python v1.24.1\r\n"} << false;
    QTest::newRow("nothing") << QByteArrayList{} << false;
}

void TestAfterFlash::banner_in_pieces() {
    QFETCH(QByteArrayList, pieces);
    QFETCH(bool, detected);
    int master = -1, slave = -1;
    QVERIFY(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    // Raw mode keeps the terminal layer from echoing or converting line ends between the two
    // sides.
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    const QString device = QString::fromLocal8Bit(::ptsname(master));
    std::atomic<bool> opened{false};
    // Its own deadline ends the wait even if the port is never opened, so the join below cannot
    // hang.
    std::thread board([&] {
        // The board writes once the port is open, as a rebooting board writes into the open port.
        const QDeadlineTimer deadline(10000);
        while (!opened && !deadline.hasExpired()) QThread::msleep(5);
        for (const QByteArray& piece : pieces) {
            (void)!::write(master, piece.constData(), piece.size());
            // The gap lets each piece arrive as a read of its own; three pieces take about 90 ms,
            // far below the 3 s limit.
            QThread::msleep(30);
        }
    });
    const bool seen = wait_for_boot_banner(device, 3.0, [&opened] { opened = true; });
    // The thread uses master, pieces and opened by reference, so it must end before they are
    // closed or go out of scope.
    board.join();
    ::close(slave);
    ::close(master);
    // Without this, the rows that expect no banner would also pass if the port had never been
    // opened.
    QVERIFY(opened);
    QCOMPARE(seen, detected);
}

QTEST_GUILESS_MAIN(TestAfterFlash)
#include "test_after_flash.moc"
