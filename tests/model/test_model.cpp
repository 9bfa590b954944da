// Steps, modes and projects: value conversion, interpolation over the day, time texts, colours.
#include <QTest>

#include <limits>

#include "model/model.h"

using rc::Json;

// Json values print as their compact text when they differ.
#define JSON_COMPARE(actual, expected)                                                              \
    do {                                                                                            \
        const Json a_ = (actual), e_ = (expected);                                                  \
        QVERIFY2(a_ == e_, qPrintable(QString::fromStdString(a_.dump() + " != " + e_.dump())));    \
    } while (0)

namespace {

// A mode from [[minute, [values], fade], ...] in insertion order.
rc::Mode mode_of(const QString& steps) {
    // Steps go straight into the list, not through add_step, so unsorted minutes, duplicate
    // minutes and lists shorter than five values reach the tests exactly as written in the text.
    rc::Mode m;
    for (const auto& s : Json::parse(steps.toStdString()))
        m.steps.push_back(std::make_shared<rc::Step>(rc::Step::from_json(s[0], s[1], s[2].get<bool>())));
    return m;
}

}  // namespace

// Qt Test runs the private slots in order. A slot whose name ends in _data only fills a table, and
// the slot with the same name without that ending then runs once per row, reading its columns with
// QFETCH. Column names and types must therefore match between the two. A slot without a table runs
// once.
class TestModel : public QObject {
    Q_OBJECT
private slots:
    void step_conversion_data() {
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QString>("values");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("want_minute");
        QTest::addColumn<QString>("want_values");
        // The fraction is cut off first and the result is then limited to 0..100: 55.7 gives 55,
        // -5 gives 0 and 150 gives 100. The minute loses its fraction in the same way, and integer
        // text such as "42" counts as a number.
        QTest::newRow("truncate then clamp") << "90.9" << R"([55.7, -5, 150, "42", 0])" << true << 90
                                             << "[55, 0, 100, 42, 0]";
        // Values are cut toward zero, not rounded: 99.99 stays 99 and -0.9 becomes 0.
        QTest::newRow("fractions near the limits") << "0" << "[100.9, -0.9, 99.99, 0.5, 1]" << true << 0
                                                   << "[100, 0, 99, 0, 1]";
        // A short list is neither padded nor refused here; a fade that needs five values fails
        // later, in get_brightness_at.
        QTest::newRow("two values are kept") << "0" << "[10, 20]" << true << 0 << "[10, 20]";
        QTest::newRow("integer text minute") << R"(" 600 ")" << "[]" << true << 600 << "[]";
        // Text has to be a whole integer, although the plain number 12.5 would be truncated and
        // accepted.
        QTest::newRow("fraction text fails") << "0" << R"(["12.5"])" << false << 0 << "";
        QTest::newRow("null value fails") << "0" << "[null]" << false << 0 << "";
        QTest::newRow("null minute fails") << "null" << "[1, 2, 3, 4, 5]" << false << 0 << "";
        QTest::newRow("word fails") << R"("noon")" << "[1]" << false << 0 << "";
    }
    void step_conversion() {
        QFETCH(QString, minute);
        QFETCH(QString, values);
        QFETCH(bool, ok);
        // The conversion sits in a lambda so that, for failing rows, it runs inside the macro that
        // expects the exception.
        auto make = [&] {
            return rc::Step::from_json(Json::parse(minute.toStdString()), Json::parse(values.toStdString()));
        };
        // Failing rows stop here, so their two want columns are never read.
        if (!ok) {
            QVERIFY_THROWS_EXCEPTION(rc::ModelError, make());
            return;
        }
        QFETCH(int, want_minute);
        QFETCH(QString, want_values);
        rc::Step s = make();
        QCOMPARE(s.time_min, want_minute);
        JSON_COMPARE(Json(s.brightness), Json::parse(want_values.toStdString()));
    }

    void brightness_at_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<double>("t");
        QTest::addColumn<QString>("want");
        const QString day = "[[480, [0,0,0,0,0], true], [600, [100,50,0,0,0], true]]";
        QTest::newRow("no steps") << "[]" << 700.0 << "[0,0,0,0,0]";
        const QString one = "[[300, [1,2,3,4,5], false]]";
        QTest::newRow("one jump step before") << one << 0.0 << "[1,2,3,4,5]";
        QTest::newRow("one jump step after") << one << 1439.0 << "[1,2,3,4,5]";
        // Minute 540 is 60 of the 120 minutes from 480 to 600, a share of 0.5, so 0 to 100 gives
        // 50 and 0 to 50 gives 25.
        QTest::newRow("halfway") << day << 540.0 << "[50,25,0,0,0]";
        QTest::newRow("midnight holds first") << day << 0.0 << "[0,0,0,0,0]";
        // After the last step its values hold until the end of the day; there is no blending
        // across midnight toward the first step.
        QTest::newRow("no wrap at night") << day << 1439.0 << "[100,50,0,0,0]";
        QTest::newRow("before the day") << day << -10.0 << "[0,0,0,0,0]";
        QTest::newRow("after the day") << day << 2000.0 << "[100,50,0,0,0]";
        const QString ties = "[[0, [0,0,0,0,0], true], [4, [10,10,10,10,10], true]]";
        // Halves round to the even neighbour. One of four minutes toward 10 is 2.5, which gives 2,
        // while three of four is 7.5, which gives 8. Plain rounding up of halves would break this
        // row.
        QTest::newRow("2.5 goes to 2") << ties << 1.0 << "[2,2,2,2,2]";
        QTest::newRow("7.5 goes to 8") << ties << 3.0 << "[8,8,8,8,8]";
        // A at 0, B at 600 (jump), C at 1200 (fade).
        const QString abc = "[[0, [0,0,0,0,0], true], [600, [60,60,60,60,60], false], [1200, [100,0,100,0,100], true]]";
        // The fade flag of the step being approached decides the segment. B is a jump, so A's
        // values hold all the way from 0 to 600.
        QTest::newRow("jump holds before") << abc << 300.0 << "[0,0,0,0,0]";
        // A segment includes its end minute, so a jump in the middle of the day shows only after
        // its own minute has passed.
        QTest::newRow("jump minute still previous") << abc << 600.0 << "[0,0,0,0,0]";
        QTest::newRow("just after jump") << abc << 601.0 << "[60,60,60,60,60]";
        // C fades, so at 900, halfway from 600 to 1200, 60 rises to 80 on the way to 100 and falls
        // to 30 on the way to 0.
        QTest::newRow("fade toward C") << abc << 900.0 << "[80,30,80,30,80]";
        QTest::newRow("at last step") << abc << 1200.0 << "[100,0,100,0,100]";
        const QString abc_jump = "[[0, [0,0,0,0,0], true], [600, [60,60,60,60,60], false], [1200, [100,0,100,0,100], false]]";
        QTest::newRow("C jump holds B") << abc_jump << 1199.0 << "[60,60,60,60,60]";
        // The last step differs from a jump in the middle: from its own minute on, its values
        // apply, with or without a fade.
        QTest::newRow("C jump at its minute") << abc_jump << 1200.0 << "[100,0,100,0,100]";
        // Two steps at 600, stored after the others: the first stored of them ends the segment.
        const QString equal = "[[1200, [0,0,0,0,0], true], [600, [10,10,10,10,10], true], [0, [0,0,0,0,0], true],"
                              " [600, [90,90,90,90,90], true]]";
        // In time order the segment from 0 to 600 ends at the step with 10, and minute 600 still
        // belongs to that segment.
        QTest::newRow("equal minutes first wins") << equal << 600.0 << "[10,10,10,10,10]";
        // The next segment starts from the second step at 600: 60 of 600 minutes from 90 toward 0
        // is a tenth, so 90 - 9 = 81.
        QTest::newRow("equal minutes second starts next") << equal << 660.0 << "[81,81,81,81,81]";
        // The same two steps already in time order (read in place).
        const QString equal_sorted = "[[0, [0,0,0,0,0], true], [600, [10,10,10,10,10], true],"
                                     " [600, [90,90,90,90,90], true], [1200, [0,0,0,0,0], true]]";
        QTest::newRow("in order, equal minutes first wins") << equal_sorted << 600.0 << "[10,10,10,10,10]";
        QTest::newRow("in order, equal minutes second starts next") << equal_sorted << 660.0 << "[81,81,81,81,81]";
        QTest::newRow("fractional minute") << day << 540.5 << "[50,25,0,0,0]";
        // Minutes from a file at both ends of the int range: the span does not fit in an int.
        const QString wide = "[[-2147483648, [0,0,0,0,0], true], [2147483647, [100,100,100,100,100], true]]";
        // The span is 4294967295 minutes, so the subtraction needs a wider type than int. From the
        // first step to -0.5 is 2147483647.5, exactly half.
        QTest::newRow("span of the whole int range, middle") << wide << -0.5 << "[50,50,50,50,50]";
        QTest::newRow("span of the whole int range, three quarters") << wide << 1073741823.75 << "[75,75,75,75,75]";
    }
    void brightness_at() {
        QFETCH(QString, steps);
        QFETCH(double, t);
        QFETCH(QString, want);
        JSON_COMPARE(Json(mode_of(steps).get_brightness_at(t)), Json::parse(want.toStdString()));
    }
    void brightness_result_is_a_copy_and_short_segments_fail() {
        rc::Mode m = mode_of("[[0, [1,2,3,4,5], true]]");
        auto v = m.get_brightness_at(0);
        v[0] = 99;
        QCOMPARE(m.steps[0]->brightness[0], 1);
        // Between two steps with two values each the blend throws, but at minute 10 the last
        // step's list is returned as stored, without a check of its length.
        rc::Mode short_mode = mode_of("[[0, [1,2], true], [10, [3,4], true]]");
        QVERIFY_THROWS_EXCEPTION(rc::ModelError, short_mode.get_brightness_at(5));
        JSON_COMPARE(Json(short_mode.get_brightness_at(10)), Json::parse("[3,4]"));
    }
    void sorted_steps_is_stable_and_leaves_the_mode() {
        // The first number of each list marks its step: 2 moves to the front, and 1 stays ahead of
        // 3 because both are at 720 and keep their stored order.
        rc::Mode m = mode_of("[[720, [1,0,0,0,0], true], [0, [2,0,0,0,0], true], [720, [3,0,0,0,0], true]]");
        auto s = m.sorted_steps();
        QCOMPARE(s[0]->brightness[0], 2);
        QCOMPARE(s[1]->brightness[0], 1);
        QCOMPARE(s[2]->brightness[0], 3);
        QCOMPARE(m.steps[0]->time_min, 720);
        // The sorted list shares the step objects with the mode, so changing a step through it
        // changes the mode as well. Only the order is separate.
        QCOMPARE(s[1].get(), m.steps[0].get());
    }

    void time_text_data() {
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("text");
        QTest::newRow("midnight") << 0 << "00:00";
        QTest::newRow("quarter past one") << 75 << "01:15";
        // The hour is not wrapped at 24, so the end of the day stays distinct from midnight.
        QTest::newRow("end of day") << 1440 << "24:00";
        // Hours are floored: -30 is hour -1 plus 30 minutes. Division in C++ cuts toward zero and
        // would give hour 0 with a remainder of -30.
        QTest::newRow("before midnight floors") << -30 << "-1:30";
        QTest::newRow("late") << 1439 << "23:59";
    }
    void time_text() {
        QFETCH(int, minute);
        QFETCH(QString, text);
        rc::Step s(minute, {0, 0, 0, 0, 0});
        QCOMPARE(QString::fromStdString(s.time_str()), text);
    }

    void from_time_text_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minute");  // -1: fails
        QTest::newRow("hours and minutes") << "07:05" << 425;
        QTest::newRow("seconds ignored") << "12:30:45" << 750;
        QTest::newRow("single digits") << "7:5" << 425;
        QTest::newRow("no colon") << "0730" << -1;
        QTest::newRow("word") << "ab:10" << -1;
        QTest::newRow("fraction") << "7:5.5" << -1;
    }
    void from_time_text() {
        QFETCH(QString, text);
        QFETCH(int, minute);
        // The 150 shows that values given with a time text pass through the same 0..100 limit as
        // in from_json.
        Json values = Json::parse("[150, 1, 2, 3, 4]");
        if (minute < 0) {
            QVERIFY_THROWS_EXCEPTION(rc::ModelError, rc::Step::from_time_str(text.toStdString(), values));
            return;
        }
        rc::Step s = rc::Step::from_time_str(text.toStdString(), values, false);
        QCOMPARE(s.time_min, minute);
        QCOMPARE(s.brightness[0], 100);
        QCOMPARE(s.fade, false);
    }

    void from_time_text_beyond_the_minute_range_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minute");
        // Times outside the int range end at its nearest limit instead of wrapping or throwing.
        // Here the hours times 60 already exceed 64 bits.
        QTest::newRow("huge hours") << "200000000000000000:00" << std::numeric_limits<int>::max();
        QTest::newRow("huge negative hours") << "-200000000000000000:00" << std::numeric_limits<int>::min();
        QTest::newRow("largest hours") << "9223372036854775807:59" << std::numeric_limits<int>::max();
        // The hours times 60 give 9223372036854775800, which still fits in 64 bits; only adding
        // the minutes overflows, so the sum needs its own guard.
        QTest::newRow("hours and minutes at the edge") << "153722867280912930:9223372036854775807"
                                                       << std::numeric_limits<int>::max();
    }
    void from_time_text_beyond_the_minute_range() {
        QFETCH(QString, text);
        QFETCH(int, minute);
        rc::Step s = rc::Step::from_time_str(text.toStdString(), Json::parse("[1, 2, 3, 4, 5]"));
        QCOMPARE(s.time_min, minute);
    }

    void add_step_replaces_then_refuses_at_the_limit() {
        rc::Mode m;
        QVERIFY(m.add_step(std::make_shared<rc::Step>(600, std::initializer_list<long long>{1, 1, 1, 1, 1})));
        auto replacement = std::make_shared<rc::Step>(600, std::initializer_list<long long>{9, 9, 9, 9, 9}, false);
        QVERIFY(m.add_step(replacement));
        QCOMPARE(m.steps.size(), size_t(1));
        // The mode does not keep the caller's object when it replaces a step at the same minute,
        // so later changes to that object cannot reach the mode.
        QVERIFY(m.steps[0] != replacement);
        QCOMPARE(m.steps[0]->brightness, std::vector<int>({9, 9, 9, 9, 9}));
        QCOMPARE(m.steps[0]->fade, false);
        replacement->brightness[0] = 50;  // the stored list is a copy
        QCOMPARE(m.steps[0]->brightness[0], 9);

        // Minutes 1 to 47 join the step at 600 and make 48, the most a mode accepts.
        for (int i = 1; i < 48; ++i)
            QVERIFY(m.add_step(std::make_shared<rc::Step>(i, std::initializer_list<long long>{0, 0, 0, 0, 0})));
        QCOMPARE(m.steps.size(), size_t(48));
        // A full mode refuses even a minute it already holds, although replacing would not raise
        // the count. The old values stay in place.
        QVERIFY(!m.add_step(std::make_shared<rc::Step>(600, std::initializer_list<long long>{5, 5, 5, 5, 5})));
        QCOMPARE(m.steps[0]->brightness[0], 9);
        QVERIFY(!m.add_step(std::make_shared<rc::Step>(1000, std::initializer_list<long long>{5, 5, 5, 5, 5})));
    }

    void as_timeline_keeps_five_value_steps() {
        // The two-value step is left out, the later step at 60 replaces the earlier one, and 30.5
        // is cut to 30, which leaves two entries.
        rc::Mode m = mode_of("[[60, [1,1,1,1,1], true], [30, [2,2], true], [60, [3,3,3,3,3], true], [30.5, [4,4,4,4,4], true]]");
        auto t = m.as_timeline();
        QCOMPARE(t.size(), size_t(2));
        QCOMPARE(t.begin()->first, 30);
        QCOMPARE(t[60][0], 3);
    }

    void project_defaults_and_mode_reset() {
        rc::Project p;
        QCOMPARE(p.modes.size(), size_t(1));
        QCOMPARE(p.modes[0]->name, std::string("Modus 1"));
        QVERIFY(p.modes[0]->steps.empty());
        JSON_COMPARE(p.voltage, Json(12));
        QCOMPARE(p.ch_names[0], std::string("Canal 1 \u2013 Cool White"));
        QCOMPARE(p.ch_colors[4], std::string("#3399FF"));

        p.modes.push_back(std::make_shared<rc::Mode>("Zwei"));
        p.active_mode = 1;
        QCOMPARE(p.mode()->name, std::string("Zwei"));
        // An index past the end makes mode() fall back to the first mode and also write 0 back to
        // active_mode, so the call can change the project.
        p.active_mode = 3;
        QCOMPARE(p.mode()->name, std::string("Modus 1"));
        QCOMPARE(p.active_mode, 0);

        // Without any mode there is nothing to fall back to, so mode() throws.
        p.modes.clear();
        QVERIFY_THROWS_EXCEPTION(rc::ModelError, p.mode());
    }

    void colour_for_name_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("colour");  // empty: none
        QTest::newRow("cool white is plain white") << QString::fromUtf8("Canal 1 \u2013 Cool White") << "#FFFFFF";
        QTest::newRow("kaltweiss with sharp s") << QString::fromUtf8("Kaltwei\u00df") << "#E8F4FF";
        QTest::newRow("upper case umlaut, blanks") << QString::fromUtf8("  GR\u00dcN  ") << "#00CC44";
        // When a name holds several keywords, precedence decides: blue wins over uv here.
        QTest::newRow("blue beats uv") << "Royal Blue UV" << "#3399FF";
        // Keywords match inside words, so the "rot" in "Infrarot" is enough.
        QTest::newRow("infrarot holds rot") << "Infrarot" << "#FF4422";
        QTest::newRow("no keyword") << "Kanal 4" << "";
        QTest::newRow("warm white row") << "WW Strip" << "#FFB347";
    }
    void colour_for_name() {
        QFETCH(QString, name);
        QFETCH(QString, colour);
        auto c = rc::color_for_name(name.toStdString());
        // The result is tested before it is read, since a name without a known keyword yields no
        // colour.
        QCOMPARE(c ? QString::fromStdString(*c) : QString(), colour);
    }
};

// This main creates no GUI application, so the tests run without a display.
QTEST_GUILESS_MAIN(TestModel)
#include "test_model.moc"
