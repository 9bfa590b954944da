// Writing wlan.json over USB against a board that runs real MicroPython: the bytes the board
// stores, the byte and pause order of the exchange, boards that refuse or stay silent; the choice
// of the serial port and the reading of raw-REPL replies.
#include <QtTest>

#include <mutex>

#include "common/platform.h"
#include "sim/fake_board.h"
#include "link/raw_repl.h"
#include "link/wifi_provisioning.h"

using namespace rc;
using rc::test::FakeBoard;

namespace {

// Records the run's steps and pauses in one list; pauses are cut short (the board answers fast).
struct Recorder {
    // Guards the three lists while the callbacks of a run append to them. The tests read the lists
    // without the lock, which relies on write_wlan_over_usb having returned before they look.
    std::mutex mutex;
    QStringList steps, logs, console;
    // Fills in the run and ties its three callbacks to this object. The lambdas hold the bare this
    // pointer, so the Recorder has to outlive the run it hands out.
    WifiUsbRun run(const QString& port, const QString& ssid, const QString& key) {
        WifiUsbRun r;
        r.port = port;
        r.ssid = ssid;
        r.key = key;
        // The level goes in front of the message in one string, so a test can compare both at
        // once, as in "info ✍️ [USB] ...".
        r.log = [this](const QString& m, const QString& level) { add(logs, level + QLatin1Char(' ') + m); };
        r.console = [this](const QString& line) { add(console, line); };
        r.trace = [this](const QString& step) { add(steps, step); };
        return r;
    }
    void add(QStringList& list, const QString& s) {
        std::lock_guard lock(mutex);
        list << s;
    }
};

// An empty vid stands for a port that reports no vendor number, such as /dev/ttyS0 in the rows
// below.
SerialPortEntry port(const QString& device, std::optional<int> vid, const QString& description = {}) {
    SerialPortEntry p;
    p.device = device;
    p.vid = vid;
    p.description = description;
    return p;
}

}  // namespace

class TestWifiUsb : public QObject {
    Q_OBJECT
    Recorder* recorder_ = nullptr;

private slots:
    // Qt Test calls this before each data row as well, so no row sees the steps or console lines
    // of the one before. The hook shortens the real waiting, 3 s to 60 ms and 0.6 s to 20 ms,
    // while the trace still names the length asked for. That is why exchange_order can expect
    // "pause 3".
    void init() {
        recorder_ = new Recorder;
        set_pause_hook([](double s) { QThread::msleep(s >= 1.0 ? 60 : 20); });
    }
    // Runs after a failed row too. The hook is set through a free function and would stay in force
    // if it were not cleared here.
    void cleanup() {
        set_pause_hook({});
        delete recorder_;
    }

    void board_stores_exact_bytes_data();
    void board_stores_exact_bytes();
    void exchange_order();
    void refusing_boards_data();
    void refusing_boards();
    void missing_port();
    void port_choice_data();
    void port_choice();
    void raw_reply_data();
    void raw_reply();
    void trial_tool_refuses_a_skipped_port_data();
    void trial_tool_refuses_a_skipped_port();
};

// The stored text is plain ASCII JSON with a blank after each comma and colon. The rows pick
// characters that mean something in one of the layers the text passes through: JSON, the Python
// string literal in the program, or the raw REPL itself.
void TestWifiUsb::board_stores_exact_bytes_data() {
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("plain") << "HomeNet" << "secret-key" << QByteArray(R"({"ssid": "HomeNet", "password": "secret-key"})");
    QTest::newRow("single quote") << "O'Brien" << "it's" << QByteArray(R"({"ssid": "O'Brien", "password": "it's"})");
    // The C++ literals hide one layer: the name holds one backslash and the key two. JSON doubles
    // them, so the file holds two and four.
    QTest::newRow("backslash") << "back\\slash" << "\\\\" << QByteArray(R"({"ssid": "back\\slash", "password": "\\\\"})");
    QTest::newRow("triple quotes") << "'''" << "'''x'''" << QByteArray(R"({"ssid": "'''", "password": "'''x'''"})");
    QTest::newRow("newline") << "two\nlines" << "a\nb" << QByteArray(R"({"ssid": "two\nlines", "password": "a\nb"})");
    QTest::newRow("ctrl-c and ctrl-d") << "net\x03" << QString::fromLatin1("k\x04\x03k")
                                       << QByteArray(R"({"ssid": "net\u0003", "password": "k\u0004\u0003k"})");
    QTest::newRow("umlaut") << QString::fromUtf8("Wäller") << QString::fromUtf8("schlüssel")
                            << QByteArray(R"({"ssid": "W\u00e4ller", "password": "schl\u00fcssel"})");
    QTest::newRow("emoji") << QString::fromUtf8("Reef😀") << QString::fromUtf8("😀")
                           << QByteArray(R"({"ssid": "Reef\ud83d\ude00", "password": "\ud83d\ude00"})");
    QTest::newRow("double quote") << "say \"hi\"" << "\"" << QByteArray(R"({"ssid": "say \"hi\"", "password": "\""})");
    // A network without a key still gets the password member, as an empty text.
    QTest::newRow("empty key") << "Open" << "" << QByteArray(R"({"ssid": "Open", "password": ""})");
}

// Runs the whole path for one row: start the board, write through its device, wait until it has
// reset, then compare the file it holds with the expected bytes.
void TestWifiUsb::board_stores_exact_bytes() {
    QFETCH(QString, ssid);
    QFETCH(QString, key);
    QFETCH(QByteArray, stored);
    FakeBoard board;
    QVERIFY2(board.start(), qPrintable(board.error()));
    const WifiUsbResult result = write_wlan_over_usb(recorder_->run(board.device(), ssid, key));
    QVERIFY2(result.outcome == WifiUsbOutcome::Written, qPrintable(result.error));
    // With the pauses cut short the board may still be busy when the writer returns, so the test
    // waits for the reset before it looks at the file.
    QVERIFY(board.wait_for_event(QStringLiteral("reset")));
    QCOMPARE(board.file(QStringLiteral("wlan.json")), stored);
    // The key must not turn up in console or log lines. The empty key is left out because
    // contains() is true for an empty text and would fail on the first line.
    if (!key.isEmpty())
        for (const QString& line : recorder_->console + recorder_->logs)
            QVERIFY2(!line.contains(key), qPrintable(line));
}

void TestWifiUsb::exchange_order() {
    FakeBoard board;
    QVERIFY2(board.start(), qPrintable(board.error()));
    const WifiUsbResult result = write_wlan_over_usb(recorder_->run(board.device(), QStringLiteral("Reef"), QStringLiteral("pw")));
    QVERIFY2(result.outcome == WifiUsbOutcome::Written, qPrintable(result.error));
    // The trace shows written bytes as hex. The expected program comes from the same two functions
    // the writer uses, so this list checks its place in the exchange; its wording is checked
    // further down.
    const QString program = QString::fromLatin1(wlan_write_program(wlan_json_text(QStringLiteral("Reef"), QStringLiteral("pw"))).toHex());
    // 03 twice interrupts whatever runs, 01 enters the raw REPL and 04 runs the program sent
    // before it. The reply is read before the second 04, which has no program in front of it and
    // therefore causes a soft reset. Then the reset program follows with its own 04, and the port
    // is closed after the 3 s pause.
    const QStringList expected{
        QStringLiteral("open"), QStringLiteral("clear"), QStringLiteral("write 0303"), QStringLiteral("pause 0.6"),
        QStringLiteral("clear"), QStringLiteral("write 01"), QStringLiteral("pause 0.6"),
        QStringLiteral("write ") + program, QStringLiteral("pause 0.5"), QStringLiteral("write 04"),
        QStringLiteral("pause 1"), QStringLiteral("read"), QStringLiteral("write 04"), QStringLiteral("pause 0.6"),
        QStringLiteral("write ") + QString::fromLatin1(QByteArray("import machine; machine.reset()\n").toHex()),
        QStringLiteral("pause 0.5"),
        QStringLiteral("write 04"), QStringLiteral("pause 3"), QStringLiteral("close"), QStringLiteral("pause 1")};
    QCOMPARE(recorder_->steps, expected);
    QCOMPARE(recorder_->logs, QStringList{QStringLiteral("info ✍️ [USB] Brenne wlan.json in den Chip-Kernel...")});
    // The first console line shows the board's raw answer, so just its beginning is fixed; the
    // other three are compared in full.
    QCOMPARE(recorder_->console.size(), 4);
    QVERIFY(recorder_->console[0].startsWith(QStringLiteral("RAW Antwort: b'")));
    QCOMPARE(recorder_->console.mid(1),
             (QStringList{QStringLiteral("🔄 [USB] WLAN gespeichert - sende machine.reset()"),
                          QStringLiteral("🔄 [USB] WLAN gespeichert - starte ESP neu..."),
                          QStringLiteral("🔌 [USB] Port erfolgreich geschlossen. Board-CPU startet jetzt im WLAN...")}));
    // The program went out as written: two lines, the second indented by four blanks.
    QCOMPARE(wlan_write_program(R"({"ssid": "a'b\\c"})"),
             QByteArray("with open('wlan.json','w') as f:\n    f.write('{\"ssid\": \"a\\'b\\\\\\\\c\"}')\n"));
    QVERIFY(board.wait_for_event(QStringLiteral("reset")));
    // Matches the lone 04 of the exchange: a second soft reset would mean that another program had
    // gone missing or an extra 04 was sent.
    QCOMPARE(board.events().count(QStringLiteral("soft-reset")), 1);
}

void TestWifiUsb::refusing_boards_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("problem");
    // The expected text stops at the exception's name, as the test compares the beginning and
    // leaves the rest of the board's message open.
    QTest::newRow("traceback") << int(FakeBoard::Mode::ReadOnly) << "the board reported an error: OSError";
    // A silent board may have stored the file; without its answer the program cannot know.
    QTest::newRow("silent") << int(FakeBoard::Mode::Silent) << "no answer from the board";
}

// Both boards end in the same outcome and differ in the error text. What matters beyond that is
// what does not happen: no reset program goes out, yet the port is closed.
void TestWifiUsb::refusing_boards() {
    QFETCH(int, mode);
    QFETCH(QString, problem);
    FakeBoard board(static_cast<FakeBoard::Mode>(mode));
    QVERIFY2(board.start(), qPrintable(board.error()));
    const WifiUsbResult result = write_wlan_over_usb(recorder_->run(board.device(), QStringLiteral("Reef"), QStringLiteral("topsecret")));
    QVERIFY(result.outcome == WifiUsbOutcome::BoardRefused);
    QVERIFY2(result.error.startsWith(problem), qPrintable(result.error));
    QVERIFY(!recorder_->steps.contains(QStringLiteral("write ") + QString::fromLatin1(QByteArray(kBoardResetProgram).toHex())));
    // endsWith looks at the last list element, so closing is the final step here, without the
    // one-second pause that follows it in a successful run.
    QVERIFY(recorder_->steps.endsWith(QStringLiteral("close")));
    // Gives a reset that was sent by mistake time to reach the board's event list; checked at
    // once, its absence would prove little.
    QThread::msleep(300);
    QVERIFY(!board.events().contains(QStringLiteral("reset")));
    if (mode == int(FakeBoard::Mode::ReadOnly)) QCOMPARE(board.file(QStringLiteral("wlan.json")), QByteArray());
    for (const QString& line : recorder_->console) QVERIFY2(!line.contains(QStringLiteral("topsecret")), qPrintable(line));
}

// Opening fails before the exchange begins, so even the first info line is missing. The error
// starts with the port's name; the text after it depends on the system and is left open.
void TestWifiUsb::missing_port() {
    const WifiUsbResult result =
        write_wlan_over_usb(recorder_->run(QStringLiteral("/nonexistent/ttyACM7"), QStringLiteral("Reef"), QStringLiteral("pw")));
    QVERIFY(result.outcome == WifiUsbOutcome::PortFailed);
    QVERIFY(result.error.startsWith(QStringLiteral("/nonexistent/ttyACM7: ")));
    QVERIFY(recorder_->logs.isEmpty());
}

void TestWifiUsb::port_choice_data() {
    QTest::addColumn<QString>("installer_port");
    QTest::addColumn<std::vector<SerialPortEntry>>("ports");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("chosen");
    const std::vector<SerialPortEntry> both{port("/dev/ttyUSB0", 0x10C4), port("/dev/ttyACM0", 0x303A),
                                            port("/dev/ttyS0", std::nullopt)};
    // The text before " - " is taken as the path. It wins although /dev/ttyUSB3 is not among the
    // listed ports.
    QTest::newRow("installer port cut") << "/dev/ttyUSB3 - CP2102N USB to UART" << both << "Linux" << "/dev/ttyUSB3";
    // The ttyACM port is taken although the ttyUSB port comes first in the list, so on Linux the
    // kind of device counts before the position.
    QTest::newRow("ACM beats USB") << "" << both << "Linux" << "/dev/ttyACM0";
    // COM5 is not kept, the ports are searched again. As the last match wins on Windows (next
    // row), the result COM7 also shows that COM9's vendor number does not count as a match.
    QTest::newRow("COM re-detected") << "COM5 - USB-SERIAL CH340" << std::vector{port("COM7", 0x1A86), port("COM9", 0x2341)}
                                     << "Windows" << "COM7";
    QTest::newRow("last match elsewhere") << "" << std::vector{port("COM3", 0x303A), port("COM8", 0x10C4)} << "Windows" << "COM8";
    // The same vendor number fails in the next row, so here it is the description that makes the
    // port acceptable.
    QTest::newRow("description names espressif") << "" << std::vector{port("/dev/ttyUSB1", 0x0403, "Espressif USB JTAG")}
                                                 << "Linux" << "/dev/ttyUSB1";
    QTest::newRow("other vendor skipped") << "" << std::vector{port("/dev/ttyUSB0", 0x0403, "FT232R")} << "Linux"
                                          << "/dev/ttyACM0";
    // The vendor number would do, but the path is neither ttyACM nor ttyUSB, so the Linux default
    // comes back.
    QTest::newRow("neither kind on Linux") << "" << std::vector{port("/dev/rfcomm0", 0x303A)} << "Linux" << "/dev/ttyACM0";
    // Systems other than Linux share the default COM4, Darwin included.
    QTest::newRow("nothing elsewhere") << "" << std::vector<SerialPortEntry>{} << "Darwin" << "COM4";
}

// The system's name is passed in as a text, so the Windows and Darwin rows run on whichever host
// builds the tests.
void TestWifiUsb::port_choice() {
    QFETCH(QString, installer_port);
    QFETCH(std::vector<SerialPortEntry>, ports);
    QFETCH(QString, system);
    QFETCH(QString, chosen);
    QCOMPARE(choose_wifi_port(installer_port, ports, system), chosen);
}

// The trial command takes a port path only when the program's own choice would take it too.
void TestWifiUsb::trial_tool_refuses_a_skipped_port_data() {
    QTest::addColumn<QString>("port");
    QTest::newRow("plain pty link") << "/tmp/reefcanvas-board/pty";
    QTest::newRow("serial line of another kind") << "/dev/rfcomm0";
}

// Runs the real tool as a child process and expects it to stop early: exit code 2, the reason on
// stderr and no picture saved.
void TestWifiUsb::trial_tool_refuses_a_skipped_port() {
    QFETCH(QString, port);
    QTemporaryDir shots;
    QProcess tool;
    // The build directory is joined to the path as a string literal at compile time, so the tool
    // has to be built in that tree before this test runs.
    tool.start(QStringLiteral(REEFCANVAS_BUILD_DIR "/tools/wifi_popup_trial"),
               {QStringLiteral("--port"), port, QStringLiteral("--shots"), shots.path()});
    // Also false when the tool could not be started, so a missing binary fails here and not at the
    // exit code.
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 2);
    const QByteArray err = tool.readAllStandardError();
    QVERIFY2(err.contains("would not choose " + port.toUtf8()), err.constData());
    QVERIFY(err.contains("ttyACM"));
    QVERIFY(QDir(shots.path()).isEmpty());
}

// A complete reply is OK, the program's output, 04, the error text, 04 and the prompt. The rows
// leave out or add parts of this to reach each problem text.
void TestWifiUsb::raw_reply_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("problem");
    QTest::newRow("ok") << QByteArray("OK\x04\x04>") << true << QByteArray() << "";
    // What comes before OK is skipped, including the banner's own prompt sign, and the output
    // keeps its line end.
    QTest::newRow("late raw banner first") << QByteArray("raw REPL; CTRL-B to exit\r\n>OK5\r\n\x04\x04>") << true
                                           << QByteArray("5\r\n") << "";
    // Just the last line of the traceback goes into the problem, without its line end.
    QTest::newRow("traceback") << QByteArray("OK\x04Traceback (most recent call last):\r\n  File \"<stdin>\"\r\nOSError: 28\r\n\x04>")
                               << false << QByteArray() << "the board reported an error: OSError: 28";
    // OK has arrived, so the program was accepted, but the second 04 is missing. This gets its own
    // text, apart from a reply without OK in the next row.
    QTest::newRow("cut short") << QByteArray("OK\x04") << false << QByteArray() << "the board's answer ended early";
    QTest::newRow("not accepted") << QByteArray(">>> ") << false << QByteArray() << "the board did not accept the program";
    QTest::newRow("nothing") << QByteArray() << false << QByteArray() << "no answer from the board";
}

void TestWifiUsb::raw_reply() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(QByteArray, output);
    QFETCH(QString, problem);
    const RawReplReply reply = parse_raw_reply(bytes);
    QCOMPARE(reply.ok(), ok);
    QCOMPARE(reply.output, output);
    QCOMPARE(reply.problem(), problem);
}

QTEST_GUILESS_MAIN(TestWifiUsb)
#include "test_wifi_usb.moc"
