// The controller files and the Wi-Fi credentials written over the raw REPL: the program texts, the
// bound of the wait for the board's reply, the file list, and whole uploads against a board that runs real MicroPython
// (bytes stored, pauses in order, boards that refuse or stay silent, the key kept out of every line).
#include <QtTest>

#include <QSerialPort>

#include <mutex>

#include "common/platform.h"
#include "sim/fake_board.h"
#include "link/raw_repl.h"
#include "provisioning/raw_repl_upload.h"

using namespace rc;
using rc::test::FakeBoard;

namespace {

// Builds the 256 bytes 0x00 to 0xff in ascending order. Written twice into one controller file,
// they give a 512-byte payload in which each byte value has to survive the escaping into a program
// text and the way back to the board's flash.
QByteArray every_byte_value() {
    QByteArray b;
    for (int i = 0; i < 256; ++i) b += static_cast<char>(i);
    return b;
}

// Controller files in a folder whose name holds a blank and a non-ASCII letter.
struct ControllerFolder {
    // Must stay declared before path: members are initialised in declaration order and path is
    // built from root. The directory is deleted together with this object, so the folder has to
    // outlive the uploads and the comparisons with local().
    QTemporaryDir root;
    QString path = root.filePath(QStringLiteral("controller files ä"));
    ControllerFolder() {
        QDir().mkpath(path);
        put("boot.py", "print('Reefcanvas boot')\n");
        put("hardware_effects.mpy", every_byte_value() + every_byte_value());
        put("preset_manager.mpy", QByteArray(1025, 'p'));
        put("controller_profiles.json", "{\"profiles\": [\"\\u00e4\"]}");
        put("main.mpy", "M\x00\x06\x1f'\"\\end");
    }
    void put(const char* name, const QByteArray& bytes) {
        QFile f(QDir(path).filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // boot.py has to stay first. Several tests upload just files().front() and then expect that
    // name in the messages and on the board.
    std::vector<ControllerFile> files() const {
        const QDir d(path);
        return files_to_upload(d.filePath("boot.py"), d.filePath("hardware_effects.mpy"), d.filePath("preset_manager.mpy"),
                               d.filePath("controller_profiles.json"), d.filePath("main.mpy"));
    }
    // Reads the local copy back from disk, so that the board's bytes are compared with what was
    // really stored here. A file that cannot be opened gives an empty array.
    QByteArray local(const QString& name) const {
        QFile f(QDir(path).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Collects what an upload reports and which pauses it asks for. One mutex guards the three text
// lists and the pauses, since add() and the pause hook both append to them; the tests read the
// lists without the lock once the upload calls have returned.
struct Lines {
    std::mutex mutex;
    QStringList log, console, status;
    QList<double> pauses;
    // The three callbacks hold a pointer to this object, so it must outlive every report made from
    // it.
    UploadReport report() {
        return {[this](const QString& s) { add(log, s); }, [this](const QString& s) { add(console, s); },
                [this](const QString& s) { add(status, s); }};
    }
    void add(QStringList& list, const QString& s) {
        std::lock_guard lock(mutex);
        list << s;
    }
};

// Leaves the check to the caller: a port that cannot be opened gives false, and each test wraps
// the call in QVERIFY so that it stops before it talks to the board.
bool open_board_port(QSerialPort& port, const QString& device) {
    port.setPortName(device);
    port.setBaudRate(115200);
    port.setFlowControl(QSerialPort::NoFlowControl);
    return port.open(QIODevice::ReadWrite);
}

}  // namespace

// Qt Test pairs each function with the _data function of the same name and runs it once per row.
// init() and cleanup() surround each of these runs, so lines_ starts empty every time and no row
// sees another row's log or pauses.
class TestRawReplUpload : public QObject {
    Q_OBJECT
    Lines* lines_ = nullptr;

private slots:
    void init() {
        lines_ = new Lines;
        // Stands in for the real pauses: the requested seconds are recorded for later comparison,
        // while the actual sleep is cut to milliseconds.
        set_pause_hook([this](double s) {
            {
                // The lock ends with the inner block, before the sleep, so a report arriving
                // during the pause is not held up.
                std::lock_guard lock(lines_->mutex);
                lines_->pauses << s;
            }
            // A requested 3.0 s becomes 60 ms and 0.5 s becomes 20 ms. The board still gets some
            // time to react, and longer pauses stay longer than short ones.
            QThread::msleep(s >= 1.0 ? 60 : 20);
        });
    }
    void cleanup() {
        // The hook goes first because it dereferences lines_; a pause after the delete would
        // otherwise write into freed memory.
        set_pause_hook({});
        delete lines_;
    }

    void file_program_data();
    void file_program();
    void bytes_literal_forms_data();
    void bytes_literal_forms();
    void wait_before_run_data();
    void wait_before_run();
    void upload_and_credentials();
    void repair_keeps_wifi();
    void refusing_boards_data();
    void refusing_boards();
    void silent_board_only_warns();
    void slow_board_is_waited_for();
};

void TestRawReplUpload::file_program_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("program");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("with open('boot.py', 'wb') as f:\n f.write(b'abc')\n");
    QTest::newRow("empty") << QByteArray() << QByteArray("with open('boot.py', 'wb') as f:\n");
    QTest::newRow("1024") << QByteArray(1024, 'x')
                          << QByteArray("with open('boot.py', 'wb') as f:\n f.write(b'" + QByteArray(1024, 'x') + "')\n");
    // One byte over the chunk size: the content is split into 1024 + 1 bytes, and the last byte
    // gets a write line of its own. The row before shows that exactly 1024 bytes still fit in one
    // line.
    QTest::newRow("1025") << QByteArray(1025, 'x')
                          << QByteArray("with open('boot.py', 'wb') as f:\n f.write(b'" + QByteArray(1024, 'x') +
                                        "')\n f.write(b'x')\n");
    // The length 3 is given because the content begins with a zero byte, at which a plain C string
    // would end. With a single quote and no double quote inside, the literal is wrapped in double
    // quotes and the single quote needs no backslash.
    QTest::newRow("quote without double quote") << QByteArray("\x00'A", 3)
                                                << QByteArray("with open('boot.py', 'wb') as f:\n f.write(b\"\\x00'A\")\n");
    QTest::newRow("backslash") << QByteArray("\\") << QByteArray("with open('boot.py', 'wb') as f:\n f.write(b'\\\\')\n");
}

void TestRawReplUpload::file_program() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, program);
    QCOMPARE(cmd_write(QStringLiteral("boot.py"), content), program);
    if (content == "abc") QCOMPARE(cmd_write(QStringLiteral("boot.py"), content).size(), 50);
}

// The expected texts follow Python's own way of printing bytes: named escapes for tab, newline and
// carriage return, two lower-case hex digits for other unprintable values, and single quotes
// unless the content holds a single quote and no double quote.
void TestRawReplUpload::bytes_literal_forms_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("literal");
    QTest::newRow("empty") << QByteArray() << QByteArray("b''");
    QTest::newRow("controls") << QByteArray("\t\n\r\x01\x1f", 5) << QByteArray("b'\\t\\n\\r\\x01\\x1f'");
    QTest::newRow("high bytes") << QByteArray("\x7f\x80\xff") << QByteArray("b'\\x7f\\x80\\xff'");
    // With both kinds of quote present the literal goes back to single quotes, so the single quote
    // is escaped and the double quote stays plain.
    QTest::newRow("both quotes") << QByteArray("'\"") << QByteArray("b'\\'\"'");
    QTest::newRow("double quote only") << QByteArray("\"") << QByteArray("b'\"'");
    QTest::newRow("raw repl reply") << QByteArray("OK\x04\x04>") << QByteArray("b'OK\\x04\\x04>'");
}

void TestRawReplUpload::bytes_literal_forms() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, literal);
    QCOMPARE(bytes_literal(bytes), literal);
}

// The fixed pause a program text was once given, and the bound of the wait for the board's reply
// that replaces it: that pause, the 2 s after Ctrl-D, and 5 s.
void TestRawReplUpload::wait_before_run_data() {
    QTest::addColumn<qsizetype>("bytes");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("reply_ms");
    QTest::newRow("50") << qsizetype(50) << 1.5 << 8500;
    // 4500 bytes would come to 1.0 s at 4500 bytes per second, so the floor of 1.5 s still
    // applies: 1.5 + 2 + 5 = 8.5 s. At 9000 bytes the size takes over with 2.0 s, giving 9000 ms.
    QTest::newRow("4500") << qsizetype(4500) << 1.5 << 8500;
    QTest::newRow("9000") << qsizetype(9000) << 2.0 << 9000;
    // 95000 / 4500 is about 21.111 s; with the 7 s added that is 28111.1 ms, which is rounded up
    // to 28112.
    QTest::newRow("95,000") << qsizetype(95000) << 95000 / 4500.0 << 28112;
}

void TestRawReplUpload::wait_before_run() {
    QFETCH(qsizetype, bytes);
    QFETCH(double, seconds);
    QFETCH(int, reply_ms);
    QCOMPARE(upload_wait_time(bytes), seconds);
    QCOMPARE(upload_reply_timeout_ms(bytes), reply_ms);
}

void TestRawReplUpload::upload_and_credentials() {
    FakeBoard board;
    QVERIFY2(board.start(), qPrintable(board.error()));
    ControllerFolder folder;
    QFile::remove(QDir(folder.path).filePath(QStringLiteral("main.mpy")));  // skipped without a word
    // The key holds a quote, a backslash and a non-ASCII letter, so it passes through both JSON
    // and Python escaping. Its first four characters are changed by neither, which is why the
    // search for them further down would find the key in escaped form as well.
    const QString key = QStringLiteral("s3cr'et\\ä");
    QSerialPort port;
    QVERIFY(open_board_port(port, board.device()));
    const UploadReport report = lines_->report();
    // Raw mode has to be entered before the first program is sent; the files and then the
    // credentials go out in the same session.
    enter_raw_repl(port, report);
    for (const ControllerFile& f : folder.files()) upload_controller_file(port, f, report);
    write_wifi_credentials(port, QStringLiteral("Café 'x' \\ 😀"), key, report);
    port.close();

    for (const char* name : {"boot.py", "hardware_effects.mpy", "preset_manager.mpy", "controller_profiles.json"})
        QCOMPARE(board.file(QString::fromLatin1(name)), folder.local(QString::fromLatin1(name)));
    QCOMPARE(board.file(QStringLiteral("main.mpy")), QByteArray());
    QCOMPARE(board.file(QStringLiteral("wlan.json")),
             QByteArray("{\"ssid\": \"Caf\\u00e9 'x' \\\\ \\ud83d\\ude00\", \"password\": \"s3cr'et\\\\\\u00e4\"}"));

    const QString all = lines_->log.join('\n') + lines_->console.join('\n');
    QVERIFY(!all.contains(QStringLiteral("s3cr")));
    QVERIFY(!all.contains(QStringLiteral("main.mpy")));
    QVERIFY(!all.contains(QStringLiteral("⚠️")));
    // The number in the log line is the size of the generated program, so it is larger than the
    // file itself.
    QVERIFY(lines_->log.contains(QStringLiteral("📥 [UPLOAD] Writing system file: boot.py (%1 Bytes)...")
                                     .arg(cmd_write(QStringLiteral("boot.py"), folder.local(QStringLiteral("boot.py"))).size())));
    QVERIFY(lines_->log.contains(QStringLiteral("✅ wlan.json written")));
    QCOMPARE(lines_->status, QStringList({"Uploading boot.py...", "Uploading hardware_effects.mpy...",
                                          "Uploading preset_manager.mpy...", "Uploading controller_profiles.json..."}));
    // Enter raw mode, the Wi-Fi program: the four files wait for the board's replies, not for pauses.
    QCOMPARE(lines_->pauses, QList<double>({3.0, 1.0, 2.0, 5.0, 1.0, 2.0, 2.0}));
}

void TestRawReplUpload::repair_keeps_wifi() {
    FakeBoard board;
    QVERIFY2(board.start(), qPrintable(board.error()));
    // Stored before the session starts, so the final comparison shows that a repair leaves these
    // exact bytes alone.
    board.put_file(QStringLiteral("wlan.json"), "{\"ssid\": \"Old\", \"password\": \"\"}");
    ControllerFolder folder;
    QSerialPort port;
    QVERIFY(open_board_port(port, board.device()));
    const UploadReport report = lines_->report();
    enter_raw_repl(port, report);
    upload_controller_file(port, folder.files().front(), report);
    leave_raw_repl_keeping_wifi(port, report);
    port.close();
    QCOMPARE(board.file(QStringLiteral("boot.py")), folder.local(QStringLiteral("boot.py")));
    QCOMPARE(board.file(QStringLiteral("wlan.json")), QByteArray("{\"ssid\": \"Old\", \"password\": \"\"}"));
    QVERIFY(lines_->log.contains(
        QStringLiteral("🔧 [REPAIR MODE] WLAN provisioning skipped. Existing WLAN configuration will be preserved.")));
}

void TestRawReplUpload::refusing_boards_data() {
    QTest::addColumn<bool>("read_only");
    QTest::addColumn<QString>("reason");
    // Both rows make the opening of boot.py for writing fail on the board. The expected text stops
    // after the exception's name, so whatever detail follows the colon may differ between the two
    // causes.
    QTest::newRow("board folder named as the file") << false << "boot.py: the board reported an error: OSError:";
    QTest::newRow("read-only flash") << true << "boot.py: the board reported an error: OSError:";
}

void TestRawReplUpload::refusing_boards() {
    QFETCH(bool, read_only);
    QFETCH(QString, reason);
    FakeBoard board(read_only ? FakeBoard::Mode::ReadOnly : FakeBoard::Mode::Ok);
    QVERIFY2(board.start(), qPrintable(board.error()));
    ControllerFolder folder;
    QSerialPort port;
    QVERIFY(open_board_port(port, board.device()));
    const UploadReport report = lines_->report();
    enter_raw_repl(port, report);
    // Creates a folder that occupies the file's name, on a board that accepts writes. It runs
    // after raw mode is entered, because it is itself a program sent over the raw REPL.
    if (!read_only) QVERIFY(run_raw_program(port, "import os\nos.mkdir('boot.py')\n", 10000).ok());
    QString error;
    // If nothing is thrown, error stays empty and the prefix check below fails, so an upload that
    // wrongly succeeds is caught too.
    try {
        upload_controller_file(port, folder.files().front(), report);
    } catch (const UploadError& e) {
        error = QString::fromUtf8(e.what());
    }
    QVERIFY2(error.startsWith(reason), qPrintable(error));
    // The raw REPL answers OK when it accepts a program, before running it. A reply that carries
    // an error therefore starts with OK as well, and OK alone does not mean that the file was
    // stored.
    QVERIFY(lines_->log.last().startsWith(QStringLiteral("🔎 ESP Response: b'OK")));
}

void TestRawReplUpload::silent_board_only_warns() {
    FakeBoard board(FakeBoard::Mode::Silent);
    QVERIFY2(board.start(), qPrintable(board.error()));
    ControllerFolder folder;
    QSerialPort port;
    QVERIFY(open_board_port(port, board.device()));
    const UploadReport report = lines_->report();
    enter_raw_repl(port, report);
    upload_controller_file(port, folder.files().front(), report);
    write_wifi_credentials(port, QStringLiteral("Net"), QStringLiteral("k"), report);
    QVERIFY(lines_->log.contains(QStringLiteral("🔎 [RAW-REPL] Response: b''")));
    // Silence is no exception here: all three calls return, and the warning appears exactly twice
    // among them. The success line for wlan.json must be missing, since no reply confirmed it.
    QCOMPARE(lines_->log.count(QStringLiteral("⚠️ Keine RAW-REPL Antwort erhalten")), 2);
    QVERIFY(!lines_->log.contains(QStringLiteral("✅ wlan.json written")));
}

// A board that takes about 2 s to store a file is waited for: each file's reply is its own, and
// the next file goes out only after it.
void TestRawReplUpload::slow_board_is_waited_for() {
    FakeBoard board(FakeBoard::Mode::Slow);
    QVERIFY2(board.start(), qPrintable(board.error()));
    ControllerFolder folder;
    QSerialPort port;
    QVERIFY(open_board_port(port, board.device()));
    const UploadReport report = lines_->report();
    enter_raw_repl(port, report);
    const std::vector<ControllerFile> files = folder.files();
    for (std::size_t i = 0; i < 2; ++i) upload_controller_file(port, files[i], report);
    port.close();
    QVERIFY2(!lines_->log.contains(QStringLiteral("⚠️ Keine RAW-REPL Antwort erhalten")), qPrintable(lines_->log.join('\n')));
    // Two uploads must give two separate replies. If the wait ended too early, a reply would be
    // missing or would turn up under the next file.
    QCOMPARE(lines_->log.filter(QStringLiteral("🔎 ESP Response: b'OK")).size(), 2);
    // Polls instead of reading once, so the comparison does not depend on the moment at which the
    // board's file becomes readable.
    for (std::size_t i = 0; i < 2; ++i) QTRY_COMPARE(board.file(files[i].board_name), folder.local(files[i].board_name));
}

// Runs with a core application and no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestRawReplUpload)
#include "test_raw_repl_upload.moc"
