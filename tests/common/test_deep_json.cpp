// Every reader of JSON from outside (controller, board, services, files) refuses a document nested
// far deeper than the parse limit, without walking it: the process must survive and the reader take
// its failure path.
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <string>

#include "assistant/ai_schedule.h"
#include "assistant/dictation.h"
#include "common/files.h"
#include "common/json.h"
#include "effects/weather_sync.h"
#include "link/clock.h"
#include "link/discovery.h"
#include "link/wifi_credentials.h"
#include "link/wire_formats.h"

namespace {

using Reader = std::function<bool(const std::string& deep)>;  // true: the reader refused the text

// Wraps the number 1 in depth containers, using loops so that building the text cannot exhaust the
// stack itself: depth 2 gives [[1]] or {"a": {"a": 1}}. The closing character must match the
// opening one, and an opening character other than { produces lists.
std::string nested(std::size_t depth, char open, char close) {
    std::string s;
    s.reserve(depth * 2 + 2);
    for (std::size_t i = 0; i < depth; ++i) s += open == '{' ? "{\"a\": " : "[";
    s += "1";
    for (std::size_t i = 0; i < depth; ++i) s += close;
    return s;
}

}  // namespace

// Lets QVariant carry a Reader, which addColumn and QFETCH need. It specialises a Qt template, so
// it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Reader)

class TestDeepJson : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this first and then runs refused_everywhere once per row; the two are paired
    // by the _data suffix. A reader added through rows is tried with both shapes.
    void refused_everywhere_data() {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<QString>("shape");
        const auto rows = [](const char* name, Reader reader) {
            QTest::newRow((std::string(name) + ", lists").c_str()) << reader << "[";
            QTest::newRow((std::string(name) + ", objects").c_str()) << reader << "{";
        };
        rows("strict text parse", [](const std::string& d) {
            rc::Json out;
            std::string error;
            // The parse runs first and fills error. Demanding the word "nesting" keeps a refusal
            // for some other reason, such as malformed text, from passing.
            return !rc::parse_json_text(d, &out, &error) && error.find("nesting") != std::string::npos;
        });
        rows("lenient parse", [](const std::string& d) { return rc::parse_json_or_discarded(d).is_discarded(); });
        rows("upload answer", [](const std::string& d) {
            return rc::read_upload_answer(400, "{\"message\": " + d + "}").kind == rc::UploadOutcome::Unreadable;
        });
        rows("clock answer", [](const std::string& d) {
            return rc::read_rtc_answer("{\"rtc\": " + d + "}").kind == rc::RtcReadBack::Unreadable;
        });
        // A well-formed clock beside a deep member: only the depth limit refuses this one.
        rows("clock answer, deep extra member", [](const std::string& d) {
            return rc::read_rtc_answer("{\"rtc\": [2026, 4, 7, 2, 9, 5, 3, 0], \"x\": " + d + "}").kind ==
                   rc::RtcReadBack::Unreadable;
        });
        rows("identity answer", [](const std::string& d) {
            return !rc::read_hardware_id_reply("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"hardware_id\": \"X\", \"ssid\": " +
                                               d + "}");
        });
        rows("speech answer", [](const std::string& d) { return !rc::transcript_from_reply("{\"result\": " + d + "}"); });
        rows("AI answer", [](const std::string& d) {
            // The deep text travels as a string inside a shallow envelope, and serialising escapes
            // its quotes. The depth therefore shows only when the reply's text is parsed as JSON
            // in its own right.
            return !rc::points_from_ai_reply(rc::compact_json(
                rc::Json{{"candidates", {{{"content", {{"parts", {{{"text", "[{\"min\": 5, \"bright\": " + d + "}]"}}}}}}}}}}));
        });
        rows("weather answer", [](const std::string& d) {
            return !rc::parse_weather_reply(0, "{\"current\": {\"cloud_cover\": 5, \"weather_code\": 1, \"x\": " + d + "}}");
        });
        rows("Wi-Fi settings file", [](const std::string& d) {
            // A fresh directory for each call, removed with its file when the lambda returns, so
            // the rows share nothing.
            QTemporaryDir dir;
            const QString path = dir.filePath("wifi.json");
            const std::string text = "{\"ssid\": \"Reef\", \"deep\": " + d + "}";
            rc::write_file_atomic(path, text);
            return !rc::read_wifi_config(path);
        });
    }
    void refused_everywhere() {
        QFETCH(Reader, reader);
        QFETCH(QString, shape);
        const char open = shape == "[" ? '[' : '{';
        // 100,000 levels make about 200 KB of lists or 700 KB of objects. A reader that recursed
        // through them could overflow the stack and end the whole test program, not just fail its
        // row.
        QVERIFY(reader(nested(100000, open, open == '[' ? ']' : '}')));
    }

    // Up to the limit a document is read whole; one level more is refused. The limit refuses
    // depth, not size.
    void depth_at_the_limit_is_read_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("read");
        for (const char* shape : {"[", "{"}) {
            const std::string s = shape;
            // Qt Test checks each streamed value against its column's type, so the limit has to be
            // an int here.
            QTest::newRow((s + " one under the limit").c_str()) << rc::kMaxJsonDepth - 1 << shape << true;
            QTest::newRow((s + " exactly the limit").c_str()) << rc::kMaxJsonDepth << shape << true;
            QTest::newRow((s + " one over the limit").c_str()) << rc::kMaxJsonDepth + 1 << shape << false;
        }
    }
    void depth_at_the_limit_is_read() {
        QFETCH(int, depth);
        QFETCH(QString, shape);
        QFETCH(bool, read);
        const char open = shape == "[" ? '[' : '{';
        const std::string text = nested(std::size_t(depth), open, open == '[' ? ']' : '}');
        rc::Json out;
        std::string error;
        QCOMPARE(rc::parse_json_text(text, &out, &error), read);
        if (!read) {
            QVERIFY(error.find("nesting") != std::string::npos);
            // A refused text leaves no document to descend into.
            return;
        }
        // The innermost value is there, `depth` containers down.
        const rc::Json* at = &out;
        // Each step enters the only child: for [[1]], depth 2, the first reaches [1] and the
        // second 1. Stopping at the number shows that no level was dropped or cut off.
        for (int i = 0; i < depth; ++i) at = open == '[' ? &(*at)[0] : &(*at)["a"];
        QVERIFY(*at == rc::Json(1));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include below
// supplies the meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDeepJson)
#include "test_deep_json.moc"
