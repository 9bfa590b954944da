// The demo's stand-ins answer as the real peers would: the simulated controller keeps what was
// uploaded and lists it among its templates, reads back the clock it was set to, and the AI
// stand-in makes its day from the wish's own times and levels.
#include <QDate>
#include <QDateTime>
#include <QTest>

#include <algorithm>

#include "assistant/ai_schedule.h"
#include "common/http_client.h"
#include "common/json.h"
#include "link/clock.h"
#include "link/wire_formats.h"
#include "model/model.h"
#include "sim/assistant_services.h"
#include "sim/fake_controller.h"

namespace {

// A null body, the default, sends neither content nor a content type. An empty JSON object is not
// null and would be sent as {}.
rc::HttpResponse send(const rc::test::FakeController& board, const std::string& method, const std::string& path,
                      const rc::Json& body = rc::Json()) {
    rc::HttpRequest r;
    r.method = method;
    r.url = "http://" + board.address() + path;
    if (!body.is_null()) {
        r.body = rc::compact_json(body);
        r.content_type = "application/json";
    }
    return rc::http_request(r);
}

// QVERIFY cannot be used in a function that returns a value, so a bad status is thrown. Otherwise
// an error answer could pass for an empty list.
rc::TemplateListAnswer templates(const rc::test::FakeController& board) {
    const rc::HttpResponse answer = send(board, "GET", "/api/templates");
    if (answer.status != 200) throw std::runtime_error("templates: status " + std::to_string(answer.status));
    return rc::read_template_list(answer.body);
}

// Keeps the controller's order, so the comparisons below check the order of the names as well as
// their presence.
QStringList names(const rc::TemplateListAnswer& list) {
    QStringList out;
    for (const auto& n : list.names) out << QString::fromStdString(n);
    return out;
}

}  // namespace

class TestDemoStandIns : public QObject {
    Q_OBJECT
private slots:
    // UPLOAD and the slot push add their profile to the template list (once per name); the
    // selector's activation and DELETE change it.
    void controller_keeps_what_was_uploaded() {
        // Port 0 lets the system choose a free port, so requests have to take the address from the
        // board instead of assuming port 80.
        rc::test::FakeController board({.host = "127.0.4.90", .http_port = 0, .udp_port = -1});
        QVERIFY(board.ok());
        QCOMPARE(names(templates(board)), (QStringList{"Riff Tag", "Nacht"}));

        rc::Mode coral("Marine-Coral-PRO");
        coral.add_step(std::make_shared<rc::Step>(600, std::initializer_list<long long>{50, 60, 10, 5, 80}));
        QCOMPARE(send(board, "POST", "/api/presets", rc::preset_payload(coral)).status, 200);
        QCOMPARE(send(board, "POST", "/api/presets", rc::preset_payload(coral)).status, 200);  // again: still once
        // This profile has no steps: its name alone is enough for the list.
        rc::Mode lagoon("Lagune");
        QCOMPARE(send(board, "POST", "/api/presets", rc::single_slot_payload(&lagoon, 1, 12)).status, 200);
        QCOMPARE(names(templates(board)), (QStringList{"Riff Tag", "Nacht", "Marine-Coral-PRO", "Lagune"}));
        // Uploading adds names but must not change which template is active.
        QCOMPARE(templates(board).active.value_or(""), std::string("Nacht"));

        QCOMPARE(send(board, "POST", "/api/set_active_template", rc::Json{{"template", "Marine-Coral-PRO"}}).status, 200);
        QCOMPARE(templates(board).active.value_or(""), std::string("Marine-Coral-PRO"));
        // A name that was never uploaded is refused with 404.
        QCOMPARE(send(board, "POST", "/api/set_active_template", rc::Json{{"template", "Unbekannt"}}).status, 404);

        QCOMPARE(send(board, "DELETE", "/api/delete_active_template").status, 200);
        // Fetched once, so the names and the active entry below describe the same moment. The
        // deleted template is the one activated above; no other takes its place, so there is no
        // active one left.
        const rc::TemplateListAnswer after = templates(board);
        QCOMPARE(names(after), (QStringList{"Riff Tag", "Nacht", "Lagune"}));
        QVERIFY(!after.active.has_value());
    }

    // The read-back is the time the sync set: the full body's local date and time, the reduced
    // form's timestamp.
    void controller_clock_reads_back_the_time_set_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("read_back");
        // The time is given without seconds, so the read-back has to end in :00.
        QTest::newRow("SYNC 16:14 17.12.2026")
            << QString::fromStdString(rc::compact_json(rc::time_sync_payload(QDate(2026, 12, 17), QTime(16, 14))))
            << "16:14:00 17.12.2026";
        // A leap day with non-zero seconds: a clock that mishandles 29 February or drops the
        // seconds does not match.
        QTest::newRow("manual 07:05:09 29.02.2028")
            << QString::fromStdString(rc::compact_json(rc::time_sync_payload(QDate(2028, 2, 29), QTime(7, 5, 9))))
            << "07:05:09 29.02.2028";
        // The timestamp is made in UTC and expected back in UTC, so the result does not depend on
        // the time zone of the machine.
        const long long ts = QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5), Qt::UTC).toSecsSinceEpoch();
        QTest::newRow("reduced form") << QString::fromStdString(rc::compact_json(rc::time_stamp_payload(ts)))
                                      << "03:04:05 02.01.2027";
    }
    void controller_clock_reads_back_the_time_set() {
        QFETCH(QString, body);
        QFETCH(QString, read_back);
        rc::test::FakeController board({.host = "127.0.4.91", .http_port = 0, .udp_port = -1});
        QVERIFY(board.ok());
        const rc::HttpResponse answer = send(board, "POST", "/api/sync_time", rc::parse_json(body.toStdString()));
        QCOMPARE(answer.status, 200);
        const rc::RtcReadBack rtc = rc::read_rtc_answer(answer.body);
        QCOMPARE(int(rtc.kind), int(rc::RtcReadBack::Clock));
        QCOMPARE(QString::fromStdString(rtc.text), read_back);
    }

    // The program's own request to the AI stand-in: the day's minutes and each point's brightest
    // channel follow the wish.
    void ai_stand_in_answers_from_the_wish_data() {
        QTest::addColumn<QString>("wish");
        QTest::addColumn<QList<int>>("minutes");
        QTest::addColumn<QList<int>>("levels");  // the brightest channel of each point
        // 21 * 60 = 1260, a point the usual day already has, so only its level changes, from 8 to
        // 0.
        QTest::newRow("21 Uhr aus") << "21 Uhr aus" << QList<int>{420, 540, 780, 1140, 1260}
                                    << QList<int>{0, 60, 100, 60, 0};
        QTest::newRow("German day") << "Morgens 9 Uhr 60%, Mittag 100%, abends 21 Uhr aus"
                                    << QList<int>{420, 540, 720, 1260} << QList<int>{0, 60, 100, 0};
        QTest::newRow("English day") << "9 am 60%, noon 100% and 9 pm off" << QList<int>{420, 540, 720, 1260}
                                     << QList<int>{0, 60, 100, 0};
        QTest::newRow("only noon") << "Mittag 100%" << QList<int>{420, 540, 720, 780, 1140, 1260}
                                   << QList<int>{0, 60, 100, 100, 60, 8};
        // Words and clock times mix: sunrise gives 420, 14 * 60 + 30 = 870, and the night word
        // gives 1320.
        QTest::newRow("words and clock times") << "Sonnenaufgang 30%, 14:30 80% und nachts 5%"
                                               << QList<int>{420, 870, 1320} << QList<int>{30, 80, 5};
        // The evening word moves 9 to 21 hours, 21 * 60 = 1260. The last point is 23 * 60 + 15 =
        // 1395, which extends the day past its usual end.
        QTest::newRow("abends 9 Uhr is 21:00") << "abends 9 Uhr 20%; 23:15 aus" << QList<int>{420, 540, 780, 1140, 1260, 1395}
                                               << QList<int>{0, 60, 100, 60, 20, 0};
        QTest::newRow("no time: the stand-in's day") << "bitte schön hell" << QList<int>{420, 540, 780, 1140, 1260}
                                                     << QList<int>{0, 60, 100, 60, 8};
    }
    void ai_stand_in_answers_from_the_wish() {
        QFETCH(QString, wish);
        QFETCH(QList<int>, minutes);
        QFETCH(QList<int>, levels);
        rc::test::FakeAiService ai("127.0.4.92");
        ai.answer_wishes();
        rc::AiServiceConfig config;
        config.endpoint = ai.endpoint();
        config.key = "demo-ai-key";
        const rc::Json day = rc::calculate_ai_schedule(wish.toStdString(), config);
        // One request shows that the service was asked, and asked only once.
        QCOMPARE(ai.requests().size(), std::size_t(1));
        // The answer came from the stand-in, not from the program's local parser.
        const rc::Json answered = rc::points_from_ai_reply(rc::test::FakeAiService::candidate(
                                      rc::test::FakeAiService::day_for_wish(wish.toStdString())))
                                      .value_or(rc::Json());
        QVERIFY(answered == day);
        QList<int> got_minutes, got_levels;
        for (const rc::Json& p : day) {
            got_minutes << p["min"].get<int>();
            const auto values = rc::point_values(p);
            // Starting at 0 gives a point with all channels dark the level 0, as the "aus" and
            // "off" rows expect.
            int top = 0;
            for (const rc::Json& v : values) top = std::max(top, v.get<int>());
            got_levels << top;
        }
        QCOMPARE(got_minutes, minutes);
        QCOMPARE(got_levels, levels);
    }
};

// Runs the slots without a GUI application, so no widget may be created in these tests.
QTEST_GUILESS_MAIN(TestDemoStandIns)
#include "test_demo_stand_ins.moc"
