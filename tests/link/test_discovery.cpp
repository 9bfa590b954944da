// Finding the controller: the identity sweep against several fake controllers on one /24 loopback
// prefix, how answers are accepted, the telemetry search, and the manager's own discovery through
// its seams (USB prompt, host-name lookup).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <memory>

#include "fakes/console_capture.h"
#include "sim/fake_controller.h"
#include "fakes/recording_link_host.h"
#include "link/discovery.h"
#include "link/hardware_network.h"

using rc::test::ConsoleCapture;
using rc::test::FakeController;
using rc::test::FakeReply;
using rc::test::RecordingLinkHost;

namespace {

// Every controller of this program sits on 127.0.3.X port 80 (its own prefix; other test programs
// use others).
constexpr const char* PREFIX = "127.0.3.";

// Starts a fake controller on one host of the prefix and hands its ownership to the caller. The
// address is taken only as long as the pointer lives: resetting it removes the host, which later
// tests use to make a controller disappear.
std::unique_ptr<FakeController> board_at(int host, const std::string& id = "aa:bb:cc:00:11:22", const std::string& ssid = "ReefNet") {
    FakeController::Options o;
    o.host = PREFIX + std::to_string(host);
    o.http_port = 80;
    o.udp_port = -1;
    o.hardware_id = id;
    o.ssid = ssid;
    return std::make_unique<FakeController>(o);
}

// The head announces no Content-Length, so nothing in it tells a reader where the body ends.
// Whatever is appended after the blank line counts as body.
const std::string OK_HEAD = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". Boards are locals of their slot, so their fixed addresses are free again when the
// next slot, or the next row, starts its own.
class TestDiscovery : public QObject {
    Q_OBJECT
private slots:
    // The temporary board is gone at the end of this statement, so host 250 does not stay
    // occupied. If this check fails, Qt Test skips the remaining tests instead of letting each one
    // fail on the port.
    void initTestCase() { QVERIFY2(board_at(250)->ok(), "port 80 on loopback (run inside the test namespace)"); }

    void identity_answers_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("identity");  // empty: refused
        QTest::addColumn<QString>("ssid");
        QTest::newRow("mac, ssid") << QString::fromStdString(OK_HEAD + R"({"mac": "aa:bb:cc:00:11:22", "ssid": "Office-WLAN"})")
                                   << "AA:BB:CC:00:11:22" << "Office-WLAN";
        // Three rules in one row: an empty hardware_id gives way to mac, the value is trimmed and
        // upper-cased (" x1 " becomes "X1"), and a missing ssid is replaced by "Unknown-WLAN".
        QTest::newRow("empty id, mac") << QString::fromStdString(OK_HEAD + R"({"hardware_id": "", "mac": " x1 "})") << "X1" << "Unknown-WLAN";
        // A number is accepted as an identity and turned into text, here 42 into "42".
        QTest::newRow("mac_address") << QString::fromStdString(OK_HEAD + R"({"mac_address": 42, "ssid": "N"})") << "42" << "N";
        // Null, 0 and "" all count as no value, so the search through the three keys ends without
        // an identity. Compare the row above, where a number other than zero is taken.
        QTest::newRow("all empty") << QString::fromStdString(OK_HEAD + R"({"hardware_id": null, "mac": 0, "mac_address": ""})") << "" << "";
        QTest::newRow("html") << QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n{\"mac\": \"1\"}") << "" << "";
        // Head and JSON are well formed here; it is the markup inside the value that has to get
        // the answer refused.
        QTest::newRow("script") << QString::fromStdString(OK_HEAD + R"({"mac": "<SCRIPT>"})") << "" << "";
        QTest::newRow("not 200") << QStringLiteral("HTTP/1.1 404 Not Found\r\n\r\n{\"mac\": \"1\"}") << "" << "";
        // The JSON object is followed by the closing chunk "0", so the body is more than one JSON
        // value and is refused. The next row shows that blanks and line ends after the object do
        // no harm.
        QTest::newRow("chunked tail") << QString::fromStdString(OK_HEAD + "{\"mac\": \"1\"}\r\n0\r\n\r\n") << "" << "";
        QTest::newRow("trailing blanks") << QString::fromStdString(OK_HEAD + "{\"mac\": \"b1\"}\r\n  ") << "B1" << "Unknown-WLAN";
        // Valid JSON that even contains the word "mac", but a list has no keys to read an identity
        // from.
        QTest::newRow("list") << QString::fromStdString(OK_HEAD + "[\"mac\"]") << "" << "";
    }
    void identity_answers() {
        QFETCH(QString, answer);
        QFETCH(QString, identity);
        QFETCH(QString, ssid);
        const auto hit = rc::read_hardware_id_reply(answer.toStdString());
        // An empty identity in the row stands for refusal, so the ssid column of such rows is not
        // compared at all.
        QCOMPARE(hit.has_value(), !identity.isEmpty());
        if (hit) {
            QCOMPARE(QString::fromStdString(hit->identity), identity);
            QCOMPARE(QString::fromStdString(hit->ssid), ssid);
        }
    }

    void sweep_covers_hosts_2_to_254_without_own() {
        const auto all = rc::sweep_addresses(PREFIX, "127.0.3.77");
        // Hosts 2 to 254 are 253 addresses; leaving out the own one, 77, makes 252.
        QCOMPARE(all.size(), std::size_t(252));
        QCOMPARE(all.front(), std::string("127.0.3.2"));
        QCOMPARE(all.back(), std::string("127.0.3.254"));
        QVERIFY(std::find(all.begin(), all.end(), "127.0.3.77") == all.end());
        // The prefix keeps its trailing dot, the same form as PREFIX, so a host number can be
        // appended directly.
        QCOMPARE(rc::subnet_prefix("192.168.1.57").value_or(""), std::string("192.168.1."));
        QVERIFY(!rc::subnet_prefix("not-an-ip"));
    }

    void lower_host_wins_even_when_slower() {
        auto slow = board_at(5, "aa:bb:cc:00:00:05", "Five");
        auto fast = board_at(200, "aa:bb:cc:00:02:00", "TwoHundred");
        // The 300 ms delay lets host 200 answer first, yet stays below the 0.5 s a probe waits, so
        // host 5 is late but not timed out.
        slow->script("GET", "/api/hardware_id", FakeReply::json(200, R"({"hardware_id": "aa:bb:cc:00:00:05", "ssid": "Five"})", 300));
        const auto hit = rc::sweep_for_hardware_id(rc::sweep_addresses(PREFIX, ""));
        QVERIFY(hit.has_value());
        QCOMPARE(hit->ip, std::string("127.0.3.5"));
        QCOMPARE(hit->identity, std::string("AA:BB:CC:00:00:05"));
        QCOMPARE(hit->ssid, std::string("Five"));
        // The probe is the raw request, byte for byte.
        QCOMPARE(slow->requests()[0].raw, std::string("GET /api/hardware_id HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"));
        // The own address is never probed.
        slow->clear_records();
        // Board 5 is still running and would win again if it were probed. Its records were cleared
        // just before, so the empty request list below speaks for this second sweep alone.
        const auto without_own = rc::sweep_for_hardware_id(rc::sweep_addresses(PREFIX, "127.0.3.5"));
        QCOMPARE(without_own->ip, std::string("127.0.3.200"));
        QVERIFY(slow->requests().empty());
    }

    // Each accepted answer reports its lock on the console, not only the host that wins (here the
    // higher host answers first; the sweep decides when the lower one has answered too).
    void every_accepted_probe_reports_its_lock() {
        auto low = board_at(5, "aa:bb:cc:00:00:05");
        low->script("GET", "/api/hardware_id", FakeReply::json(200, R"({"hardware_id": "aa:bb:cc:00:00:05"})", 300));
        auto high = board_at(200, "aa:bb:cc:00:02:00");
        // The capture has to exist before the sweep starts, because the lock lines are printed
        // while the probes run.
        ConsoleCapture console;
        const auto hit = rc::sweep_for_hardware_id(rc::sweep_addresses(PREFIX, ""));
        // Falling back to a default hit turns a failed sweep into a failed comparison instead of a
        // read from an empty optional.
        QCOMPARE(hit.value_or(rc::HardwareIdHit{}).ip, std::string("127.0.3.5"));
        const QString text = QString::fromUtf8(console.text());
        const QString lock = QStringLiteral("🛰️ [RADAR-LOCK] Echte ESP32-C3 MAC erfolgreich im RAM verriegelt: ");
        QCOMPARE(text.count(lock), 2);
        // The line end belongs to the searched text, so an identity with anything extra behind it
        // would not match.
        QVERIFY(text.contains(lock + "AA:BB:CC:00:00:05\n"));
        QVERIFY(text.contains(lock + "AA:BB:CC:00:02:00\n"));
    }

    // The sweep decides as soon as the lowest answering host and every host below it have ended,
    // without waiting for silent hosts above it; the winner is the one the whole sweep picks.
    void early_decision_keeps_the_winner_data() {
        QTest::addColumn<QList<int>>("controllers");
        QTest::addColumn<QList<int>>("silent");     // accept the connection and never answer
        QTest::addColumn<QList<int>>("impostors");  // answer with a web page
        QTest::addColumn<int>("winner");            // 0: none
        QTest::addColumn<bool>("before_time_out");  // decided before a silent host's read time-out
        // Hosts 2 to 4 have nobody listening and end quickly, so the answer of host 5 settles the
        // sweep while 20, 120 and 220 are still silent.
        QTest::newRow("controller below silent hosts") << QList<int>{5} << QList<int>{20, 120, 220} << QList<int>{} << 5 << true;
        // Host 6 could still turn out to be a lower controller, so the sweep has to sit out its
        // read time-out before 40 may win.
        QTest::newRow("silent host below the controller") << QList<int>{40} << QList<int>{6} << QList<int>{} << 40 << false;
        // The boards are started as 30, then 9, so the winner follows from the host number and not
        // from the order of creation.
        QTest::newRow("two controllers") << QList<int>{30, 9} << QList<int>{100} << QList<int>{} << 9 << true;
        QTest::newRow("web page below the controller") << QList<int>{12} << QList<int>{} << QList<int>{3, 200} << 12 << true;
        // Only the silent host 10 holds up the decision; 90 lies above the winner. The web page on
        // host 2 is refused at once and costs no waiting.
        QTest::newRow("controller between silent hosts") << QList<int>{50} << QList<int>{10, 90} << QList<int>{2} << 50 << false;
        // "Nobody" can be concluded only after every probe has ended, so the silent host 7 sets
        // the duration here too.
        QTest::newRow("nobody but silent hosts and a web page") << QList<int>{} << QList<int>{7} << QList<int>{4} << 0 << false;
    }
    void early_decision_keeps_the_winner() {
        QFETCH(QList<int>, controllers);
        QFETCH(QList<int>, silent);
        QFETCH(QList<int>, impostors);
        QFETCH(int, winner);
        QFETCH(bool, before_time_out);
        std::vector<std::unique_ptr<FakeController>> hosts;
        // The host number is appended in decimal without padding, so host 5 gets
        // "aa:bb:cc:00:00:5". The identity check further down builds its expected text the same
        // way.
        for (int h : controllers) hosts.push_back(board_at(h, "aa:bb:cc:00:00:" + std::to_string(h)));
        for (int h : silent) {
            hosts.push_back(board_at(h));
            hosts.back()->script("GET", "/api/hardware_id", FakeReply::silent());
        }
        for (int h : impostors) {
            hosts.push_back(board_at(h));
            hosts.back()->script("GET", "/api/hardware_id", FakeReply::text(200, "<html>mac router</html>", "text/html"));
        }
        QElapsedTimer clock;
        // Started after all boards are up, so their set-up time does not count towards the limits
        // below.
        clock.start();
        const auto hit = rc::sweep_for_hardware_id(rc::sweep_addresses(PREFIX, ""));
        const qint64 took = clock.elapsed();
        QCOMPARE(hit.has_value(), winner != 0);
        if (hit) {
            QCOMPARE(hit->ip, PREFIX + std::to_string(winner));
            QCOMPARE(hit->identity, "AA:BB:CC:00:00:" + std::to_string(winner));
        }
        // The probes wait 0.5 s for a silent host's answer.
        if (before_time_out) QVERIFY2(took < 400, qPrintable(QString::number(took)));
        else QVERIFY2(took >= 450, qPrintable(QString::number(took)));
    }

    // The impostors sit on hosts 7, 8 and 9, all below the real controller on 11. As the lowest
    // accepted host wins, accepting any one of them by mistake would change the winner and fail
    // the address check.
    void impostors_are_refused() {
        auto html = board_at(7);
        html->script("GET", "/api/hardware_id", FakeReply::text(200, "<html>mac router</html>", "text/html"));
        auto chunked = board_at(8);
        FakeReply c = FakeReply::json(200, R"({"hardware_id": "cc"})");
        // Chunked transfer puts size lines around the JSON, so the body as received is no longer a
        // bare object even though its content would name an identity.
        c.chunked = true;
        chunked->script("GET", "/api/hardware_id", c);
        auto endless = board_at(9);
        // This reply does not come to an end by itself, so the sweep has to give up on the host
        // and still return.
        endless->script("GET", "/api/hardware_id", FakeReply::endless());
        auto kept_open = board_at(11, "dd:ee");  // answers and keeps the connection open: still found
        // With neither a Content-Length nor a closed connection, nothing marks the end of this
        // answer. The identity must be found in what has arrived.
        FakeReply open_reply = FakeReply::raw_bytes(OK_HEAD + R"({"hardware_id": "dd:ee"})");
        open_reply.hold_open = true;
        kept_open->script("GET", "/api/hardware_id", open_reply);
        auto hit = rc::sweep_for_hardware_id(rc::sweep_addresses(PREFIX, ""));
        QVERIFY(hit.has_value());
        QCOMPARE(hit->ip, std::string("127.0.3.11"));
        QCOMPARE(hit->identity, std::string("DD:EE"));
        // With host 11 gone only the three impostors are left, so the second sweep must come back
        // empty.
        kept_open.reset();
        QVERIFY(!rc::sweep_for_hardware_id(rc::sweep_addresses(PREFIX, "")).has_value());
    }

    void telemetry_search() {
        QVERIFY(!rc::sweep_for_telemetry(rc::sweep_addresses(PREFIX, "")).has_value());
        auto other = board_at(30);
        // Host 30 is lower and answers 200 with valid JSON, but {"temp": 1} must not pass as a
        // controller's telemetry. Host 60 keeps the fake's own answer and has to be the one found.
        other->script("GET", "/api/telemetry", FakeReply::json(200, R"({"temp": 1})"));
        auto board = board_at(60);
        QCOMPARE(rc::sweep_for_telemetry(rc::sweep_addresses(PREFIX, ""), 1.0).value_or(""), std::string("127.0.3.60"));
        // This probe also differs from the identity probe in its head: it sends no "Connection:
        // close" line.
        QCOMPARE(board->requests()[0].raw, std::string("GET /api/telemetry HTTP/1.1\r\nHost: localhost\r\n\r\n"));
    }

    void station_address_replies_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("ip");  // "-": none
        QTest::newRow("no network") << "IP_NOW: 0.0.0.0\r\n>>> " << "192.168.4.1";
        // The marker is found in the middle of console echo and prompts, so the reply need not
        // start with it.
        QTest::newRow("joined") << "\r\n>>> import network\r\nIP_NOW: 192.168.1.50\r\n>>> " << "192.168.1.50";
        QTest::newRow("twice") << "IP_NOW: 10.0.0.9 IP_NOW: 1.1.1.1\r\n" << "10.0.0.9";
        QTest::newRow("empty") << "IP_NOW:\r\n" << "192.168.4.1";
        // Without the marker there is no result at all, unlike an empty address behind a marker.
        // The test shows this case as "-".
        QTest::newRow("busy board") << "Traceback..." << "-";
    }
    void station_address_replies() {
        QFETCH(QString, reply);
        QFETCH(QString, ip);
        QCOMPARE(QString::fromStdString(rc::station_ip_from_reply(reply.toStdString()).value_or("-")), ip);
    }

    void manager_discovery_channels() {
        auto host = std::make_shared<RecordingLinkHost>();
        rc::HardwareNetworkManager m(host);
        int queried = 0;
        rc::DiscoverySeams s;
        s.own_ip = [] { return std::optional<std::string>("127.0.0.1"); };  // loopback: no network probes
        s.probe_telemetry = [](const std::vector<std::string>&) -> std::optional<std::string> { return std::nullopt; };
        s.find_board_port = [] { return std::optional<std::string>("/dev/ttyUSB0"); };
        s.query_station_ip = [&](const std::string&) -> std::string {
            ++queried;
            return "IP_NOW: 0.0.0.0\r\n";
        };
        s.resolve_host = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        // The manager gets a copy of the seams, so each later change to s needs this assignment
        // again before it takes effect.
        m.seams = s;
        QVERIFY(!m.discover_controller().has_value());  // the first call knows nothing yet
        // The search finishes after discover_controller has returned. The waiting macro keeps the
        // event loop running, so window steps queued to this thread can be carried out.
        QTRY_VERIFY_WITH_TIMEOUT(host->events().contains(QStringLiteral("field 192.168.4.1 locked")), 10000);
        QCOMPARE(m.controller_ip().value_or(""), std::string("192.168.4.1"));
        QCOMPARE(m.serial_port().value_or(""), std::string("/dev/ttyUSB0"));
        QCOMPARE(host->events().first(), QStringLiteral("log ok 📡 Wi-Fi Radar: VuvoDIV Mini discovered at 192.168.4.1"));

        // A port that cannot be used is no answer; the host name is tried and fails.
        host->clear();
        s.query_station_ip = [](const std::string&) -> std::string { throw std::runtime_error("port busy"); };
        m.seams = s;
        // Forgets the address from the first search; otherwise the final check that no address is
        // known could not tell an old result from a new one.
        m.set_controller_ip(std::nullopt);
        m.discover_controller();
        QTRY_VERIFY_WITH_TIMEOUT(!host->events().isEmpty(), 10000);
        // Comparing the whole list also proves that the address field was not written after a
        // failed search.
        QCOMPARE(host->events(), QStringList{QStringLiteral("log warn 📡 Wi-Fi Radar: Controller not found. Using default IP fields.")});
        QVERIFY(!m.controller_ip());

        // A second call while one runs starts nothing and returns what is known.
        s.resolve_host = [](const std::string&) -> std::optional<std::string> {
            // Keeps the search running for 300 ms, so the two calls below return before it has an
            // answer and must both give the known 10.1.1.1. The USB query still throws, so the
            // result comes from this lookup.
            QThread::msleep(300);
            return std::string("127.0.3.99");
        };
        m.seams = s;
        m.set_controller_ip(std::string("10.1.1.1"));
        QCOMPARE(m.discover_controller().value_or(""), std::string("10.1.1.1"));
        QCOMPARE(m.discover_controller().value_or(""), std::string("10.1.1.1"));
        QTRY_VERIFY_WITH_TIMEOUT(!m.is_scanning.load(), 10000);
        QCOMPARE(m.controller_ip().value_or(""), std::string("127.0.3.99"));
    }

    // The found address goes into the address field on the UI thread; a field that cannot be
    // written is reported on the console, and a window without a field writes and reports nothing.
    void found_address_field_write_data() {
        QTest::addColumn<QString>("field");  // "ok", "throws", "none"
        QTest::addColumn<QString>("line");   // expected console line; "" for neither line
        QTest::newRow("written") << "ok" << "📝 [THREAD-SUCCESS] Sidebar-IP-Feld unfehlbar mit 127.0.3.99 zementiert!";
        QTest::newRow("write fails") << "throws" << "⚠️ [GUI-ERR] Sidebar-Schreibfehler: the field is gone";
        QTest::newRow("no field") << "none" << "";
    }
    void found_address_field_write() {
        QFETCH(QString, field);
        QFETCH(QString, line);
        // Behaves like the recording host until fail is set; then the field write throws before
        // anything is recorded, so no "field" event appears.
        struct FailingHost : RecordingLinkHost {
            bool fail = false;
            void write_address_field(const QString& text, bool lock_field) override {
                if (fail) throw std::runtime_error("the field is gone");
                RecordingLinkHost::write_address_field(text, lock_field);
            }
        };
        auto host = std::make_shared<FailingHost>();
        host->fail = field == "throws";
        if (field == "none") host->set_field(std::nullopt);
        rc::HardwareNetworkManager m(host);
        rc::DiscoverySeams s;
        s.own_ip = [] { return std::optional<std::string>("127.0.0.1"); };
        s.probe_telemetry = [](const std::vector<std::string>&) -> std::optional<std::string> { return std::nullopt; };
        // Without a port there is nothing to query over USB, so query_station_ip can stay unset
        // and the address comes from the host-name lookup.
        s.find_board_port = [] { return std::optional<std::string>(); };
        s.resolve_host = [](const std::string&) -> std::optional<std::string> { return std::string("127.0.3.99"); };
        m.seams = s;
        ConsoleCapture console;
        m.discover_controller();
        QTRY_VERIFY_WITH_TIMEOUT(host->events().contains(QStringLiteral("log ok 📡 Wi-Fi Radar: VuvoDIV Mini discovered at 127.0.3.99")), 10000);
        QTest::qWait(200);  // the field write is queued after the log line
        const QString text = QString::fromUtf8(console.text());
        // The "no field" row has no expected line; it is covered by the two negative checks that
        // follow, which both apply to it.
        if (!line.isEmpty()) QVERIFY2(text.contains(line + "\n"), qPrintable(text));
        if (field != "ok") QVERIFY(!text.contains("[THREAD-SUCCESS]"));
        if (field != "throws") QVERIFY(!text.contains("[GUI-ERR]"));
        QCOMPARE(host->events().contains(QStringLiteral("field 127.0.3.99 locked")), field == "ok");
    }

    void template_delete_outcomes_data() {
        QTest::addColumn<int>("status");  // 0: nobody listening; -1: a 200 whose body is cut short
        QTest::addColumn<QString>("line");
        QTest::newRow("deleted") << 200 << "log ok ✓ Success: Active JSON schedules purged from controller flash.";
        QTest::newRow("refused") << 404 << "log err ❌ Delete request denied by controller firmware.";
        QTest::newRow("unreachable") << 0 << "log err ❌ Wipe failed: ";
        QTest::newRow("cut reply") << -1 << "log err ❌ Wipe failed: ";
    }
    void template_delete_outcomes() {
        QFETCH(int, status);
        QFETCH(QString, line);
        auto board = board_at(120);
        // The three kinds of status prepare three situations: a positive one is sent as a complete
        // reply, -1 announces 100 body bytes but sends only the two of "{}", and 0 destroys the
        // board so that nobody listens on the address.
        if (status > 0) board->script("DELETE", "/api/delete_active_template", FakeReply::json(status, "{}"));
        else if (status < 0)
            board->script("DELETE", "/api/delete_active_template",
                          FakeReply::raw_bytes("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{}"));
        else board.reset();
        auto host = std::make_shared<RecordingLinkHost>();
        // The address carries no port, so the request goes to port 80, where board_at listens.
        host->field = QStringLiteral("127.0.3.120");
        rc::HardwareNetworkManager m(host);
        m.delete_active_template();
        // Switching the ring back to READY is the last step in each outcome, so after it the list
        // is complete and its size and order can be checked.
        QTRY_VERIFY_WITH_TIMEOUT(host->events().contains(QStringLiteral("ring READY off")), 20000);
        const QStringList ev = host->events();
        QCOMPARE(ev.size(), 4);
        QCOMPARE(ev[0], QStringLiteral("ring SAVING on"));
        QCOMPARE(ev[1], QStringLiteral("log info ⚡ Requesting hardware-level JSON profile wipe..."));
        // Only the start is compared, because a failed request appends its own error text after
        // "Wipe failed: ".
        QVERIFY2(ev[2].startsWith(line), qPrintable(ev[2]));
        // The board is null in the "unreachable" row, which therefore has no request to look at.
        if (board) QCOMPARE(board->requests()[0].method, std::string("DELETE"));
    }
};

// Runs the tests with a QCoreApplication, which supplies the event loop the waiting macros need
// without requiring a display.
QTEST_GUILESS_MAIN(TestDiscovery)
#include "test_discovery.moc"
