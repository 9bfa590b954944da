// Matching a board's identity against the controller profiles, and loading the profiles file.
#include <QTemporaryDir>
#include <QTest>

#include "analysis/hardware_analyzer.h"
#include "common/files.h"
#include "fakes/testkit.h"

using rc::Json;

namespace {

// An analyzer whose profiles are `controllers` (no file involved).
rc::HardwareAnalyzer with_controllers(const Json& controllers) {
    rc::HardwareAnalyzer a(15.0, QStringLiteral("/nonexistent/controller_profiles.json"));
    a.profiles = Json::object();
    a.profiles["controllers"] = controllers;
    a.profiles_loaded = true;
    return a;
}

const Json kParsed = Json::parse(R"j({"chip_name": "ESP32-S3 (QFN56) (revision v0.2)", "revision": "0.2",
    "mac": "F4:12:FA:3C:5E:81", "flash_size": "16MB", "flash_manufacturer": "C8", "flash_device": "4018"})j");
const Json kUsb = Json::parse(R"({"vid": "303A", "pid": "4001"})");

}  // namespace

class TestControllerMatch : public QObject {
    Q_OBJECT
private slots:
    void scoring_data() {
        QTest::addColumn<QString>("controllers");
        QTest::addColumn<QString>("expected");  // status key score-or-confidence reasons
        QTest::newRow("vid any case") << R"({"a": {"usb_vid": "303a"}})" << "matched a 0.4 usb-vid";
        QTest::newRow("vid with 0x prefix never met") << R"({"a": {"usb_vid": "0x303A"}})" << "unknown - 0.0 -";
        QTest::newRow("pid mismatch drops, no partial credit")
            << R"({"a": {"usb_vid": "303A", "usb_pid": "1001"}})" << "unknown - 0.0 -";
        QTest::newRow("empty top-level hides hardware's")
            << R"({"a": {"usb_vid": "", "hardware": {"usb_vid": "FFFF", "mcu": "esp32"}}})" << "matched a 0.2 mcu";
        QTest::newRow("null top-level hides hardware's")
            << R"({"a": {"usb_pid": null, "mcu": "S3", "hardware": {"usb_pid": "FFFF"}}})" << "matched a 0.2 mcu";
        QTest::newRow("hardware requirement used")
            << R"({"a": {"hardware": {"usb_vid": "303A", "usb_pid": "4001", "mcu": "ESP32-S3"}}})"
            << "matched a 1.0 usb-vid,usb-pid,mcu";
        QTest::newRow("all six: 135 points, full confidence")
            << R"({"a": {"usb_vid": "303A", "usb_pid": "4001", "mcu": "esp32", "flash_manufacturer": "c8",
                        "flash_device": "4018", "chip_revision": "0.2"}})"
            << "matched a 1.0 usb-vid,usb-pid,mcu,flash-manufacturer,flash-device,chip-revision";
        QTest::newRow("flash ids only") << R"({"a": {"flash_manufacturer": "C8", "flash_device": 4018}})"
                                        << "matched a 0.3 flash-manufacturer,flash-device";
        QTest::newRow("nothing required never matches") << R"({"a": {"hardware": {}}})" << "unknown - 0.0 -";
        QTest::newRow("tie is ambiguous")
            << R"({"a": {"usb_vid": "303A", "usb_pid": "4001"}, "b": {"usb_vid": "303A", "usb_pid": "4001"}})"
            << "ambiguous - 0.0 -";
        QTest::newRow("best wins over file order")
            << R"({"low": {"usb_vid": "303A", "usb_pid": "4001"}, "high": {"usb_vid": "303A", "usb_pid": "4001", "mcu": "S3"}})"
            << "matched high 1.0 usb-vid,usb-pid,mcu";
        QTest::newRow("generic excluded") << R"({"a": {"generic": true, "usb_vid": "303A"}})" << "unknown - 0.0 -";
        QTest::newRow("soc type excluded") << R"({"a": {"controller_type": "SoC", "usb_vid": "303A"}})" << "unknown - 0.0 -";
        QTest::newRow("other type allowed") << R"({"a": {"controller_type": "board", "usb_vid": "303A"}})"
                                            << "matched a 0.4 usb-vid";
        QTest::newRow("non-object profile skipped") << R"({"x": 5, "a": {"usb_vid": "303A"}})" << "matched a 0.4 usb-vid";
        QTest::newRow("controllers empty") << R"({})" << "unknown - 0.0 -";
        QTest::newRow("controllers array") << R"([])" << "profiles_empty - 0.0 -";
    }
    void scoring() {
        QFETCH(QString, controllers);
        QFETCH(QString, expected);
        const auto a = with_controllers(Json::parse(controllers.toStdString()));
        const Json m = a.match_controller(kParsed, kUsb);
        QStringList reasons;
        for (const auto& r : m["match_method"]) reasons << QString::fromStdString(r.get<std::string>());
        const QString got = QStringLiteral("%1 %2 %3 %4")
                                .arg(QString::fromStdString(m["status"].get<std::string>()),
                                     m["profile_key"].is_null() ? QStringLiteral("-") : QString::fromStdString(m["profile_key"].get<std::string>()),
                                     QString::number(m["confidence"].get<double>(), 'f', 1),
                                     reasons.isEmpty() ? QStringLiteral("-") : reasons.join(QLatin1Char(',')));
        QCOMPARE(got, expected);
        // The record always has its seven keys in order.
        QStringList keys;
        for (const auto& [k, v] : m.items()) keys << QString::fromStdString(k);
        QCOMPARE(keys.join(QLatin1Char(' ')), QStringLiteral("status profile_key display_name confidence match_method mapping candidates"));
    }

    void candidates_and_mapping() {
        // Twelve candidates: the ten best, best first, equal scores in file order; the winner's mapping.
        Json controllers = Json::object();
        for (int i = 0; i < 11; ++i) controllers["p" + std::to_string(i)] = Json::parse(R"({"usb_vid": "303A"})");
        controllers["best"] = Json::parse(R"({"usb_vid": "303A", "usb_pid": "4001",
            "hardware": {"channel_mapping": {"l1 ": 16, "L2": 17, "PWM": 5}}})");
        const Json m = with_controllers(controllers).match_controller(kParsed, kUsb);
        JSON_COMPARE(m["status"], Json("matched"));
        JSON_COMPARE(m["display_name"], Json("best"));  // no display_name: the key
        JSON_COMPARE(m["mapping"], Json::parse(R"({"L1": 16, "L2": 17})"));
        QCOMPARE(m["candidates"].size(), std::size_t(10));
        JSON_COMPARE(m["candidates"][0]["key"], Json("best"));
        JSON_COMPARE(m["candidates"][1]["key"], Json("p0"));
        JSON_COMPARE(m["candidates"][9]["key"], Json("p8"));
        QCOMPARE(m["candidates"][1].dump(), std::string(R"({"key":"p0","display_name":"p0","score":40,"reasons":["usb-vid"],"mapping":null})"));

        // Ambiguous lists both in file order.
        const Json amb = with_controllers(Json::parse(R"({"x": {"usb_vid": "303A", "display_name": "X"}, "y": {"usb_vid": "303A"}})"))
                             .match_controller(kParsed, kUsb);
        QCOMPARE(amb["candidates"].size(), std::size_t(2));
        JSON_COMPARE(amb["candidates"][0]["display_name"], Json("X"));
        JSON_COMPARE(amb["mapping"], Json(nullptr));
    }

    void mapping_extraction_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("mapping");
        QTest::newRow("trim, upper, L only") << R"({"hardware": {"channel_mapping": {"l1 ": 16, "L2": 17, "PWM": 5}}})"
                                             << R"({"L1":16,"L2":17})";
        QTest::newRow("LED counts") << R"({"hardware": {"channel_mapping": {"LED": 2}}})" << R"({"LED":2})";
        QTest::newRow("later duplicate at earlier place")
            << R"({"hardware": {"channel_mapping": {"L1": 1, "L2": 2, "l1": 9}}})" << R"({"L1":9,"L2":2})";
        QTest::newRow("none qualifies") << R"({"hardware": {"channel_mapping": {"PWM": 5}}})" << "null";
        QTest::newRow("top-level mapping ignored") << R"({"channel_mapping": {"L1": 5}})" << "null";
        QTest::newRow("hardware not an object") << R"({"hardware": [1]})" << "null";
    }
    void mapping_extraction() {
        QFETCH(QString, profile);
        QFETCH(QString, mapping);
        QCOMPARE(QString::fromStdString(rc::HardwareAnalyzer::extract_mapping(Json::parse(profile.toStdString())).dump()), mapping);
    }

    void normalize() {
        QCOMPARE(rc::HardwareAnalyzer::normalize(Json("ESP32-S3 (QFN56)")), QStringLiteral("esp32s3qfn56"));
        QCOMPARE(rc::HardwareAnalyzer::normalize(Json(nullptr)), QString());
        QCOMPARE(rc::HardwareAnalyzer::normalize(Json(true)), QStringLiteral("true"));
    }

    void loading_data() {
        QTest::addColumn<QByteArray>("content");  // empty: no file
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("status");
        QTest::newRow("missing file") << QByteArray() << false << "profiles_unavailable";
        QTest::newRow("top level array") << QByteArray("[]") << false << "profiles_unavailable";
        QTest::newRow("broken json") << QByteArray("{\"controllers\": ") << false << "profiles_unavailable";
        QTest::newRow("no controllers") << QByteArray("{\"other\": 1}") << true << "profiles_empty";
        QTest::newRow("shipped file") << QByteArray("shipped") << true << "matched";
    }
    void loading() {
        QFETCH(QByteArray, content);
        QFETCH(bool, loaded);
        QFETCH(QString, status);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("controller_profiles.json"));
        if (content == "shipped")
            QFile::copy(QStringLiteral(REEFCANVAS_BUILD_DIR "/controller_profiles.json"), path);
        else if (!content.isEmpty())
            rc::write_file_atomic(path, content);
        const rc::HardwareAnalyzer a(1, path);
        QCOMPARE(a.timeout, 3.0);
        QCOMPARE(*a.profile_path, path);
        QCOMPARE(a.profiles_loaded, loaded);
        const Json usb = Json::parse(R"({"vid": "303A", "pid": "1001"})");
        const Json m = a.match_controller(kParsed, usb);
        QCOMPARE(QString::fromStdString(m["status"].get<std::string>()), status);
        if (status == "matched") {
            // The shipped five-channel board: VID, PID and MCU.
            JSON_COMPARE(m["confidence"], Json(1.0));
            QCOMPARE(m["mapping"].size(), std::size_t(5));
        }
    }
};

QTEST_GUILESS_MAIN(TestControllerMatch)
#include "test_controller_match.moc"
