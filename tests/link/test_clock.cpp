// The controller clock: the summer-time rule at its edges, the sync body, the board's read-back and
// the manual time entry.
#include <QDateTime>
#include <QTest>

#include "common/json.h"
#include "link/clock.h"

// Qt Test finds the private slots through the meta-object. A slot ending in _data fills the table
// for the slot of the same name, which then runs once per row, and the names in QFETCH must equal
// those given to addColumn.
class TestClock : public QObject {
    Q_OBJECT
private slots:
    void summer_time_rule_data() {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<bool>("dst");
        // UTC only carries the date and time unchanged. As local time, 02:00 on the spring day
        // would not exist in a Central European zone and could be shifted before the rule sees it.
        const auto at = [](int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC); };
        QTest::newRow("spring 01:59:59") << at(2026, 3, 29, 1, 59, 59) << false;
        QTest::newRow("spring 02:00:00") << at(2026, 3, 29, 2, 0, 0) << true;
        // Wall time from 02:00 to 03:00 occurs twice this night, and without a zone the two cannot
        // be told apart. The rule counts the whole hour as summer time.
        QTest::newRow("autumn 02:59:59") << at(2026, 10, 25, 2, 59, 59) << true;
        QTest::newRow("autumn 03:00:00") << at(2026, 10, 25, 3, 0, 0) << false;
        QTest::newRow("31 March is Sunday 01:59") << at(2024, 3, 31, 1, 59, 0) << false;
        QTest::newRow("31 March is Sunday 02:00") << at(2024, 3, 31, 2, 0, 0) << true;
        QTest::newRow("day before, 2024") << at(2024, 3, 30, 12, 0, 0) << false;
        QTest::newRow("31 October is Sunday 02:59") << at(2027, 10, 31, 2, 59, 59) << true;
        QTest::newRow("31 October is Sunday 03:00") << at(2027, 10, 31, 3, 0, 0) << false;
        // This is the fourth Sunday of a month with five (3, 10, 17, 24, 31), so a rule that took
        // the fourth instead of the last would fail here.
        QTest::newRow("24 October 2027") << at(2027, 10, 24, 12, 0, 0) << true;
        QTest::newRow("1 January") << at(2026, 1, 1, 12, 0, 0) << false;
        QTest::newRow("1 July") << at(2026, 7, 1, 12, 0, 0) << true;
        QTest::newRow("31 December") << at(2026, 12, 31, 23, 59, 59) << false;
    }
    void summer_time_rule() {
        QFETCH(QDateTime, when);
        QFETCH(bool, dst);
        QCOMPARE(rc::is_central_european_dst(when.date(), when.time()), dst);
    }

    void sync_body() {
        const QDate d(2026, 8, 15);
        const QTime t(7, 5, 9);
        const rc::Json p = rc::time_sync_payload(d, t);
        // Computed in the machine's own zone, so the expected number fits wherever the test runs.
        const long long ts = QDateTime(d, t, Qt::LocalTime).toSecsSinceEpoch();
        // Comparing the whole text also fixes the key order, the spacing and is_dst as the number
        // 1, not true.
        QCOMPARE(QString::fromStdString(rc::compact_json(p)),
                 QStringLiteral(R"({"cmd": "sync_time", "timestamp": %1, "year": 2026, "month": 8, "day": 15, "hour": 7, )"
                                R"("minute": 5, "second": 9, "is_dst": 1})").arg(ts));
        QCOMPARE(rc::time_sync_payload(QDate(2026, 1, 15), t)["is_dst"].dump(), std::string("0"));
    }

    void rtc_read_back_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // Items 0 to 2 are year, month and day, and items 4 to 6 hour, minute and second. Item 3
        // does not appear in the text.
        QTest::newRow("clock") << R"({"rtc": [2026, 4, 7, 1, 9, 5, 3]})" << int(rc::RtcReadBack::Clock) << "09:05:03 07.04.2026";
        QTest::newRow("extra items") << R"({"rtc": [2026, 12, 31, 3, 23, 59, 58, 0, 9]})" << int(rc::RtcReadBack::Clock)
                                     << "23:59:58 31.12.2026";
        QTest::newRow("missing") << R"({"status": "ok"})" << int(rc::RtcReadBack::Missing) << "";
        QTest::newRow("null") << R"({"rtc": null})" << int(rc::RtcReadBack::Missing) << "";
        QTest::newRow("empty") << R"({"rtc": []})" << int(rc::RtcReadBack::Missing) << "";
        // One item short, so there are no seconds. A partial list counts as Unreadable, while an
        // empty one counts as Missing.
        QTest::newRow("six items") << R"({"rtc": [2026, 4, 7, 1, 9, 5]})" << int(rc::RtcReadBack::Unreadable) << "";
        QTest::newRow("text item") << R"({"rtc": [2026, "4", 7, 1, 9, 5, 3]})" << int(rc::RtcReadBack::Unreadable) << "";
        QTest::newRow("not json") << "OK" << int(rc::RtcReadBack::Unreadable) << "";
        // Valid JSON, but not an object that could hold "rtc".
        QTest::newRow("list") << "[1]" << int(rc::RtcReadBack::Unreadable) << "";
    }
    void rtc_read_back() {
        QFETCH(QString, body);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const rc::RtcReadBack r = rc::read_rtc_answer(body.toStdString());
        QCOMPARE(int(r.kind), kind);
        // For an unreadable answer only the presence of a text is checked, so its wording may
        // change. The row's own text column is not compared.
        if (kind == rc::RtcReadBack::Unreadable) QVERIFY(!r.text.empty());
        else QCOMPARE(QString::fromStdString(r.text), text);
    }

    void manual_time_entry_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("hour");  // -1: refused
        QTest::addColumn<int>("minute");
        QTest::newRow("07:05") << "07:05" << 7 << 5;
        QTest::newRow("7:5") << "7:5" << 7 << 5;
        QTest::newRow("blanks") << " 07 : 05 " << 7 << 5;
        QTest::newRow("seconds dropped") << "23:59:59" << 23 << 59;
        QTest::newRow("midnight") << "0:00" << 0 << 0;
        QTest::newRow("24:00") << "24:00" << -1 << 0;
        QTest::newRow("12:60") << "12:60" << -1 << 0;
        // The hour reads as a number but lies below 0, so the range check needs a lower bound too.
        QTest::newRow("-1:30") << "-1:30" << -1 << 0;
        QTest::newRow("1230") << "1230" << -1 << 0;
        QTest::newRow("ab:cd") << "ab:cd" << -1 << 0;
        QTest::newRow("12:5x") << "12:5x" << -1 << 0;
        QTest::newRow("empty") << "" << -1 << 0;
    }
    void manual_time_entry() {
        QFETCH(QString, entry);
        QFETCH(int, hour);
        QFETCH(int, minute);
        const auto hm = rc::parse_manual_time(entry.toStdString());
        // An hour of -1 in the row means that no value may come back, and the row's minute is then
        // ignored.
        QCOMPARE(hm.has_value(), hour >= 0);
        if (hm) QCOMPARE(*hm, std::make_pair(hour, minute));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include below supplies the
// meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestClock)
#include "test_clock.moc"
