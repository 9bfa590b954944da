// The simulation clock on the real main window: PLAY/PAUSE/RESET, the speed, the tick's labels,
// bars, gauge and ring, cloud shading and acclimatisation dimming, the end of the day, a failing
// tick, and the live-stream datagrams a loopback listener receives.
#include <QComboBox>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QUdpSocket>

#include "app/main_window.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "fakes/app_fixture.h"
#include "fakes/live_helpers.h"
#include "model/model.h"
#include "ui/editor/channel_bars.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/sidebars/right_sidebar.h"
#include "ui/theme/status_ring.h"
#include "ui/theme/widgets.h"
#include "fakes/window_parts.h"

using namespace rc;
using rc::test::give_steps;
using rc::test::monitor_texts;

namespace {

// Read from the ring's own model and not from the clock, as the two can differ: after RESET the
// clock is stopped while the ring still simulates.
bool ring_simulating(const VuvoDIVApp& app) { return rc::test::cyber_ring(app)->model().is_simulating; }

// Throws something that is no std::exception when a property is set on the watched object.
class ThrowOnProperty : public QObject {
public:
    using QObject::QObject;

protected:
    // Qt delivers this event during setProperty, so the exception surfaces inside the tick that
    // sets the value. It applies to dynamic properties; other events pass through untouched.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::DynamicPropertyChange) throw 42;
        return false;
    }
};

}  // namespace

class TestSimulation : public QObject {
    Q_OBJECT
private slots:
    void play_starts_at_the_cursor_data() {
        // Minutes are 0 or more, so -1 is free to mark the row without a cursor.
        QTest::addColumn<int>("cursor");  // -1: no cursor yet
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("label");
        QTest::newRow("no cursor, x1") << -1 << "x1" << "00:00";
        // The first tick has already run when the label is read: 32 / 10 = 3.2 minutes, shown as
        // 00:03. At x1 the 0.1 minute still shows 00:00.
        QTest::newRow("no cursor, x32") << -1 << "x32" << "00:03";
        // 755 falls to the grid point 754, and the first tick makes it 754.1, which is shown as
        // 12:34.
        QTest::newRow("paused at 12:35 resumes on the 2-minute grid") << 755 << "x1" << "12:34";
    }
    void play_starts_at_the_cursor() {
        QFETCH(int, cursor);
        QFETCH(QString, speed);
        QFETCH(QString, label);
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        give_steps(app, {{0, {10, 20, 30, 40, 50}}});
        // Cleared first, so the row without a cursor does not depend on what loading the project
        // left behind.
        rc::test::curve_editor(app)->_sim_x.reset();
        // The cursor is stored as a horizontal position on the curve, so the minute goes through
        // the editor's own conversion.
        if (cursor >= 0) rc::test::curve_editor(app)->_sim_x = rc::test::curve_editor(app)->_tx(cursor);
        // The speed has to be in place before PLAY, because the click itself runs the first tick.
        app.set_speed_var(speed);
        app.change_sim_speed(speed);

        rc::test::btn_sim_play(app)->click();
        QVERIFY(app.simulating());
        QCOMPARE(rc::test::lbl_sim_time(app)->text(), label);
        QCOMPARE(rc::test::btn_sim_play(app)->text(), QString::fromUtf8("⏸ PAUSE"));
        QVERIFY(ring_simulating(app));
        QVERIFY(app.simulation_timer());  // the next tick is armed
        QVERIFY(fx.log_text().contains("Simulation started (Speed: " + speed + ")."));

        // The same button now pauses. Clock, armed timer and ring have to change together,
        // otherwise a late tick could still move a paused clock.
        rc::test::btn_sim_play(app)->click();
        QVERIFY(!app.simulating());
        QVERIFY(!app.simulation_timer());
        QVERIFY(!ring_simulating(app));
        QCOMPARE(rc::test::btn_sim_play(app)->text(), QString::fromUtf8("▶ PLAY"));
        QVERIFY(fx.log_text().contains("Simulation paused."));
    }

    void tick_shows_shaded_and_dimmed_values_data() {
        QTest::addColumn<bool>("clouds");
        QTest::addColumn<bool>("acclimatisation");
        QTest::addColumn<QStringList>("monitor");
        QTest::addColumn<double>("fraction");
        // The text shows whole percentages while the bar gets a fraction, so the two columns can
        // differ in precision.
        QTest::newRow("plain") << false << false << QStringList{"80%", "80%", "80%", "80%", "80%"} << 0.8;
        // 80 * 0.7725 = 61.8: the text is cut to 61% and the bar keeps 0.618.
        QTest::newRow("clouds at minute 0: 61.8") << true << false << QStringList{"61%", "61%", "61%", "61%", "61%"} << 0.618;
        QTest::newRow("acclimatisation halves the display") << false << true << QStringList{"40%", "40%", "40%", "40%", "40%"} << 0.4;
        // 61.8 * 0.5 = 30.9, and the dimming cuts it to whole values, so here the bar gets 0.3 as
        // well and not 0.309.
        QTest::newRow("clouds, then dimming") << true << true << QStringList{"30%", "30%", "30%", "30%", "30%"} << 0.3;
    }
    void tick_shows_shaded_and_dimmed_values() {
        QFETCH(bool, clouds);
        QFETCH(bool, acclimatisation);
        QFETCH(QStringList, monitor);
        QFETCH(double, fraction);
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        give_steps(app, {{0, {80, 80, 80, 80, 80}}});
        // Both calls are toggles and rely on a newly started window having these modes off.
        if (clouds) app.toggle_clouds_simulation();
        if (acclimatisation) app.toggle_acclimatization_mode();

        // The tick moves the clock to 0.1, but shading uses the whole minute 0. With the factor of
        // minute 0.1 the bar would miss the 1e-9 tolerance below.
        app.seek_simulation(0.0);
        app.step_simulation();
        QCOMPARE(rc::test::lbl_sim_time(app)->text(), QString("00:00"));
        QCOMPARE(monitor_texts(app), monitor);
        QVERIFY(qAbs(rc::test::monitor_bars(app)[0]->property("fraction").toDouble() - fraction) < 1e-9);
        // The percent sign is chopped off to compare the number with the bars widget; -1 stands
        // for a channel without a value and can match no row.
        QCOMPARE(rc::test::bars_widget(app)->get_brightness(0).value_or(-1), monitor[0].chopped(1).toInt());
        // The gauge uses the unshaded, undimmed mean.
        QCOMPARE(rc::test::right_aquaristik_widget(app)->lbl_load_text->text(), QString("realLoad : 80.0 %"));
        QCOMPARE(rc::test::right_aquaristik_widget(app)->lbl_temp_text->text(), QString::fromUtf8("Controller: 38.0°C"));
        QCOMPARE(rc::test::right_aquaristik_widget(app)->lbl_wifi_text->text(), QString("Wi-Fi : -54 dBm"));
    }

    // Steps by hand from 600: a tick at the starting speed adds 0.1, one at x256 adds 25.6,
    // together 625.7.
    void speed_change_applies_to_the_next_tick() {
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        give_steps(app, {{0, {0, 0, 0, 0, 0}}, {1439, {100, 100, 100, 100, 100}}});
        app.seek_simulation(600.0);
        app.step_simulation();
        QCOMPARE(app.simulation_minute(), 600.1);
        app.change_sim_speed("x256");
        app.step_simulation();
        // A paused clock moves by hand and stays paused, with no tick armed.
        QVERIFY(!app.simulating());
        QVERIFY(!app.simulation_timer());
        QCOMPARE(app.simulation_minute(), 625.7);
        QCOMPARE(rc::test::lbl_sim_time(app)->text(), QString("10:25"));
        // The cursor follows the whole minute shown in the label, while the clock keeps its
        // fraction for the next tick.
        QCOMPARE(*rc::test::curve_editor(app)->_sim_x, rc::test::curve_editor(app)->_tx(625));
        // The gauge's mean keeps one decimal, halfway cases to the even digit.
        const std::vector<int> v = app.active_slot_mode()->get_brightness_at(625.7);
        // The five channels are equal at both steps and so at any minute between them, which makes
        // the first one the mean. They are whole numbers, hence the fixed .0 in the text.
        QCOMPARE(rc::test::right_aquaristik_widget(app)->lbl_load_text->text(), QString("realLoad : %1.0 %").arg(v[0]));
    }

    // The day can end in two ways: a running clock passes 24:00, or PLAY starts there and its
    // first tick is already past the end.
    void end_of_day_rewinds_and_stops_data() {
        QTest::addColumn<bool>("from_cursor");
        QTest::newRow("last tick of the day") << false;
        QTest::newRow("PLAY with the cursor at 24:00") << true;
    }
    void end_of_day_rewinds_and_stops() {
        QFETCH(bool, from_cursor);
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        // The five start values differ, so the monitor check below shows that the bars went back
        // to minute 0 and that no channels are swapped.
        give_steps(app, {{0, {5, 6, 7, 8, 9}}, {1439, {90, 90, 90, 90, 90}}});
        if (from_cursor) {
            rc::test::curve_editor(app)->_sim_x = rc::test::curve_editor(app)->_tx(1440);
            rc::test::btn_sim_play(app)->click();
        } else {
            rc::test::btn_sim_play(app)->click();
            // 1439.95 + 0.1 passes 1440, so this single tick ends the day. The event loop does not
            // run in between, so the armed timer cannot interfere.
            app.seek_simulation(1439.95);
            app.step_simulation();
        }
        QVERIFY(!app.simulating());
        QVERIFY(!app.simulation_timer());
        // The clock goes back to 0 and does not stay at the end, so the next PLAY has a whole day
        // ahead of it.
        QCOMPARE(app.simulation_minute(), 0.0);
        QCOMPARE(rc::test::lbl_sim_time(app)->text(), QString("00:00"));
        QCOMPARE(monitor_texts(app), (QStringList{"5%", "6%", "7%", "8%", "9%"}));
        QVERIFY(!ring_simulating(app));
        QCOMPARE(rc::test::btn_sim_play(app)->text(), QString::fromUtf8("▶ PLAY"));
        QCOMPARE(button_look(rc::test::btn_sim_play(app)).text, QString("#00CC66"));
        QCOMPARE(button_look(rc::test::btn_sim_play(app)).fill, QString("#3A3A60"));  // keeps the PAUSE fill
        QVERIFY(fx.log_text().contains(QString::fromUtf8("🏁 Daylight simulation completed. The 24-hour timeline has finished.")));
        // The finishing tick must not report a time outside 00:00 to 23:59.
        QVERIFY(!fx.log_text().contains("24:00"));
    }

    // Here the real timer drives the ticks, unlike the tests that step by hand.
    void timer_plays_the_whole_day_and_reset_keeps_the_ring() {
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        give_steps(app, {{0, {0, 0, 0, 0, 0}}, {720, {100, 100, 100, 100, 100}}});
        // At x256 a tick covers 25.6 minutes, so the 1440 minutes of a day take 57 ticks.
        app.set_speed_var("x256");
        app.change_sim_speed("x256");
        rc::test::btn_sim_play(app)->click();
        QTRY_VERIFY_WITH_TIMEOUT(fx.log_text().contains(QString::fromUtf8("🏁 Daylight simulation completed.")), 60000);
        QVERIFY(!app.simulating());

        // RESET while running stops the clock but leaves the ring in its simulation mode.
        rc::test::btn_sim_play(app)->click();
        // Waits until several ticks have run, so that RESET meets a moving clock; from 0 the
        // fourth tick, at 102.4, is the first to pass 100.
        QTRY_VERIFY_WITH_TIMEOUT(app.simulation_minute() > 100, 30000);
        rc::test::btn_sim_reset(app)->click();
        QVERIFY(!app.simulating());
        QVERIFY(!app.simulation_timer());
        QVERIFY(ring_simulating(app));
        QCOMPARE(rc::test::lbl_sim_time(app)->text(), QString("00:00"));
    }

    void a_failing_tick_stops_cleanly_data() {
        // The two kinds need separate handling in the tick, because a handler for std::exception
        // does not catch a thrown int.
        QTest::addColumn<bool>("foreign");  // false: a standard exception; true: anything else thrown
        QTest::addColumn<QString>("line");
        // No text is given because the exception's own wording is not fixed; this row checks just
        // the common start of the log line.
        QTest::newRow("standard exception") << false << "";
        QTest::newRow("anything else") << true << "❌ Simulation stopped: unknown error";
    }
    void a_failing_tick_stops_cleanly() {
        QFETCH(bool, foreign);
        QFETCH(QString, line);
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        give_steps(app, {{0, {10, 10, 10, 10, 10}}});
        if (foreign) {
            // The first value the tick shows on the monitor throws something that is no std::exception.
            QVERIFY(!rc::test::monitor_bars(app).empty());
            // The filter is a child of the bar it watches, so Qt deletes it together with the bar.
            rc::test::monitor_bars(app)[0]->installEventFilter(new ThrowOnProperty(rc::test::monitor_bars(app)[0]));
        } else {
            // A step with too few values makes the day curve fail.
            app.active_slot_mode()->steps.push_back(std::make_shared<Step>(600, std::initializer_list<long long>{1, 2}));
        }
        // PLAY takes its start from the cursor, here minute 300, where the failing setup is met by
        // the first tick.
        app.seek_simulation(0);
        rc::test::curve_editor(app)->_sim_x = rc::test::curve_editor(app)->_tx(300);
        rc::test::btn_sim_play(app)->click();
        // The first tick runs inside the click, so the failure has been handled by now. Had it
        // escaped the tick, the click would not have returned normally.
        QVERIFY(!app.simulating());
        QVERIFY(!app.simulation_timer());
        QVERIFY(!ring_simulating(app));
        QCOMPARE(rc::test::btn_sim_play(app)->text(), QString::fromUtf8("▶ PLAY"));
        // Exactly one line shows that no further tick was armed to fail again.
        QCOMPARE(fx.log_text().count(QString::fromUtf8("❌ Simulation stopped: ")), 1);
        if (!line.isEmpty()) QVERIFY(fx.log_text().contains(line));
    }

    void each_tick_streams_the_shaded_values() {
        test::AppFixture fx;
        VuvoDIVApp& app = test::start_after_autoload(fx);
        // The link is optional in the build. Without it no datagram can arrive, so the test is
        // skipped instead of running into the wait below.
        if (!app.network()) QSKIP("the controller link is not built into this program");
        QUdpSocket listener;
        // The socket must be bound before the tick: UDP keeps nothing for a late listener, and the
        // datagram would be lost.
        QVERIFY(listener.bind(QHostAddress("127.0.0.23"), 8888));
        // The stream goes to the address in this field, so it has to match the listener's before
        // the tick runs.
        rc::test::sidebar(app)->ip_entry->setText("127.0.0.23");
        give_steps(app, {{0, {80, 50, 0, 100, 25}}});
        app.toggle_clouds_simulation();
        app.seek_simulation(0.0);
        app.step_simulation();

        QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingDatagrams(), 10000);
        // Sized from the waiting datagram, because a buffer that is too small would cut the packet
        // and make the JSON unreadable.
        QByteArray datagram(static_cast<int>(listener.pendingDatagramSize()), '\0');
        listener.readDatagram(datagram.data(), datagram.size());
        const QJsonObject packet = QJsonDocument::fromJson(datagram).object();
        QCOMPARE(packet.value("cmd").toString(), QString("live_stream"));
        // Each value shaded by the cloud factor of minute 0, then scaled to 10 bits: 61.8 % -> 632.
        const QJsonArray ch = packet.value("ch").toArray();
        // Checked first, as reading a missing array entry would quietly yield 0 and could pass for
        // the dark third channel.
        QCOMPARE(ch.size(), 5);
        const double f = 0.7725;
        // The scaling works on the shaded value before it is cut to whole percentages: 80 * 0.7725
        // = 61.8 gives 632, whereas the displayed 61% would give 624.
        const int expected[] = {int(std::lround(80 * f / 100.0 * 1023)), int(std::lround(50 * f / 100.0 * 1023)), 0,
                                int(std::lround(100 * f / 100.0 * 1023)), int(std::lround(25 * f / 100.0 * 1023))};
        for (int i = 0; i < 5; ++i) QCOMPARE(ch[i].toInt(), expected[i]);
        QCOMPARE(ch[0].toInt(), 632);
    }
};

// The tests work on the real main window, so they need a full QApplication.
QTEST_MAIN(TestSimulation)
#include "test_simulation.moc"
