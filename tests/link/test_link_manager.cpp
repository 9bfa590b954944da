// The network manager against the fake controller on loopback: upload answers, address rules, a
// silent controller, override order under a slow controller, time push and the live stream.
#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <memory>

#include "common/jobs.h"
#include "common/json.h"
#include "common/threading.h"
#include "fakes/console_capture.h"
#include "sim/fake_controller.h"
#include "fakes/recording_link_host.h"
#include "fakes/scoped.h"
#include "link/hardware_network.h"
#include "link/ordered_sender.h"
#include "link/wire_formats.h"

using rc::test::FakeController;
using rc::test::FakeReply;
using rc::test::RecordingLinkHost;

Q_DECLARE_METATYPE(std::vector<double>)

namespace {

constexpr const char* HOST = "127.0.0.21";  // this program's own loopback address

struct Rig {
    std::unique_ptr<FakeController> board;
    std::shared_ptr<RecordingLinkHost> host = std::make_shared<RecordingLinkHost>();
    std::unique_ptr<rc::HardwareNetworkManager> manager;
    rc::ModePtr mode = std::make_shared<rc::Mode>("Modus 1");  // the window's active mode
    explicit Rig(int udp_port = -1) {
        board = std::make_unique<FakeController>(FakeController::Options{HOST, 0, udp_port});
        host->field = QString::fromStdString(board->address());
        manager = std::make_unique<rc::HardwareNetworkManager>(host);
    }
    // The upload order the window hands over when the user acts: the host's field as the address,
    // the JSON text or else a copy of the active mode.
    rc::UploadOrder order(std::optional<std::string> payload = std::nullopt) const {
        return {rc::target_address(host.get()), std::move(payload), mode ? std::optional<rc::Mode>(*mode) : std::nullopt};
    }
    // Waits until the upload's last window step (the ring back to READY) has run.
    bool wait_ready(int ms = 20000) {
        return QTest::qWaitFor([&] { return host->events().contains(QStringLiteral("ring READY off")); }, ms);
    }
};

const QString START_RING = QStringLiteral("ring UPLOADING on");
const QString START_LOG = QStringLiteral("log info Pumping multi-slot JSON payload to hardware via WLAN-Pump...");
const QString END_RING = QStringLiteral("ring READY off");
const QString ERR_LINE = QStringLiteral("log err ❌ Connection timeout to ESP32: Node unreachable.");

// Host-name lookups that wait (at most 20 s each) until the test answers them.
struct PendingLookups {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::string> names;  // in the order asked
    std::map<std::string, std::optional<std::string>> answers;
    std::optional<std::string> lookup(const std::string& name) {
        std::unique_lock lock(mutex);
        names.push_back(name);
        wake.wait_for(lock, std::chrono::seconds(20), [&] { return answers.count(name) > 0; });
        return answers.count(name) ? answers[name] : std::nullopt;
    }
    void answer(const std::string& name, std::optional<std::string> address) {
        {
            std::lock_guard lock(mutex);
            answers[name] = std::move(address);
        }
        wake.notify_all();
    }
    std::vector<std::string> asked() {
        std::lock_guard lock(mutex);
        return names;
    }
};

// A send that waits (at most 20 s) until the test lets it go on.
struct Gate {
    std::mutex mutex;
    std::condition_variable wake;
    bool open = false, in = false, out = false;
    void pass() {
        std::unique_lock lock(mutex);
        in = true;
        wake.wait_for(lock, std::chrono::seconds(20), [this] { return open; });
        out = true;
    }
    void open_it() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        wake.notify_all();
    }
    bool started() {
        std::lock_guard lock(mutex);
        return in;
    }
    bool finished() {
        std::lock_guard lock(mutex);
        return out;
    }
};

}  // namespace

class TestLinkManager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(FakeController(FakeController::Options{HOST, 0, -1}).ok(), "loopback alias"); }

    void upload_answers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("stored") << 200 << "" << "log ok ✓ JSON Profile safely synchronized with VuvoDIV flash storage.";
        QTest::newRow("slots full") << 409 << R"({"message": "no_free_slots"})"
                                    << "warning Preset Speicher voll | Es sind bereits 5 Profile auf dem Controller gespeichert.";
        QTest::newRow("message") << 400 << R"({"message": "<b>kaputt</b>"})" << "error Upload Fehler | <b>kaputt</b>";
        QTest::newRow("no message") << 500 << R"({"status": "fail"})" << "error Upload Fehler | Unbekannter Fehler";
        QTest::newRow("not json") << 500 << "Internal Server Error"
                                  << "error Upload Fehler | Der Controller hat einen unbekannten Fehler gemeldet.";
    }
    void upload_answers() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, outcome);
        Rig rig;
        rig.board->script("POST", "/api/presets", FakeReply::json(status, body.toStdString()));
        rig.mode->name = "Grünlicht";
        rig.mode->add_step(std::make_shared<rc::Step>(480, std::initializer_list<long long>{10, 20, 30, 40, 50}));
        QVERIFY(rig.manager->execute_hybrid_upload(rig.order()));
        QVERIFY(rig.wait_ready());
        QCOMPARE(rig.host->events(), (QStringList{START_RING, START_LOG, outcome, END_RING}));
        const auto reqs = rig.board->requests_to("/api/presets");
        QCOMPARE(reqs.size(), std::size_t(1));
        QCOMPARE(reqs[0].method, std::string("POST"));
        QCOMPARE(reqs[0].header("Content-Type"), std::string("application/json"));
        QCOMPARE(reqs[0].body, rc::compact_json(rc::preset_payload(*rig.mode), false));
        QCOMPARE(reqs[0].header("Content-Length"), std::to_string(reqs[0].body.size()));  // UTF-8 bytes
    }

    // A reply cut by the cap or the time-out is no answer, whatever its head said: the upload
    // failed, as when the controller cannot be reached.
    void cut_reply_is_a_failure_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("reply over the cap") << "long";
        QTest::newRow("reply without end") << "endless";
        QTest::newRow("reply stalls after the head") << "stall";
        QTest::newRow("refusal cut short") << "cut refusal";
    }
    void cut_reply_is_a_failure() {
        QFETCH(QString, kind);
        Rig rig;
        FakeReply reply = FakeReply::json(200, "\"" + std::string(100 * 1024, 'x') + "\"");
        if (kind == "endless") reply = FakeReply::endless();
        if (kind == "stall") {
            reply = FakeReply::raw_bytes("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"ok\"");
            reply.hold_open = true;
        }
        // A whole JSON object, then the peer closes before the length it announced.
        if (kind == "cut refusal")
            reply = FakeReply::raw_bytes("HTTP/1.1 409 Conflict\r\nContent-Length: 100\r\n\r\n{\"message\": \"no_free_slots\"}");
        rig.board->script("POST", "/api/presets", reply);
        QVERIFY(rig.manager->execute_hybrid_upload(rig.order(std::string("{}"))));
        QVERIFY(rig.wait_ready(30000));
        QCOMPARE(rig.host->events(),
                 (QStringList{START_RING, START_LOG, "log err ❌ Connection timeout to ESP32: Node unreachable.", END_RING}));
    }

    void payload_size_counts_characters_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("size");
        QTest::newRow("plain") << "{}" << "2";
        QTest::newRow("umlaut and emoji") << "{\"n\": \"ä😀\"}" << "11";
        QTest::newRow("nothing") << "" << "NONE";
    }
    void payload_size_counts_characters() {
        QFETCH(QString, payload);
        QFETCH(QString, size);
        rc::test::ConsoleCapture console;
        Rig rig;
        QVERIFY(rig.manager->execute_hybrid_upload(rig.order(payload.toStdString())));
        QVERIFY(rig.wait_ready());
        QVERIFY(console.text().contains(("PAYLOAD SIZE: " + size + "\n").toUtf8()));
    }

    // The manager goes away (the window closes) while the controller still holds an upload: it does
    // not wait for the answer, and the worker still ends the exchange on its own.
    void going_away_does_not_wait_for_an_upload() {
        Rig rig;
        const auto gate = std::make_shared<Gate>();
        rig.board->on_request([gate](const rc::test::RecordedRequest&) { gate->pass(); });
        QVERIFY(rig.manager->execute_hybrid_upload(rig.order(std::string("{}"))));
        QTRY_VERIFY_WITH_TIMEOUT(gate->started(), 10000);
        rig.manager.reset();
        gate->open_it();
        // Had the manager waited, the upload would have given up (5 s) before the answer came.
        QVERIFY(rig.wait_ready());
        QCOMPARE(rig.host->events(),
                 (QStringList{START_RING, START_LOG, "log ok ✓ JSON Profile safely synchronized with VuvoDIV flash storage.", END_RING}));
    }

    void owners_do_not_wait_for_running_sends_data() {
        QTest::addColumn<QString>("owner");
        QTest::newRow("detaching job group") << "group";
        QTest::newRow("override sender") << "sender";
    }
    void owners_do_not_wait_for_running_sends() {
        QFETCH(QString, owner);
        const auto gate = std::make_shared<Gate>();
        if (owner == "group") {
            rc::JobGroup group(rc::JobGroup::AtEnd::Detach);
            rc::start_job(QStringLiteral("Controller link"), group, [gate](const rc::StopToken&, const rc::JobProgress&) { gate->pass(); });
            QTRY_VERIFY_WITH_TIMEOUT(gate->started(), 10000);
        } else {
            rc::OrderedSender sender;
            sender.submit([gate] { gate->pass(); });
            QTRY_VERIFY_WITH_TIMEOUT(gate->started(), 10000);
        }
        QVERIFY(!gate->finished());  // the owner is gone, the send still runs
        gate->open_it();
        QTRY_VERIFY_WITH_TIMEOUT(gate->finished(), 10000);
    }

    // Work that uses its owner ends on its stop token: when a joining group goes away (the manager
    // does), and when the window's runner ends (the window closes) under a group that stays.
    void group_work_ends_on_its_stop_data() {
        QTest::addColumn<QString>("ending");
        QTest::newRow("joining group goes") << "group";
        QTest::newRow("runner ends") << "runner";
    }
    void group_work_ends_on_its_stop() {
        QFETCH(QString, ending);
        auto stopped = std::make_shared<std::atomic<int>>(0);
        auto runner = std::make_unique<rc::JobRunner>();
        runner->make_current();
        auto group = std::make_unique<rc::JobGroup>();
        for (int i = 0; i < 2; ++i)
            rc::start_job(QStringLiteral("Controller link"), *group, [stopped](const rc::StopToken& stop, const rc::JobProgress&) {
                if (stop.wait_for(60.0)) ++*stopped;
            });
        QTRY_COMPARE(group->running(), 2);
        QCOMPARE(runner->running_names(), (QStringList{"Controller link", "Controller link"}));
        if (ending == "group") group.reset();  // returns once both have ended
        else runner.reset();                  // the same through the runner
        QCOMPARE(stopped->load(), 2);
        if (group) QCOMPARE(group->running(), 0);
        runner.reset();
    }

    // A worker that throws ends with one console line, whatever it threw.
    void failing_worker_leaves_a_console_line() {
        rc::test::ConsoleCapture console;
        {
            rc::JobGroup group;
            rc::start_job(QStringLiteral("Controller link"), group, [](const rc::StopToken&, const rc::JobProgress&) { throw std::runtime_error("no route"); });
            rc::start_job(QStringLiteral("Controller link"), group, [](const rc::StopToken&, const rc::JobProgress&) { throw 42; });
        }  // the group waits for both
        const QByteArray text = console.text();
        QVERIFY2(text.contains("Worker failed: no route\n"), text.constData());
        QVERIFY2(text.contains("Worker failed\n"), text.constData());
    }

    void unreachable_addresses_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("empty field") << "   ";
        QTest::newRow("nobody listening") << "127.0.0.29:9";
        QTest::newRow("not an address") << "127.0.0.21/api";
    }
    void unreachable_addresses() {
        QFETCH(QString, field);
        Rig rig;
        rig.host->field = field;
        QVERIFY(rig.manager->execute_hybrid_upload(rig.order(std::string("{}"))));
        QVERIFY(rig.wait_ready());
        QCOMPARE(rig.host->events(), (QStringList{START_RING, START_LOG, ERR_LINE, END_RING}));
        QVERIFY(rig.board->requests().empty());
    }

    void no_active_mode_changes_nothing() {
        Rig rig;
        rig.mode = nullptr;
        QVERIFY(!rig.manager->execute_hybrid_upload(rig.order()));
        QTest::qWait(200);
        QVERIFY(rig.host->events().isEmpty());
        QCOMPARE(rig.manager->running_workers(), 0);
    }

    void address_rules() {
        rc::test::ScopedEnv env({"REEFCANVAS_FALLBACK_CONTROLLER_IP"});
        qunsetenv("REEFCANVAS_FALLBACK_CONTROLLER_IP");
        Rig rig;
        rig.host->field = QStringLiteral("  127.0.0.21:8080 ");
        QCOMPARE(rig.manager->get_target_ip(), std::string("127.0.0.21:8080"));
        rig.host->field = QStringLiteral(" \t");
        QCOMPARE(rig.manager->get_target_ip(), std::string());
        rig.host->field = std::nullopt;
        QCOMPARE(rig.manager->get_target_ip(), std::string("192.168.4.1"));
        rc::HardwareNetworkManager hostless(nullptr);
        QCOMPARE(hostless.get_target_ip(), std::string("192.168.4.1"));
        // The window's own rule: empty or missing both give the board's access point.
        QCOMPARE(rc::window_controller_address(QStringLiteral("  ")), std::string("192.168.4.1"));
        QCOMPARE(rc::window_controller_address(std::nullopt), std::string("192.168.4.1"));
        QCOMPARE(rc::window_controller_address(QStringLiteral(" 10.0.0.7 ")), std::string("10.0.0.7"));
        // The access point is the fallback controller address setting.
        qputenv("REEFCANVAS_FALLBACK_CONTROLLER_IP", "127.0.0.28");
        QCOMPARE(rc::window_controller_address(QStringLiteral("")), std::string("127.0.0.28"));
        QCOMPARE(hostless.get_target_ip(), std::string("127.0.0.28"));
    }

    // The upload's request: POST to /api/presets, 5 s to connect and 5 s for the answer.
    void upload_request_waits_five_seconds() {
        const std::optional<rc::HttpRequest> r = rc::upload_request("127.0.0.21:8080", "{\"a\": 1}");
        QVERIFY(r);
        QCOMPARE(r->method, std::string("POST"));
        QCOMPARE(r->url, std::string("http://127.0.0.21:8080/api/presets"));
        QCOMPARE(r->body, std::string("{\"a\": 1}"));
        QCOMPARE(r->connect_timeout_s, 5.0);
        QCOMPARE(r->read_timeout_s, 5.0);
        QVERIFY(!rc::upload_request("", "{}"));
    }

    void silent_controller_times_out_without_blocking() {
        Rig rig;
        rig.board->script("POST", "/api/presets", FakeReply::silent());
        QVERIFY(rig.manager->execute_hybrid_upload(rig.order(std::string("{\"a\": 1}"))));
        // The UI thread keeps serving its queue while the worker waits for the answer.
        bool served = false;
        rc::post_to_ui([&] { served = true; });
        QTRY_VERIFY_WITH_TIMEOUT(served, 3000);
        QVERIFY(!rig.host->events().contains(END_RING));
        QVERIFY(rig.wait_ready(30000));
        QCOMPARE(rig.host->events(), (QStringList{START_RING, START_LOG, ERR_LINE, END_RING}));
        QCOMPARE(rig.board->requests_to("/api/presets").size(), std::size_t(1));
    }

    void overrides_arrive_in_order_newest_wins() {
        Rig rig;
        rig.board->script("POST", "/api/live_control", FakeReply::json(200, "{}", 500));
        // The first value is on its way (the controller holds it); the rest arrive meanwhile.
        rig.manager->send_live_override(std::vector<int>{0, 0, 0, 0, 100});
        QVERIFY(rig.board->wait_for_requests(1));
        for (int i = 1; i < 12; ++i) rig.manager->send_live_override(std::vector<int>{i, i, i, i, 100 + i});
        QTRY_VERIFY_WITH_TIMEOUT(rig.manager->overrides_idle(), 30000);
        const auto reqs = rig.board->requests_to("/api/live_control");
        QVERIFY(reqs.size() >= 2);
        QVERIFY(reqs.size() < 12);  // the slow controller made waiting values give way
        int last = -1;
        for (const auto& r : reqs) {
            const rc::Json body = rc::Json::parse(r.body);
            const int v = body["channels"][0].get<int>();
            QVERIFY2(v > last, r.body.c_str());
            last = v;
        }
        QCOMPARE(reqs.front().body, std::string(R"({"channels": [0, 0, 0, 0, 100]})"));
        QCOMPARE(reqs.back().body, std::string(R"({"channels": [11, 11, 11, 11, 111]})"));
        QVERIFY(rig.host->events().isEmpty());  // overrides report nothing
    }

    void override_body_as_given_and_time_push() {
        Rig rig;
        rig.manager->send_live_override(rc::Json::array({1, 150, 2.5, 4}));
        QVERIFY(rig.board->wait_for_requests(1));
        QCOMPARE(rig.board->requests()[0].body, std::string(R"({"channels": [1, 150, 2.5, 4]})"));
        rig.board->clear_records();
        const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch()).count();
        rig.manager->sync_hardware_time();
        QVERIFY(rig.board->wait_for_requests(1));
        const auto req = rig.board->requests()[0];
        QCOMPARE(req.path, std::string("/api/sync_time"));
        const long long ts = rc::Json::parse(req.body)["timestamp"].get<long long>();
        QVERIFY(ts >= before && ts <= before + 5);
        QCOMPARE(req.body, "{\"timestamp\": " + std::to_string(ts) + "}");
        // An empty field sends nothing anywhere.
        rig.board->clear_records();
        rig.host->field = QString();
        rig.manager->send_live_override(std::vector<int>{1, 2, 3, 4, 5});
        rig.manager->sync_hardware_time();
        QTRY_VERIFY_WITH_TIMEOUT(rig.manager->overrides_idle() && rig.manager->running_workers() == 0, 10000);
        QTest::qWait(100);
        QVERIFY(rig.board->requests().empty());
    }

    void live_stream_datagrams_data() {
        QTest::addColumn<std::vector<double>>("percents");
        QTest::addColumn<QString>("datagram");
        QTest::newRow("five") << std::vector<double>{100, 50, 0, 10, 25}
                              << R"({"cmd": "live_stream", "ch": [1023, 512, 0, 102, 256]})";
        QTest::newRow("fractions, over and under") << std::vector<double>{150, -10, 33.3}
                                                   << R"({"cmd": "live_stream", "ch": [1534, -102, 341, 0, 0]})";
    }
    void live_stream_datagrams() {
        QFETCH(std::vector<double>, percents);
        QFETCH(QString, datagram);
        Rig rig(8888);  // the live stream's port
        QVERIFY2(rig.board->ok(), rig.board->error().c_str());
        // The field's port is for HTTP; the stream always goes to 8888.
        rig.host->field = QStringLiteral(" 127.0.0.21:8080 ");
        rig.manager->_stream_sim_to_hardware(percents);
        QVERIFY(rig.board->wait_for_datagrams(1));
        rig.host->field = QStringLiteral("127.0.0.21");
        rig.manager->send_simulation_stream(percents);
        QVERIFY(rig.board->wait_for_datagrams(2));
        for (const std::string& d : rig.board->datagrams()) QCOMPARE(QString::fromStdString(d), datagram);
    }

    // A controller named by a host name whose lookup hangs (a silent name server): one lookup,
    // however many ticks, and their datagrams dropped; once the name has an address the stream
    // goes there without looking again; another name is looked up anew.
    void live_stream_to_a_host_name() {
        Rig rig(8888);  // the live stream's port
        auto names = std::make_shared<PendingLookups>();
        rig.manager->seams.resolve_host = [names](const std::string& name) { return names->lookup(name); };
        QTRY_COMPARE(rc::JobRunner::current().running(), 0);  // earlier tests' jobs are over
        const int jobs_before = 0;
        rig.host->field = QStringLiteral("controller.invalid");
        for (int tick = 0; tick < 250; ++tick) rig.manager->_stream_sim_to_hardware({double(tick % 100)});
        QCOMPARE(rc::JobRunner::current().running(), jobs_before + 1);  // the one lookup
        QTRY_COMPARE(names->asked(), (std::vector<std::string>{"controller.invalid"}));
        names->answer("controller.invalid", HOST);
        QTRY_COMPARE(rc::JobRunner::current().running(), jobs_before);
        QVERIFY(rig.board->datagrams().empty());  // nothing went anywhere while the name had no address
        for (int tick = 0; tick < 3; ++tick) rig.manager->_stream_sim_to_hardware({50});
        QVERIFY(rig.board->wait_for_datagrams(3));
        QCOMPARE(rig.board->datagrams().back(), std::string(R"({"cmd": "live_stream", "ch": [512, 0, 0, 0, 0]})"));
        QCOMPARE(rc::JobRunner::current().running(), jobs_before);
        QCOMPARE(names->asked().size(), size_t{1});

        // Another name: a lookup of its own, once; a name that is not found is not asked for again at
        // once.
        rig.host->field = QStringLiteral("other.invalid:8080");
        for (int tick = 0; tick < 50; ++tick) rig.manager->send_simulation_stream({7});
        QCOMPARE(rc::JobRunner::current().running(), jobs_before + 1);
        QTRY_COMPARE(names->asked(), (std::vector<std::string>{"controller.invalid", "other.invalid"}));
        names->answer("other.invalid", std::nullopt);
        QTRY_COMPARE(rc::JobRunner::current().running(), jobs_before);
        for (int tick = 0; tick < 50; ++tick) rig.manager->_stream_sim_to_hardware({7});
        QCOMPARE(rc::JobRunner::current().running(), jobs_before);
        QCOMPARE(rig.board->datagrams().size(), size_t{3});
    }

    void live_stream_silent_cases() {
        Rig rig(8888);  // the live stream's port
        rig.manager->_stream_sim_to_hardware({1, std::numeric_limits<double>::quiet_NaN()});
        rig.host->field = QStringLiteral("");  // the window's rule: the access point, unreachable here
        rig.manager->_stream_sim_to_hardware({1, 2, 3, 4, 5});
        rig.host->field = QStringLiteral("127.0.0.21");
        rig.manager->_stream_sim_to_hardware({7});
        QVERIFY(rig.board->wait_for_datagrams(1));
        QTest::qWait(100);
        QCOMPARE(rig.board->datagrams(), (std::vector<std::string>{R"({"cmd": "live_stream", "ch": [72, 0, 0, 0, 0]})"}));
    }
};

QTEST_GUILESS_MAIN(TestLinkManager)
#include "test_link_manager.moc"
