// The live channel view on the real main window: channel bars, monitor and time cursor follow the
// minute shown; the speed box and RESET of the simulation panel.
#include <QComboBox>
#include <QWheelEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/main_window.h"
#include "ui/theme/widgets.h"
#include "fakes/app_fixture.h"
#include "fakes/live_helpers.h"
#include "model/model.h"
#include "ui/editor/channel_bars.h"
#include "ui/editor/day_schedule_editor.h"
#include "fakes/window_parts.h"

using namespace rc;
using rc::test::give_steps;
using rc::test::monitor_texts;

namespace {

// A channel without a brightness becomes -1, a value no expected list here contains, so a missing
// reading fails the comparison instead of passing for 0.
std::vector<int> bar_values(const VuvoDIVApp& app) {
    std::vector<int> out;
    for (int ch = 0; ch < NUM_CH; ++ch) out.push_back(rc::test::bars_widget(app)->get_brightness(ch).value_or(-1));
    return out;
}

}  // namespace

// Each test, and each data row, builds its own AppFixture, so no slot, speed or cursor position
// carries over. Tests that replace steps wait for the autoload first and check that a slot is
// active, because give_steps needs one to work on.
class TestLiveView : public QObject {
    Q_OBJECT
private slots:
    void shows_the_curve_override_or_zeros_everywhere() {
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        QVERIFY(app.active_slot_mode());
        // Minute 540 lies halfway between the two steps: (540 - 480) / (600 - 480) = 0.5, so
        // channel 0 reads 50 and channel 1 reads 25.
        give_steps(app, {{480, {0, 0, 0, 0, 0}}, {600, {100, 50, 0, 0, 0}}});

        app.handle_timeline_simulation_moved(540);
        QCOMPARE(bar_values(app), (std::vector<int>{50, 25, 0, 0, 0}));
        QCOMPARE(monitor_texts(app), (QStringList{"50%", "25%", "0%", "0%", "0%"}));
        QCOMPARE(rc::test::monitor_bars(app)[0]->value(), rc::test::monitor_bars(app)[0]->maximum() / 2);
        // Checked before the dereference below: QVERIFY leaves the test on failure, so an empty
        // optional is never read.
        QVERIFY(rc::test::curve_editor(app)->_sim_x.has_value());
        QCOMPARE(*rc::test::curve_editor(app)->_sim_x, rc::test::curve_editor(app)->_tx(540));

        // An override replaces the curve; fractions are cut in the label; a short list leaves the
        // remaining monitor entries as they were.
        app.handle_timeline_simulation_moved(540, std::vector<double>{49.99, 120, 7});
        QCOMPARE(monitor_texts(app), (QStringList{"49%", "120%", "7%", "0%", "0%"}));
        // The 120 reaches the label as it is, while the bar stops at 100.
        QCOMPARE(rc::test::bars_widget(app)->get_brightness(1).value_or(-1), 100);

        // Without an active mode everything shows zero and the cursor still moves.
        app.show_as_active_mode(nullptr);
        // A minute other than 540, so a cursor left in its old place fails the last comparison.
        app.handle_timeline_simulation_moved(720);
        QCOMPARE(bar_values(app), (std::vector<int>(5, 0)));
        QCOMPARE(monitor_texts(app), (QStringList{"0%", "0%", "0%", "0%", "0%"}));
        QCOMPARE(*rc::test::curve_editor(app)->_sim_x, rc::test::curve_editor(app)->_tx(720));
    }

    void a_failing_lookup_keeps_the_displays() {
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        QVERIFY(app.active_slot_mode());
        give_steps(app, {{0, {10, 10, 10, 10, 10}}, {600, {90, 90, 90, 90, 90}}});
        // Puts a known 90% on every channel. Minute 900 then falls between this step and the short
        // one at 1200, where channel 0 would read about 45 if a partial result were shown.
        app.handle_timeline_simulation_moved(600);
        // A step with too few values makes the interpolation fail: nothing changes on screen.
        app.active_slot_mode()->steps.push_back(std::make_shared<Step>(1200, std::initializer_list<long long>{1, 2}));
        app.handle_timeline_simulation_moved(900);
        QCOMPARE(monitor_texts(app), (QStringList{"90%", "90%", "90%", "90%", "90%"}));
    }

    // Qt Test pairs this with speed_choice() by name and runs that once per row; the column names
    // must match its QFETCH names.
    void speed_choice_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("speed");
        QTest::newRow("x32") << "x32" << 32;
        QTest::newRow("x256") << "x256" << 256;
        QTest::newRow("typed without x") << "8" << 8;
        QTest::newRow("fraction") << "x1.5" << 1;
        QTest::newRow("text") << "fast" << 1;
        // 2147483647 is the last value an int holds. The two rows after it lie outside the range
        // and expect 1, not a clamped or wrapped number.
        QTest::newRow("largest int") << "x2147483647" << 2147483647;
        QTest::newRow("beyond int") << "x3000000000" << 1;
        QTest::newRow("below int") << "x-2147483649" << 1;
    }
    void speed_choice() {
        QFETCH(QString, choice);
        QFETCH(int, speed);
        test::AppFixture fx;
        VuvoDIVApp& app = fx.start();
        // Without this step the rows expecting 1 would also pass if the second call did nothing.
        app.change_sim_speed(QStringLiteral("x8"));  // a speed other than the default
        app.change_sim_speed(choice);
        QCOMPARE(app.simulation_speed(), speed);
    }

    // Only the listed speeds: no typing, and the wheel over the box changes nothing.
    void speed_box_offers_only_its_choices() {
        test::AppFixture fx;
        VuvoDIVApp& app = fx.start();
        QVERIFY(!rc::test::speed_cb(app)->isEditable());
        QStringList items;
        for (int i = 0; i < rc::test::speed_cb(app)->count(); ++i) items << rc::test::speed_cb(app)->itemText(i);
        QCOMPARE(items, (QStringList{"x1", "x8", "x32", "x64", "x128", "x256"}));
        // Two notches down and one up do not cancel out: a box that followed the wheel would go
        // from x1 to x8, x32 and back to x8, and fail the checks below.
        for (int delta : {-120, -120, 120}) {
            QWheelEvent e(QPointF(5, 5), rc::test::speed_cb(app)->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(rc::test::speed_cb(app), &e);
        }
        QCOMPARE(app.speed_var(), QStringLiteral("x1"));
        QCOMPARE(app.simulation_speed(), 1);
    }

    void reset_returns_to_midnight() {
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        QVERIFY(app.active_slot_mode());
        // Five different values at minute 0 show a swapped channel as well as a wrong minute.
        give_steps(app, {{0, {5, 6, 7, 8, 9}}, {600, {90, 90, 90, 90, 90}}});
        app.handle_timeline_simulation_moved(600);
        rc::test::lbl_sim_time(app)->setText("10:00");
        app.toggle_simulation();  // PLAY
        QVERIFY(app.simulating());
        // click() runs the connected slots before it returns, so the results can be compared
        // without waiting.
        rc::test::btn_sim_reset(app)->click();
        QVERIFY(!app.simulating());
        QCOMPARE(rc::test::lbl_sim_time(app)->text(), QString("00:00"));
        QCOMPARE(rc::test::btn_sim_play(app)->text(), QString::fromUtf8("▶ PLAY"));
        QCOMPARE(monitor_texts(app), (QStringList{"5%", "6%", "7%", "8%", "9%"}));
        QCOMPARE(*rc::test::curve_editor(app)->_sim_x, rc::test::curve_editor(app)->_tx(0));
    }
};

// Supplies a main() with a QApplication, which widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestLiveView)
#include "test_live_view.moc"
