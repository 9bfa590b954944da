// Bodies and datagrams sent to the controller, byte for byte, and how upload answers are read.
#include <QTest>

#include <cmath>
#include <limits>

#include "common/json.h"
#include "link/wire_formats.h"
#include "model/model.h"

using rc::Json;

// Lets QTest::addColumn and QFETCH carry the vector inside a QVariant. It has to stand at global
// scope, ahead of the tests that use it.
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// Sets the fields one by one and does not check the number of values, so tests can build steps
// with none, three or six of them.
rc::StepPtr step(int minute, std::vector<int> values, bool fade = true) {
    auto s = std::make_shared<rc::Step>();
    s->time_min = minute;
    s->brightness = std::move(values);
    s->fade = fade;
    return s;
}

}  // namespace

class TestWireFormats : public QObject {
    Q_OBJECT
private slots:
    // The steps go in as 600, 480, 480, 0 and come out sorted by minute. The two at 480 keep their
    // order, so the sort must be stable. Three values are filled with zeros to five, six are cut
    // to five, and none become five zeros.
    void upload_body_bytes() {
        rc::Mode mode("Grünlicht");
        mode.steps = {step(600, {10, 20, 30, 40, 50}), step(480, {1, 2, 3}, false),
                      step(480, {1, 2, 3, 4, 5, 6}), step(0, {})};
        mode.moon = true;
        // Called with false, the text keeps the ü as it is, which the expected body relies on.
        const std::string body = rc::compact_json(rc::preset_payload(mode), false);
        QCOMPARE(QString::fromStdString(body),
                 QStringLiteral(
                     R"({"software_version": "v3.1-FINAL", "template_id": "Grünlicht", "profile_name": "Grünlicht", )"
                     R"("timestamp": "2026-07-28", "effects": {"fading": {"enabled": false}, "weather": {"enabled": false, )"
                     R"("cloud_drift": false, "thunderstorm": false}, "moon": {"enabled": true}, "acclimation": )"
                     R"({"enabled": false, "days": 7.0, "start_time": 0.0}, "seasonal": {"enabled": false}, )"
                     R"("algae_guard": {"enabled": false}}, "timeline": [{"minute": 0, "fade": true, "values": [0, 0, 0, 0, 0]}, )"
                     R"({"minute": 480, "fade": false, "values": [1, 2, 3, 0, 0]}, )"
                     R"({"minute": 480, "fade": true, "values": [1, 2, 3, 4, 5]}, )"
                     R"({"minute": 600, "fade": true, "values": [10, 20, 30, 40, 50]}]})"));
        // Every flag of the mode reaches its member; an empty mode sends an empty timeline.
        rc::Mode all("A");
        // Sets seven flags at once. The moon is left out on purpose and has to stay false below,
        // so a flag wired to the wrong member shows up.
        all.smooth_fading = all.weather_sync = all.cloud_drift = all.thunderstorm = all.acclimation = all.seasonal =
            all.algae_guard = true;
        const Json fx = rc::preset_payload(all)["effects"];
        QCOMPARE(QString::fromStdString(rc::compact_json(fx)),
                 QStringLiteral(R"({"fading": {"enabled": true}, "weather": {"enabled": true, "cloud_drift": true, )"
                                R"("thunderstorm": true}, "moon": {"enabled": false}, "acclimation": {"enabled": true, )"
                                R"("days": 7.0, "start_time": 0.0}, "seasonal": {"enabled": true}, "algae_guard": {"enabled": true}})"));
        QCOMPARE(rc::compact_json(rc::preset_payload(all)["timeline"]), std::string("[]"));
    }

    // This body has no template_id and no timestamp but carries the voltage and an empty curves
    // object. The slot number 2 does not appear, because the mode brings its own name.
    void single_slot_body_bytes() {
        rc::Mode mode("Riff");
        mode.steps = {step(60, {5, 5, 5, 5, 5}, false)};
        QCOMPARE(QString::fromStdString(rc::compact_json(rc::single_slot_payload(&mode, 2, Json(24.5)), false)),
                 QStringLiteral(R"({"software_version": "v3.1-FINAL", "profile_name": "Riff", "voltage": 24.5, "curves": {}, )"
                                R"("effects": {"fading": {"enabled": false}, "weather": {"enabled": false, "cloud_drift": false, )"
                                R"("thunderstorm": false}, "moon": {"enabled": false}, "acclimation": {"enabled": false, "days": 7.0, )"
                                R"("start_time": 0.0}, "seasonal": {"enabled": false}, "algae_guard": {"enabled": false}}, )"
                                R"("timeline": [{"minute": 60, "fade": false, "values": [5, 5, 5, 5, 5]}]})"));
        // No mode: the slot's number names it; no project voltage: 12.
        const Json none = rc::single_slot_payload(nullptr, 3, Json());
        QCOMPARE(none["profile_name"].get<std::string>(), std::string("Slot_3"));
        // The null voltage turns into the whole number 12, not 12.0, which matters when the body
        // is compared as text.
        QCOMPARE(rc::compact_json(none["voltage"]), std::string("12"));
    }

    // Percent is scaled to 1023 and rounded: 10 gives 102.3 and so 102, 25 gives 255.75 and so
    // 256.
    void live_stream_datagram_data() {
        QTest::addColumn<std::vector<double>>("percents");
        QTest::addColumn<QString>("datagram");  // empty: nothing is sent
        QTest::newRow("whole") << std::vector<double>{100, 50, 0, 10, 25}
                               << R"({"cmd": "live_stream", "ch": [1023, 512, 0, 102, 256]})";
        // Values outside 0 to 100 pass through: 150 gives 1534.5 and so 1534, -10 gives -102. The
        // two small ones lie around rounding borders: 0.0489 gives just over 0.5 and 0.1466 just
        // under 1.5, both 1.
        QTest::newRow("unclamped") << std::vector<double>{150, -10, 0.0489, 0.1466, 12.5}
                                   << R"({"cmd": "live_stream", "ch": [1534, -102, 1, 1, 128]})";
        // No values still make a datagram, with five zeros; it is not the same as sending nothing.
        QTest::newRow("empty") << std::vector<double>{} << R"({"cmd": "live_stream", "ch": [0, 0, 0, 0, 0]})";
        QTest::newRow("three") << std::vector<double>{1, 2, 3} << R"({"cmd": "live_stream", "ch": [10, 20, 31, 0, 0]})";
        QTest::newRow("seven") << std::vector<double>{1, 2, 3, 4, 5, 6, 7}
                               << R"({"cmd": "live_stream", "ch": [10, 20, 31, 41, 51]})";
        // One value that is not finite drops the whole datagram; the sound values beside it are
        // not sent.
        QTest::newRow("nan") << std::vector<double>{1, std::nan(""), 3} << QString();
        QTest::newRow("inf") << std::vector<double>{std::numeric_limits<double>::infinity()} << QString();
    }
    void live_stream_datagram() {
        QFETCH(std::vector<double>, percents);
        QFETCH(QString, datagram);
        const auto packet = rc::live_stream_packet(percents);
        if (datagram.isEmpty()) {
            QVERIFY(!packet.has_value());
        } else {
            // Has to come before the dereference: QVERIFY leaves the function on failure, and
            // reading an empty optional is undefined.
            QVERIFY(packet.has_value());
            QCOMPARE(QString::fromStdString(*packet), datagram);
        }
    }

    void rounding_ties_go_to_even() {
        // 0.5 / 100 * 1023 etc. are not exact ties in binary; these are.
        QCOMPARE(rc::stream_pwm_value(50), 512LL);    // 511.5
        // This is the case that tells the rules apart: rounding half up would give 1535. For 511.5
        // both rules give 512.
        QCOMPARE(rc::stream_pwm_value(150), 1534LL);  // 1534.5
        // The product is far beyond the range of long long, where a plain conversion is undefined
        // in C++. The test asks for a positive result and leaves the exact number open.
        QCOMPARE(rc::stream_pwm_value(1e300) > 0, true);
    }

    void upload_answers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // Status 200 decides alone; a body that is not JSON, or none, does not change the outcome.
        QTest::newRow("200 any body") << 200 << "<html>" << int(rc::UploadOutcome::Stored) << "";
        QTest::newRow("200 no body") << 200 << "" << int(rc::UploadOutcome::Stored) << "";
        // The message decides, not the status: the same text means a full controller with 409 and
        // with 500.
        QTest::newRow("full 409") << 409 << R"({"message": "no_free_slots"})" << int(rc::UploadOutcome::SlotsFull) << "";
        QTest::newRow("full 500") << 500 << R"({"message": "no_free_slots"})" << int(rc::UploadOutcome::SlotsFull) << "";
        QTest::newRow("message") << 400 << R"({"message": "bad_json"})" << int(rc::UploadOutcome::Refused) << "bad_json";
        // A JSON object without a message still counts as a refusal and gets the fallback text.
        QTest::newRow("no message") << 500 << R"({"error": 1})" << int(rc::UploadOutcome::Refused) << "Unbekannter Fehler";
        QTest::newRow("not json") << 500 << "Internal error" << int(rc::UploadOutcome::Unreadable) << "";
        // Valid JSON is not enough, it has to be an object. The known text inside a list is not
        // looked for.
        QTest::newRow("json list") << 500 << R"(["no_free_slots"])" << int(rc::UploadOutcome::Unreadable) << "";
        QTest::newRow("empty") << 404 << "" << int(rc::UploadOutcome::Unreadable) << "";
    }
    // The kind travels as an int through the data table, so both sides are compared as plain
    // numbers. The message is checked in every row and is empty unless the upload was refused.
    void upload_answers() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, kind);
        QFETCH(QString, message);
        const rc::UploadOutcome o = rc::read_upload_answer(status, body.toStdString());
        QCOMPARE(int(o.kind), kind);
        QCOMPARE(QString::fromStdString(o.message), message);
    }
};

QTEST_GUILESS_MAIN(TestWireFormats)
#include "test_wire_formats.moc"
