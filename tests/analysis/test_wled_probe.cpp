// The WLED probe against a scripted device on 127.0.0.2: retries and pauses, reply shapes, the
// hardware profile and LED pins taken from the configuration.
#include <QElapsedTimer>
#include <QTest>

#include "analysis/hardware_analyzer.h"
#include "fakes/http_device.h"
#include "fakes/testkit.h"

using rc::Json;
using rc::test::FakeReply;

namespace {
const char* kInfo = R"({"ver": "0.14.4", "brand": "WLED", "product": "FOSS", "mac": "f412fa3c5e81", "arch": "esp32"})";
}

class TestWledProbe : public QObject {
    Q_OBJECT
private slots:
    void attempts_and_pauses_data() {
        QTest::addColumn<int>("retries");
        QTest::addColumn<double>("delay");
        QTest::addColumn<int>("failures");  // answers that count as none before the real one
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("answers after one failure") << 2 << 0.1 << 1 << 2 << true;
        QTest::newRow("never: two requests") << 2 << 0.1 << 99 << 2 << false;
        QTest::newRow("zero retries: one attempt") << 0 << 0.1 << 99 << 1 << false;
        QTest::newRow("negative retries: one attempt") << -3 << 5.0 << 99 << 1 << false;
        QTest::newRow("delay below 0.1 is 0.1") << 3 << -1.0 << 99 << 3 << false;
    }
    void attempts_and_pauses() {
        QFETCH(int, retries);
        QFETCH(double, delay);
        QFETCH(int, failures);
        QFETCH(int, requests);
        QFETCH(bool, reachable);
        rc::test::FakeHttpDevice dev("127.0.0.2");
        std::vector<FakeReply> replies;
        for (int i = 0; i < std::min(failures, 3); ++i) replies.push_back({.status = 500});
        if (failures < 3) replies.push_back({.body = kInfo});
        dev.on("/json/info", replies);
        QElapsedTimer t;
        t.start();
        const Json probe = rc::HardwareAnalyzer(15.0, "/nonexistent/p.json").analyze_wled(QString::fromStdString(dev.host_port()), retries, delay);
        QCOMPARE(dev.count("/json/info"), requests);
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
        QTest::newRow("404") << QStringLiteral("404:") + kInfo << false;
        QTest::newRow("oversized") << "200:big" << false;
        QTest::newRow("object") << QStringLiteral("200:") + kInfo << true;
    }
    void info_replies() {
        QFETCH(QString, reply);
        QFETCH(bool, reachable);
        rc::test::FakeHttpDevice dev("127.0.0.2");
        FakeReply r{.status = reply.section(':', 0, 0).toInt(), .body = reply.section(':', 1).toStdString()};
        if (r.body == "big") r.body = "{\"a\": \"" + std::string(1024 * 1024, 'x') + "\"}";
        dev.on("/json/info", {r});
        const Json probe = rc::HardwareAnalyzer(15.0, "/nonexistent/p.json").analyze_wled(QString::fromStdString(dev.host_port()), 2, 0.1);
        JSON_COMPARE(probe["reachable"], reachable);
        QCOMPARE(dev.count("/json/info"), reachable ? 1 : 2);
        QCOMPARE(dev.count("/json/cfg"), reachable ? 2 : 0);  // no configuration scripted: 404 twice
    }

    void configuration_shapes_data() {
        QTest::addColumn<QString>("cfg");
        QTest::addColumn<QString>("profile");  // hardware_profile, one line
        QTest::addColumn<QString>("pins");
        QTest::newRow("buses, buttons, i2c")
            << R"({"hw": {"led": {"total": 60, "maxpwr": 850, "ins": [{"start": 0, "len": 30, "pin": [2, 4], "order": 0, "rev": false, "type": 22, "freq": 0}, "text", {"pin": [4, 5, 1.5, "x"]}]},
                  "btn": {"ins": [{"pin": [0], "type": 2}, {"type": 0}]}, "if": {"i2c-pin": [21, 22]}}})"
            << R"({"source":"wled_api","controller":{"brand":"WLED","product":"FOSS","architecture":"esp32"},"led":{"total":60,"maxpwr":850,"cct":null,"cr":null,"ic":null,"buses":[{"bus":1,"start":0,"length":30,"gpio":[2,4],"order":0,"reverse":false,"type":22,"frequency":0},{"bus":3,"start":null,"length":null,"gpio":[4,5,1.5,"x"],"order":null,"reverse":null,"type":null,"frequency":null}]},"buttons":[{"button":1,"gpio":[0],"type":2},{"button":2,"gpio":[],"type":0}],"i2c":[21,22]})"
            << "[2,4,5]";
        QTest::newRow("no hw")
            << R"({"id": 1})"
            << R"({"source":"wled_api","controller":{"brand":"WLED","product":"FOSS","architecture":"esp32"},"led":{"total":null,"maxpwr":null,"cct":null,"cr":null,"ic":null,"buses":[]},"buttons":[],"i2c":[]})"
            << "[]";
        QTest::newRow("hw null") << R"({"hw": null})" << "null" << "[]";
        QTest::newRow("hw array") << R"({"hw": [1]})" << "null" << "[]";
        QTest::newRow("pin a single number, i2c not a list")
            << R"({"hw": {"led": {"ins": [{"pin": 16}]}, "if": {"i2c-pin": 5}}})"
            << R"({"source":"wled_api","controller":{"brand":"WLED","product":"FOSS","architecture":"esp32"},"led":{"total":null,"maxpwr":null,"cct":null,"cr":null,"ic":null,"buses":[{"bus":1,"start":null,"length":null,"gpio":16,"order":null,"reverse":null,"type":null,"frequency":null}]},"buttons":[],"i2c":[]})"
            << "[]";
        QTest::newRow("btn not an object: no profile, pins kept")
            << R"({"hw": {"led": {"ins": [{"pin": [16]}]}, "btn": []}})" << "null" << "[16]";
    }
    void configuration_shapes() {
        QFETCH(QString, cfg);
        QFETCH(QString, profile);
        QFETCH(QString, pins);
        rc::test::FakeHttpDevice dev("127.0.0.2");
        dev.on("/json/info", {{.body = kInfo}});
        dev.on("/json/cfg", {{.body = cfg.toStdString()}});
        const Json probe = rc::HardwareAnalyzer(15.0, "/nonexistent/p.json").analyze_wled(QString::fromStdString(dev.host_port()), 2, 0.1);
        QCOMPARE(QString::fromStdString(probe["hardware_profile"].dump()), profile);
        QCOMPARE(QString::fromStdString(probe["led_pins"].dump()), pins);
        JSON_COMPARE(probe["config"], Json::parse(cfg.toStdString()));
        JSON_COMPARE(probe["architecture"], "esp32");
        JSON_COMPARE(probe["release"], nullptr);
        JSON_COMPARE(probe["source"], "wled_api");
    }

    void blank_host_and_post() {
        const Json probe = rc::HardwareAnalyzer(15.0, "/nonexistent/p.json").analyze_wled(QStringLiteral("  "), 5, 1.0);
        QCOMPARE(QString::fromStdString(probe.dump()),
                 QStringLiteral(R"({"reachable":false,"host":"  ","info":null,"config":null,"led_pins":[],"hardware_profile":null,"brand":null,"product":null,"release":null,"mac":null,"architecture":null,"source":null})"));
        rc::test::FakeHttpDevice dev("127.0.0.2");
        dev.on("/json/state", {{.body = R"({"success": true})"}});
        const Json reply = rc::HardwareAnalyzer::post_json(QString::fromStdString(dev.url("/json/state")), Json::parse(R"({"on": true})"));
        JSON_COMPARE(reply, Json::parse(R"({"success": true})"));
        JSON_COMPARE(rc::HardwareAnalyzer::query_json(QStringLiteral("http://127.0.0.2:1/none")), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestWledProbe)
#include "test_wled_probe.moc"
