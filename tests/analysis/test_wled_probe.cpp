// The WLED probe against a scripted device on 127.0.0.2: retries and pauses, reply shapes, the
// hardware profile and LED pins taken from the configuration.
#include <QElapsedTimer>
#include <QTest>

#include "analysis/hardware_analyzer.h"
#include "sim/fake_controller.h"
#include "fakes/testkit.h"

using rc::Json;
using rc::test::FakeReply;

namespace {

// Port 0 asks the system for a free port, so tests read the address back from the running device
// instead of assuming one.
rc::test::FakeController::Options device() { return {.host = "127.0.0.2", .http_port = 0, .udp_port = -1}; }

// The first replies in order, the last one standing.
void script(rc::test::FakeController& dev, const std::string& path, const std::vector<FakeReply>& replies) {
    // Needs at least one reply, since back() on an empty list is undefined. Writing i + 1 < size()
    // avoids the wraparound that size() - 1 would have at zero.
    for (std::size_t i = 0; i + 1 < replies.size(); ++i) dev.script_once("GET", path, replies[i]);
    dev.script("GET", path, replies.back());
}

// Cast to int because QCOMPARE wants both sides of one type and the expected counts are int
// columns.
int count(const rc::test::FakeController& dev, const std::string& path) { return int(dev.requests_to(path).size()); }

// The expected profiles below repeat this brand, product and arch, so a change here must be made
// there too. It has no "release" key, which is why that field is expected to be null.
const char* kInfo = R"({"ver": "0.14.4", "brand": "WLED", "product": "FOSS", "mac": "f412fa3c5e81", "arch": "esp32"})";
}

// Each case that needs a device creates its own, so request counts start at zero and no scripted
// reply carries over to the next row.
class TestWledProbe : public QObject {
    Q_OBJECT
private slots:
    // The retries column is the total number of attempts, not the repeats after the first: 2 means
    // two requests, and values below 1 still give one.
    void attempts_and_pauses_data() {
        QTest::addColumn<int>("retries");
        QTest::addColumn<double>("delay");
        QTest::addColumn<int>("failures");  // answers that count as none before the real one
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("answers after one failure") << 2 << 0.1 << 1 << 2 << true;
        QTest::newRow("never: two requests") << 2 << 0.1 << 99 << 2 << false;
        QTest::newRow("zero retries: one attempt") << 0 << 0.1 << 99 << 1 << false;
        // The long delay is deliberate: a pause after the only attempt would take 5 s and break
        // the 4 s limit checked at the end of the test.
        QTest::newRow("negative retries: one attempt") << -3 << 5.0 << 99 << 1 << false;
        // Three attempts have two pauses between them, so the run must last at least 100 * 2 - 10
        // = 190 ms. Without the lower bound on the delay it would finish sooner.
        QTest::newRow("delay below 0.1 is 0.1") << 3 << -1.0 << 99 << 3 << false;
    }
    void attempts_and_pauses() {
        QFETCH(int, retries);
        QFETCH(double, delay);
        QFETCH(int, failures);
        QFETCH(int, requests);
        QFETCH(bool, reachable);
        rc::test::FakeController dev(device());
        std::vector<FakeReply> replies;
        // 99 stands for a device that never answers properly. Three 500 replies are enough for it,
        // as the last one stays in place for further requests; with 1 failure the list is one 500,
        // then the good reply.
        for (int i = 0; i < std::min(failures, 3); ++i) replies.push_back(FakeReply::json(500, ""));
        if (failures < 3) replies.push_back(FakeReply::json(200, kInfo));
        script(dev, "/json/info", replies);
        QElapsedTimer t;
        // Started after the device is set up, so only the probe itself is timed.
        t.start();
        const Json probe = rc::HardwareAnalyzer(15.0, "/nonexistent/p.json").analyze_wled(QString::fromStdString(dev.address()), retries, delay);
        QCOMPARE(count(dev, "/json/info"), requests);
        JSON_COMPARE(probe["reachable"], reachable);
        // Pauses follow every failed attempt but the last: at least 0.1 s each.
        QVERIFY(t.elapsed() >= 100 * (requests - 1) - 10);
        if (retries < 1) QVERIFY(t.elapsed() < 4000);  // a 5 s delay never applies with one attempt
    }

    void info_replies_data() {
        QTest::addColumn<QString>("reply");  // status:body
        QTest::addColumn<bool>("reachable");
        QTest::newRow("empty object") << "200:{}" << false;
        QTest::newRow("array") << "200:[1]" << false;
        QTest::newRow("plain value") << "200:5" << false;
        QTest::newRow("not json") << "200:<html>" << false;
        // The body is a good info object, so the status alone must make the probe refuse it.
        QTest::newRow("404") << QStringLiteral("404:") + kInfo << false;
        QTest::newRow("oversized") << "200:big" << false;
        QTest::newRow("object") << QStringLiteral("200:") + kInfo << true;
    }
    // Replies of the wrong shape are retried just like failed requests: both attempts are used up
    // before the device counts as unreachable.
    void info_replies() {
        QFETCH(QString, reply);
        QFETCH(bool, reachable);
        rc::test::FakeController dev(device());
        // The second section runs from the first colon to the end, so the colons inside the JSON
        // body survive the split.
        FakeReply r = FakeReply::json(reply.section(':', 0, 0).toInt(), reply.section(':', 1).toStdString());
        // Stays valid JSON, 9 bytes over 1 MiB, so it is the size and not the syntax that gets it
        // refused.
        if (r.body == "big") r.body = "{\"a\": \"" + std::string(1024 * 1024, 'x') + "\"}";
        script(dev, "/json/info", {r});
        const Json probe = rc::HardwareAnalyzer(15.0, "/nonexistent/p.json").analyze_wled(QString::fromStdString(dev.address()), 2, 0.1);
        JSON_COMPARE(probe["reachable"], reachable);
        QCOMPARE(count(dev, "/json/info"), reachable ? 1 : 2);
        QCOMPARE(count(dev, "/json/cfg"), reachable ? 2 : 0);  // no configuration scripted: 404 twice
    }

    void configuration_shapes_data() {
        QTest::addColumn<QString>("cfg");
        QTest::addColumn<QString>("profile");  // hardware_profile, one line
        QTest::addColumn<QString>("pins");
        // The "text" entry yields no bus but still uses up a number, so the next bus is 3. The
        // profile keeps each pin list as it came, while led_pins takes whole numbers only and each
        // once: 2, 4, then 5, without the second 4, 1.5 and "x".
        QTest::newRow("buses, buttons, i2c")
            << R"({"hw": {"led": {"total": 60, "maxpwr": 850, "ins": [{"start": 0, "len": 30, "pin": [2, 4], "order": 0, "rev": false, "type": 22, "freq": 0}, "text", {"pin": [4, 5, 1.5, "x"]}]},
                  "btn": {"ins": [{"pin": [0], "type": 2}, {"type": 0}]}, "if": {"i2c-pin": [21, 22]}}})"
            << R"({"source":"wled_api","controller":{"brand":"WLED","product":"FOSS","architecture":"esp32"},"led":{"total":60,"maxpwr":850,"cct":null,"cr":null,"ic":null,"buses":[{"bus":1,"start":0,"length":30,"gpio":[2,4],"order":0,"reverse":false,"type":22,"frequency":0},{"bus":3,"start":null,"length":null,"gpio":[4,5,1.5,"x"],"order":null,"reverse":null,"type":null,"frequency":null}]},"buttons":[{"button":1,"gpio":[0],"type":2},{"button":2,"gpio":[],"type":0}],"i2c":[21,22]})"
            << "[2,4,5]";
        // A missing "hw" still gives a profile with empty fields; the next two rows show that an
        // "hw" that is present but not an object gives null.
        QTest::newRow("no hw")
            << R"({"id": 1})"
            << R"({"source":"wled_api","controller":{"brand":"WLED","product":"FOSS","architecture":"esp32"},"led":{"total":null,"maxpwr":null,"cct":null,"cr":null,"ic":null,"buses":[]},"buttons":[],"i2c":[]})"
            << "[]";
        QTest::newRow("hw null") << R"({"hw": null})" << "null" << "[]";
        QTest::newRow("hw array") << R"({"hw": [1]})" << "null" << "[]";
        // The single number is copied to gpio as it is but adds nothing to led_pins, which reads
        // lists only.
        QTest::newRow("pin a single number, i2c not a list")
            << R"({"hw": {"led": {"ins": [{"pin": 16}]}, "if": {"i2c-pin": 5}}})"
            << R"({"source":"wled_api","controller":{"brand":"WLED","product":"FOSS","architecture":"esp32"},"led":{"total":null,"maxpwr":null,"cct":null,"cr":null,"ic":null,"buses":[{"bus":1,"start":null,"length":null,"gpio":16,"order":null,"reverse":null,"type":null,"frequency":null}]},"buttons":[],"i2c":[]})"
            << "[]";
        // The pins do not depend on the profile: a bad "btn" loses the whole profile, yet 16 is
        // still found.
        QTest::newRow("btn not an object: no profile, pins kept")
            << R"({"hw": {"led": {"ins": [{"pin": [16]}]}, "btn": []}})" << "null" << "[16]";
    }
    void configuration_shapes() {
        QFETCH(QString, cfg);
        QFETCH(QString, profile);
        QFETCH(QString, pins);
        rc::test::FakeController dev(device());
        script(dev, "/json/info", {FakeReply::json(200, kInfo)});
        script(dev, "/json/cfg", {FakeReply::json(200, cfg.toStdString())});
        const Json probe = rc::HardwareAnalyzer(15.0, "/nonexistent/p.json").analyze_wled(QString::fromStdString(dev.address()), 2, 0.1);
        // Compared as text, so key order and number format count as well as the values.
        QCOMPARE(QString::fromStdString(probe["hardware_profile"].dump()), profile);
        QCOMPARE(QString::fromStdString(probe["led_pins"].dump()), pins);
        // The configuration is handed back whole, even in the rows where no profile could be made
        // from it.
        JSON_COMPARE(probe["config"], Json::parse(cfg.toStdString()));
        JSON_COMPARE(probe["architecture"], "esp32");
        JSON_COMPARE(probe["release"], nullptr);
        JSON_COMPARE(probe["source"], "wled_api");
    }

    void blank_host_and_post() {
        // The result for a blank host has the full set of keys, with the host returned untrimmed.
        const Json probe = rc::HardwareAnalyzer(15.0, "/nonexistent/p.json").analyze_wled(QStringLiteral("  "), 5, 1.0);
        QCOMPARE(QString::fromStdString(probe.dump()),
                 QStringLiteral(R"({"reachable":false,"host":"  ","info":null,"config":null,"led_pins":[],"hardware_profile":null,"brand":null,"product":null,"release":null,"mac":null,"architecture":null,"source":null})"));
        rc::test::FakeController dev(device());
        dev.script("POST", "/json/state", FakeReply::json(200, R"({"success": true})"));
        const Json reply = rc::HardwareAnalyzer::post_json(QString::fromStdString("http://" + dev.address() + "/json/state"),
                                                           Json::parse(R"({"on": true, "name": "Grün"})"));
        JSON_COMPARE(reply, Json::parse(R"({"success": true})"));
        const auto sent = dev.requests_to("/json/state");
        // Guards the indexing below, as a failed QCOMPARE leaves the test function.
        QCOMPARE(sent.size(), std::size_t(1));
        // The exact bytes matter: ü is sent as an escape, a space follows each colon and comma,
        // and the keys keep their given order (sorted, "name" would come first).
        QCOMPARE(sent[0].body, std::string(R"({"on": true, "name": "Gr\u00fcn"})"));
        QCOMPARE(sent[0].header("User-Agent"), std::string("Reefcanvas-HardwareAnalyzer/1.0"));
        QCOMPARE(sent[0].header("Content-Type"), std::string("application/json"));
        // Relies on nothing listening on port 1: a failed request must come back as null.
        JSON_COMPARE(rc::HardwareAnalyzer::query_json(QStringLiteral("http://127.0.0.2:1/none")), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestWledProbe)
#include "test_wled_probe.moc"
