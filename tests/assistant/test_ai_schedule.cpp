// The schedule assistant's computation: the local parser, the AI request and every kind of
// service answer (through a stand-in service on loopback), and the review and export rules.
#include <QFile>
#include <QtTest>
#include <future>

#include "assistant/ai_schedule.h"
#include "sim/assistant_services.h"
#include "fakes/testkit.h"
#include "fakes/trickle_server.h"

using namespace rc;
using rc::test::FakeAiService;

namespace {

// Points as "min:v" for points whose five values are equal ("min:a,b,c,d,e" otherwise).
QString points_text(const Json& points) {
    // Turns a schedule into one comparable line: five values of 50 at minute 480 give "480:50",
    // while 50, 40, 30, 20, 10 give "480:50,40,30,20,10".
    QStringList out;
    for (const Json& p : points) {
        const Json& b = p.at("bright");
        // The short form needs exactly five values, so a list of three equal ones is still written
        // out in full and a wrong length shows up in the comparison.
        bool equal = b.size() == 5;
        // An empty list skips this loop, so b[0] is not touched when there is no first value.
        for (const Json& v : b) equal = equal && v == b[0];
        QStringList values;
        for (const Json& v : b) values << QString::fromStdString(v.dump());
        out << QStringLiteral("%1:%2").arg(QString::fromStdString(p.at("min").dump()),
                                          equal ? values[0] : values.join(','));
    }
    return out.join(' ');
}

// The "100%" counts twice in the local parser: as a percentage and as the hours 10 and 0. That is
// why the answer below has points at minutes 0 and 600 beside 8:00 (480).
const std::string kPrompt = "Morgens 8:00 50%, Mittag 100%";
const QString kLocal = QStringLiteral("0:0 480:50 600:100");  // the local parser's answer to kPrompt

// The time-out is left at its default, which the late-answer row of service_answers relies on.
AiServiceConfig config_for(const FakeAiService& ai) {
    AiServiceConfig c;
    c.endpoint = ai.endpoint();
    // The slash and the plus are characters that URL encoding would alter;
    // request_body_matches_golden_bytes checks that the service sees the key unchanged.
    c.key = "k/ey+1";
    return c;
}

}  // namespace

// Most of these tests tell the service's answer from the local parser's by the points alone, so a
// service plan used here has to differ from what the parser makes of the same prompt.
class TestAiSchedule : public QObject {
    Q_OBJECT
private slots:
    // The rows show one pattern: times are sorted and made unique, the first point gets 0, and the
    // percentages fill the following points in the order they were written. Where percentages run
    // out, the second point gets 30, the third 80 and later ones 0.
    void local_parser_data() {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("points");
        // Expected when no valid time is found: dark at 0:00, 6:00 and 18:00, with 80 at noon.
        const QString fallback = QStringLiteral("0:0 360:0 720:80 1080:0");
        // The times are 8:00, 13:00 and 21:30 plus hours 10 and 0 from "100%". Sorted, the second
        // and third points take 50 and 100, so 100 lands on 10:00 (600) and not on 13:00 (780).
        QTest::newRow("times and percents") << "8:00 50%, 13:00 100%, 21:30" << "0:0 480:50 600:100 780:0 1290:0";
        QTest::newRow("100% is hour 10 and 0") << "Mittag 100%" << "0:0 600:100";
        QTest::newRow("range") << "6:30 bis 20:00" << "390:0 1200:30";
        // "20%" also counts as hour 20 and adds minute 1200, while 40 and 90 are no valid hours.
        // The percentages 40, 90 and 20 then go to the second, third and fourth points.
        QTest::newRow("percent also a time") << "9:00 40 % 12:00 90% 18:00 20% 22:00"
                                             << "540:0 720:40 1080:90 1200:20 1320:0";
        QTest::newRow("hour only") << "7 Uhr" << "420:0";
        // The digits split into hours 12 and 3, which sort to minutes 180 and 720; the second
        // point takes the default 30.
        QTest::newRow("three digits") << "123" << "180:0 720:30";
        QTest::newRow("default after two") << "1 2 3 4" << "60:0 120:30 180:80 240:0";
        QTest::newRow("same time twice") << "8:00 und 8:00" << "480:0";
        // "150%" also gives hours 15 and 0, so the points are 0, 360, 540 and 900. The 150 goes to
        // 360 as written, 540 takes the default 80 and 900 takes 0.
        QTest::newRow("150% unclamped") << "6:00 150% 9:00" << "0:0 360:150 540:80 900:0";
        QTest::newRow("hour 25") << "25:00" << fallback;
        QTest::newRow("minute 75") << "8:75" << fallback;
        QTest::newRow("no digits") << "Licht an" << fallback;
        // Digits of another script count like 0 to 9: the text reads 8:00, 50% and 12:00.
        QTest::newRow("other script digits") << QString::fromUtf8("٨:٠٠ ٥٠% ١٢:٠٠") << "480:0 720:50";
    }
    void local_parser() {
        QFETCH(QString, prompt);
        QFETCH(QString, points);
        QCOMPARE(points_text(parse_schedule_locally(prompt.toStdString())), points);
    }

    // Changes the returned schedule and asks again; a reference to shared data would let the 99
    // show up in the second answer.
    void default_schedule_is_a_fresh_copy() {
        Json a = default_ai_schedule();
        a[0]["min"] = 99;
        QCOMPARE(points_text(default_ai_schedule()), QStringLiteral("0:0 360:0 720:80 1080:0"));
    }

    void request_body_matches_golden_bytes() {
        FakeAiService ai;
        // The local parser would also find minutes 0 and 600 in this prompt, so a single point at
        // 480 proves that the service's answer was used.
        ai.reply(200, FakeAiService::candidate(R"([{"min": 480, "bright": [50, 50, 50, 50, 50]}])"));
        const Json points = calculate_ai_schedule("Morgens 8:00 50% Grün 🌅, Mittag 100%", config_for(ai));
        QCOMPARE(points_text(points), QStringLiteral("480:50"));
        const auto seen = ai.requests();
        QCOMPARE(seen.size(), size_t(1));
        QFile golden(rc::test::fixture(QStringLiteral("assistant/ai_request_umlaut_emoji.json")));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        // The raw bytes are compared, not the parsed JSON, so key order, spacing and the way
        // umlauts and emoji are written all count.
        QCOMPARE(QByteArray::fromStdString(seen[0].body), golden.readAll());
        QCOMPARE(seen[0].key, std::string("k/ey+1"));
        QCOMPARE(seen[0].content_type, std::string("application/json"));
    }

    void service_answers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("delay_ms");
        QTest::addColumn<QString>("points");
        // Wraps a schedule text in the service's answer envelope. Rows that test the envelope
        // itself give the body without it.
        auto text = [](const char* t) { return QString::fromStdString(FakeAiService::candidate(t)); };
        QTest::newRow("valid") << 200 << text(R"([{"min": 480, "bright": [50, 40, 30, 20, 10]}, {"min": 1200, "bright": [0, 0, 0, 0, 0]}])")
                               << 0 << "480:50,40,30,20,10 1200:0";
        QTest::newRow("unsorted") << 200 << text(R"([{"min": 720, "bright": [9,9,9,9,9]}, {"min": 60, "bright": [1,1,1,1,1]}])")
                                  << 0 << "60:1 720:9";
        // The sort has to be stable: the two points at 480 stay in the order 2, 3 behind the one
        // at 300.
        QTest::newRow("duplicate minutes keep answer order")
            << 200 << text(R"([{"min": 480, "bright": [2,2,2,2,2]}, {"min": 300, "bright": [1,1,1,1,1]}, {"min": 480, "bright": [3,3,3,3,3]}])")
            << 0 << "300:1 480:2 480:3";
        QTest::newRow("blank around the text") << 200 << text("\n  [{\"min\": 5, \"bright\": [7,7,7,7,7]}]  \n") << 0 << "5:7";
        QTest::newRow("values over 100 kept") << 200 << text(R"([{"min": 0, "bright": [150, 150, 150, 150, 150]}])")
                                              << 0 << "0:150";
        QTest::newRow("empty list") << 200 << text("[]") << 0 << kLocal;
        QTest::newRow("markdown fence") << 200 << text("```json\n[{\"min\": 5}]\n```") << 0 << kLocal;
        QTest::newRow("body not json") << 200 << "<html>busy</html>" << 0 << kLocal;
        QTest::newRow("no candidates") << 200 << R"({"promptFeedback": {}})" << 0 << kLocal;
        // The body holds a usable plan, so only the status can be the reason for falling back.
        QTest::newRow("status 500") << 500 << text(R"([{"min": 5, "bright": [7,7,7,7,7]}])") << 0 << kLocal;
        QTest::newRow("an object") << 200 << text(R"({"min": 480, "bright": [50,50,50,50,50]})") << 0 << kLocal;
        // One past the last minute of a day, which is 1439 (23:59).
        QTest::newRow("min 1440") << 200 << text(R"([{"min": 1440, "bright": [5,5,5,5,5]}])") << 0 << kLocal;
        QTest::newRow("min missing") << 200 << text(R"([{"bright": [5,5,5,5,5]}])") << 0 << kLocal;
        QTest::newRow("min fraction") << 200 << text(R"([{"min": 480.5, "bright": [5,5,5,5,5]}])") << 0 << kLocal;
        QTest::newRow("value not a number") << 200 << text(R"([{"min": 480, "bright": ["hell",5,5,5,5]}])") << 0 << kLocal;
        // Code that descends into such a value by recursion can exhaust the stack. The test
        // expects the normal fallback instead of a crash.
        const std::string deep = std::string(200000, '[') + std::string(200000, ']');
        QTest::newRow("bright nested 200,000 deep")
            << 200 << text(("[{\"min\": 5, \"bright\": " + deep + "}]").c_str()) << 0 << kLocal;
        // Seven seconds lie beyond the default time-out of six, so a good plan arrives too late to
        // be used.
        QTest::newRow("answer after the time-out") << 200 << text(R"([{"min": 5, "bright": [7,7,7,7,7]}])") << 7000
                                                   << kLocal;
    }
    void service_answers() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, delay_ms);
        QFETCH(QString, points);
        FakeAiService ai;
        ai.reply(status, body.toStdString(), delay_ms);
        QCOMPARE(points_text(calculate_ai_schedule(kPrompt, config_for(ai))), points);
        // Exactly one request per row: a bad or late answer leads to the local parser, not to a
        // second try.
        QCOMPARE(ai.requests().size(), size_t(1));
        QCOMPARE(ai.requests()[0].body, ai_request_body(kPrompt));
    }

    void unconfigured_or_unreachable_service_uses_the_local_parser() {
        FakeAiService ai;
        AiServiceConfig no_key = config_for(ai);
        // With the endpoint kept and only the key missing, no request may go out; the next case
        // lacks both settings.
        no_key.key.clear();
        QCOMPARE(points_text(calculate_ai_schedule(kPrompt, no_key)), kLocal);
        QCOMPARE(points_text(calculate_ai_schedule(kPrompt, AiServiceConfig{})), kLocal);
        QVERIFY(ai.requests().empty());
        AiServiceConfig closed;
        // Here both settings are present, so a connection is attempted, but the test starts no
        // server at this loopback port.
        closed.endpoint = "http://127.0.0.2:9/v1beta/models/fake-model:generateContent";
        closed.key = "k";
        QCOMPARE(points_text(calculate_ai_schedule(kPrompt, closed)), kLocal);
    }

    // A service that keeps sending a byte now and then must not hold the request past its time-out.
    void trickling_service_is_cut_at_the_deadline() {
        FakeAiService ai;
        ai.trickle(true);
        AiServiceConfig config = config_for(ai);
        config.timeout_s = 1.0;
        // The call runs on another thread so that a request that hangs is reported by wait_for()
        // below. The configuration is captured by value and does not depend on the test's locals.
        auto result = std::async(std::launch::async, [config] { return calculate_ai_schedule(kPrompt, config); });
        QVERIFY(result.wait_for(std::chrono::seconds(30)) == std::future_status::ready);
        QCOMPARE(points_text(result.get()), kLocal);
        QCOMPARE(ai.requests().size(), size_t(1));
    }

    // A service that sends its head a byte at a time: the request ends at its time-out (6 s
    // unless configured), the head included.
    void slow_head_is_cut_at_the_deadline() {
        QCOMPARE(AiServiceConfig{}.timeout_s, 6.0);
        // Declared before the server so that it is destroyed after it. The future of std::async
        // waits for its task in the destructor, and on an early return the server is then already
        // gone.
        std::future<Json> result;
        rc::test::TrickleServer s;
        // The padding brings the head to 260 bytes. Sent a byte at a time, it is still incomplete
        // when the one-second deadline comes, and the valid plan behind it must not be used.
        s.route("/v1beta/models/m:generateContent",
                {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Pad: " + std::string(200, 'p') + "\r\n\r\n", 100,
                 FakeAiService::candidate(R"([{"min": 5, "bright": [7,7,7,7,7]}])")});
        AiServiceConfig config;
        config.endpoint = s.url("/v1beta/models/m:generateContent");
        config.key = "k";
        config.timeout_s = 1.0;
        const auto t0 = std::chrono::steady_clock::now();
        result = std::async(std::launch::async, [config] { return calculate_ai_schedule(kPrompt, config); });
        QVERIFY(result.wait_for(std::chrono::seconds(30)) == std::future_status::ready);
        QCOMPARE(points_text(result.get()), kLocal);
        // One second of time-out plus 1.5 s of slack. A time limit that started anew with every
        // byte received would run far past this.
        QVERIFY(std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(2500));
        QCOMPARE(s.requests(), 1);
    }

    // The value column has a fixed layout: five fields of three digits and a percent sign with
    // four blanks between them, 5 * 4 + 4 * 4 = 36 characters.
    void review_rows_data() {
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("values");
        QTest::newRow("noon") << R"({"min": 720, "bright": [80, 80, 80, 80, 80]})" << "⏱ 12:00"
                              << " 80%     80%     80%     80%     80%";
        QTest::newRow("widths") << R"({"min": 5, "bright": [5, 100, 0, 150, 42]})" << "⏱ 00:05"
                                << "  5%    100%      0%    150%     42%";
        // When the list holds lists, the first inner one supplies the values and the [9] is
        // ignored.
        QTest::newRow("nested") << R"({"min": 1439, "bright": [[1, 2, 3, 4, 5], [9]]})" << "⏱ 23:59"
                                << "  1%      2%      3%      4%      5%";
        // Missing values are filled up with 0 on the right; the next row shows that anything after
        // the fifth value is dropped.
        QTest::newRow("three values") << R"({"min": 60, "bright": [10, 20, 30]})" << "⏱ 01:00"
                                      << " 10%     20%     30%      0%      0%";
        QTest::newRow("seven values") << R"({"min": 60, "bright": [1, 2, 3, 4, 5, 6, 7]})" << "⏱ 01:00"
                                      << "  1%      2%      3%      4%      5%";
        QTest::newRow("no bright") << R"({"min": 61})" << "⏱ 01:01" << "  0%      0%      0%      0%      0%";
        QTest::newRow("not a list") << R"({"min": 61, "bright": 50})" << "⏱ 01:01"
                                    << "  0%      0%      0%      0%      0%";
        QTest::newRow("fractions truncate") << R"({"min": 90, "bright": [50.7, 0.2, 99.9, 1, 2]})" << "⏱ 01:30"
                                            << " 50%      0%     99%      1%      2%";
    }
    void review_rows() {
        QFETCH(QString, point);
        QFETCH(QString, time);
        QFETCH(QString, values);
        const Json p = Json::parse(point.toStdString());
        QCOMPARE(QString::fromStdString(point_time_label(p["min"].get<long long>())), time);
        const QString label = QString::fromStdString(point_values_label(point_values(p)));
        QCOMPARE(label, values);
        // Guards the alignment of the rows below each other, which a change in padding would
        // break.
        QCOMPARE(label.size(), 36);
    }

    void base_names_data() {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("base");
        // The cut comes before the filter: the first 15 characters are "Morgens 8:00 50", and
        // dropping the blanks and the colon leaves 12.
        QTest::newRow("first 15 characters") << "Morgens 8:00 50%, Mittag 100%" << "Morgens80050";
        QTest::newRow("emoji only") << "🌅 🌞 🌙" << "";
        QTest::newRow("kept punctuation") << "a.b_c-d/e\\f:g*h?" << "a.b_c-defgh";
        QTest::newRow("letters of any script") << "Grüße Свет 光 8" << "GrüßeСвет光8";
        // Each of these letters takes two bytes in UTF-8, so a cut after 15 bytes would keep only
        // seven whole ones.
        QTest::newRow("code points, not bytes") << "ééééééééééééééé-x" << "ééééééééééééééé";
        // Fifteen emoji use up the whole allowance and are then filtered out, so the "A" in
        // sixteenth place is not reached.
        QTest::newRow("emoji count once") << "🌅🌅🌅🌅🌅🌅🌅🌅🌅🌅🌅🌅🌅🌅🌅A" << "";
    }
    void base_names() {
        QFETCH(QString, prompt);
        QFETCH(QString, base);
        QCOMPARE(QString::fromStdString(ai_base_name(prompt.toStdString())), base);
    }
};

// The GUI-less main is enough, since these tests create no widgets.
QTEST_GUILESS_MAIN(TestAiSchedule)
#include "test_ai_schedule.moc"
