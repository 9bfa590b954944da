// The day editor driven with real pointer and wheel events on its canvas (no main window: the
// editor edits its project's current mode).
#include <QtTest>

#include <QDialog>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QWheelEvent>

#include "ui/editor/day_schedule_editor.h"
#include "ui/editor/timeline_geometry.h"

using namespace rc;

namespace {

// On a 1525 px canvas one pixel is one minute: minute m lies at x = 75 + m.
constexpr int W = 1525;
// Five lanes of 75 px make 375, so 22 px of the canvas height remain.
constexpr int H = 397;  // 75 px lanes
// Minute 1440 lands at x 1515, 10 px short of the canvas edge, so an x of W or more lies right of
// the axis and an x below 75 lies left of minute 0.
int x_of(int minute) { return 75 + minute; }
// A point 30 px into the lane's 75: lane 0 gives 30, lane 4 gives 330. The mouse helpers default
// to y 30, which is lane 0.
int y_of(int lane) { return lane * 75 + 30; }

// One editor on a fresh project, with counters fed by its callbacks. The callbacks capture this,
// so a Rig must stay where it was built. The editor is declared last and therefore destroyed
// first, while the counters and the project still exist.
struct Rig {
    ProjectPtr project = std::make_shared<Project>();
    // How often the editor has reported a change. The tests compare exact counts, so a doubled
    // report fails as much as a missing one.
    int changes = 0;
    std::vector<int> previews;
    std::unique_ptr<DayScheduleEditor> editor;

    // The steps go into the first mode before the editor is built, and in the order given: several
    // tests pass them unsorted on purpose to tell list order from time order.
    explicit Rig(std::vector<StepPtr> steps = {}) {
        project->modes[0]->steps = std::move(steps);
        editor = std::make_unique<DayScheduleEditor>(nullptr, project, [this] { ++changes; },
                                                     [this](int m) { previews.push_back(m); });
        // The fixed size is what makes one pixel equal one minute; with another width x_of would
        // no longer match the editor's own mapping.
        editor->canvas->setFixedSize(W, H);
        editor->show();
        QVERIFY_THROWS_NO_EXCEPTION(editor->redraw());
        // Lets the pending show, layout and paint events run, so that a test starts from a settled
        // window.
        QCoreApplication::processEvents();
    }
    ModePtr mode() const { return project->modes[0]; }
    QWidget* canvas() const { return editor->canvas; }

    // Press and release are separate so that a test can look at the editor while the button is
    // still down.
    void press(int x, int y = 30) { QTest::mousePress(canvas(), Qt::LeftButton, {}, QPoint(x, y)); }
    void release(int x, int y = 30) { QTest::mouseRelease(canvas(), Qt::LeftButton, {}, QPoint(x, y)); }
    void click(int x, int y = 30) {
        press(x, y);
        release(x, y);
    }
    // Builds the move event by hand so that the held buttons can be chosen. No button causes a
    // move, hence NoButton as its own button and the held ones beside it. sendEvent delivers at
    // once, so the result can be checked on the next line.
    void move(int x, int y = 30, Qt::MouseButtons held = Qt::NoButton) {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), canvas()->mapToGlobal(QPointF(x, y)), Qt::NoButton, held, {});
        QCoreApplication::sendEvent(canvas(), &e);
    }
    // Only moves with the left button reported as held; a press on a step has to come first for
    // anything to be dragged.
    void drag_to(int x) { move(x, 30, Qt::LeftButton); }
    void right_click(int x) { QTest::mouseClick(canvas(), Qt::RightButton, {}, QPoint(x, 30)); }
    void wheel(int x, int y, int delta, QPoint angle = {}, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        // A null angle means a plain vertical turn by delta. A given angle replaces delta
        // entirely, so QPoint(120, 0) sends a purely sideways turn; a null angle with delta 0
        // stays an event without rotation.
        if (angle.isNull()) angle = QPoint(0, delta);
        QWheelEvent e(QPointF(x, y), canvas()->mapToGlobal(QPointF(x, y)), QPoint(), angle, Qt::NoButton, {}, phase,
                      false);
        QCoreApplication::sendEvent(canvas(), &e);
    }
};

// Expects one value per channel, five in all, in lane order.
StepPtr step(int minute, std::vector<long long> values, bool fade = true) {
    return std::make_shared<Step>(minute, values, fade);
}

// Records the regions the canvas paints.
struct PaintRecorder : QObject {
    // Grows by union with each paint event; a test that wants the region of a single move has to
    // empty it first.
    QRegion painted;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(e)->region();
            ++paints;
        }
        // False passes the event on, so the canvas still paints while it is being recorded.
        return false;
    }
};

// The last step lies at (count - 1) * 20, so 47 steps end at 920 and 48 at 940, which leaves the
// evening free for a click on empty space.
std::vector<StepPtr> every_20_minutes(int count) {
    std::vector<StepPtr> out;
    for (int i = 0; i < count; ++i) out.push_back(step(i * 20, {10, 10, 10, 10, 10}));
    return out;
}

}  // namespace

// QtTest calls each slot as a test, and a slot ending in _data supplies the rows for the slot of
// the same name. Each test, and each row of one, builds its own Rig, so no state passes between
// them.
class DayEditorTest : public QObject {
    Q_OBJECT

private slots:
    void click_on_empty_space_adds_the_curves_values() {
        Rig r({step(360, {0, 10, 20, 30, 40}), step(720, {100, 50, 40, 30, 0})});
        // x 616 is minute 541, snapped down to 540: halfway along the ramp.
        r.press(x_of(541));
        QCOMPARE(r.mode()->steps.size(), size_t(3));
        const StepPtr added = r.mode()->steps.back();  // appended, not sorted in
        QCOMPARE(added->time_min, 540);
        // Asked after the step was added, so the curve already runs through it. The literal list
        // on the next line is what pins the values the curve had before.
        QCOMPARE(added->brightness, r.mode()->get_brightness_at(540));
        // Halfway from 360 to 720 each channel is the mean of its two ends: 0 and 100 give 50, 10
        // and 50 give 30, 20 and 40 give 30, 30 and 30 give 30, 40 and 0 give 20.
        QCOMPARE(added->brightness, (std::vector<int>{50, 30, 30, 30, 20}));
        QVERIFY(added->fade);
        QCOMPARE(r.editor->_sel_step, added);
        // The new step is held from the press on, so the same press can go straight over into a
        // drag.
        QCOMPARE(r.editor->_drag_step, added);
        QCOMPARE(r.changes, 1);
        QVERIFY(r.editor->edit_frame->isVisible());
        QCOMPARE(r.editor->edit_time_lbl->text(), QString::fromUtf8("✎  Step: 09:00"));
        r.release(x_of(541));
        QCOMPARE(r.changes, 1);  // no move, nothing more reported
    }

    void click_right_of_the_axis_adds_at_1440() {
        Rig r({step(600, {10, 10, 10, 10, 10})});
        r.click(W + 300);
        // x 1825 would be minute 1750; a click is limited to 1440. A drag stops one minute
        // earlier, at 1439, as the drag limit rows show.
        QCOMPARE(r.mode()->steps.back()->time_min, 1440);
        QCOMPARE(QString::fromStdString(r.mode()->steps.back()->time_str()), "24:00");
    }

    void step_limit_data() {
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("info");
        QTest::newRow("47th to 48th") << 47 << 48 << "";
        QTest::newRow("49th refused") << 48 << 48 << QString::fromUtf8("⚠ Max. 48 steps reached");
    }
    void step_limit() {
        QFETCH(int, existing);
        QFETCH(int, after);
        QFETCH(QString, info);
        Rig r(every_20_minutes(existing));  // minutes 0 .. 940
        const StepPtr sel_before = r.editor->_sel_step;
        // Minute 1300 is hundreds of minutes from the last step, so the press cannot select one
        // and has to try to add.
        r.press(x_of(1300));
        QCOMPARE(int(r.mode()->steps.size()), after);
        QCOMPARE(r.editor->info_lbl->text(), info);
        QCOMPARE(r.changes, after - existing);
        if (after == existing) {
            // A refused press must leave no trace: the selection stays and nothing is held,
            // otherwise the next motion would drag a step the user never touched.
            QCOMPARE(r.editor->_sel_step, sel_before);
            QVERIFY(!r.editor->_drag_step);
            // A full mode still lets a click select an existing step.
            r.release(x_of(1300));
            r.click(x_of(400));
            QCOMPARE(r.editor->_sel_step->time_min, 400);
        }
    }

    // A distance of exactly 15 needs an odd step minute, because clicks land on even ones: 616 -
    // 601 = 15 selects. From 600 the next even distance past the limit is 16, which misses.
    void click_selects_within_15_minutes_data() {
        QTest::addColumn<int>("stepMinute");
        QTest::addColumn<int>("clickMinute");  // an even minute: clicks snap to even minutes
        QTest::addColumn<bool>("selects");
        QTest::newRow("15 after") << 601 << 616 << true;
        QTest::newRow("15 before") << 601 << 586 << true;
        QTest::newRow("16 after, marker 16 px away") << 600 << 616 << false;
        QTest::newRow("16 before, marker 16 px away") << 600 << 584 << false;
    }
    void click_selects_within_15_minutes() {
        QFETCH(int, stepMinute);
        QFETCH(int, clickMinute);
        QFETCH(bool, selects);
        Rig r({step(stepMinute, {10, 10, 10, 10, 10})});
        r.click(x_of(clickMinute));
        // A miss is not neutral: it adds a second step at the clicked minute, selects it and
        // reports one change. A hit only selects and reports nothing.
        QCOMPARE(r.mode()->steps.size(), size_t(selects ? 1 : 2));
        QCOMPARE(r.editor->_sel_step->time_min, selects ? stepMinute : clickMinute);
        QCOMPARE(r.changes, selects ? 0 : 1);
    }

    // Several steps can lie within 15 minutes of a click. The first match in the stored list is
    // taken, not the nearest, so the order of the list decides here.
    void first_in_list_order_wins_the_time_hit() {
        auto later = step(610, {1, 1, 1, 1, 1});
        auto earlier = step(596, {2, 2, 2, 2, 2});
        Rig r({later, earlier});  // stored order: 610 first
        r.click(x_of(600));       // 10 from 610, 4 from 596
        QCOMPARE(r.editor->_sel_step, later);
    }

    void drag_moves_and_refuses_an_occupied_minute() {
        auto a = step(300, {10, 10, 10, 10, 10});
        auto b = step(600, {20, 20, 20, 20, 20});
        Rig r({a, b});
        r.press(x_of(300));
        QCOMPARE(r.editor->_drag_step, a);
        r.drag_to(x_of(450));
        // The drag writes the minute into the shared step itself, so it shows through the pointer
        // kept by the test before the button is released.
        QCOMPARE(a->time_min, 450);
        QCOMPARE(r.editor->info_lbl->text(), QString::fromUtf8("⏱ 07:30"));
        QCOMPARE(r.editor->edit_time_lbl->text(), QString::fromUtf8("✎  Schritt: 07:30"));
        r.drag_to(x_of(600));  // b's minute: refused, a keeps its last accepted minute
        QCOMPARE(a->time_min, 450);
        QCOMPARE(r.editor->info_lbl->text(), QString::fromUtf8("⏱ 07:30"));
        // Only an exactly equal minute is refused, so a step can be pulled across another one. The
        // list stays in its old order meanwhile, and the held step is tracked by pointer.
        r.drag_to(x_of(700));  // past b
        QCOMPARE(a->time_min, 700);
        QCOMPARE(r.changes, 0);  // a drag reports only at the release
        r.release(x_of(700));
        QCOMPARE(r.changes, 1);
        QCOMPARE(r.mode()->steps, (std::vector<StepPtr>{b, a}));  // sorted by minute at the release
        QVERIFY(!r.editor->_drag_step);
        QCOMPARE(r.editor->_sel_step, a);
    }

    // dragX and backX are canvas positions, not minutes; a backX of -1 means there is no second
    // move.
    void drag_limits_and_net_zero_moves_data() {
        QTest::addColumn<int>("dragX");
        QTest::addColumn<int>("backX");
        QTest::addColumn<int>("finalMinute");
        QTest::addColumn<int>("changes");
        // x 1625 would be minute 1550 and is limited to 1439.
        QTest::newRow("beyond the right end") << W + 100 << -1 << 1439 << 1;
        // x -50 would be minute -125 and is limited to 0.
        QTest::newRow("beyond the left end") << -50 << -1 << 0 << 1;
        // The step ends where it was pressed, so the release has nothing to report although the
        // minute changed in between.
        QTest::newRow("away and back") << x_of(800) << x_of(600) << 600 << 0;
    }
    void drag_limits_and_net_zero_moves() {
        QFETCH(int, dragX);
        QFETCH(int, backX);
        QFETCH(int, finalMinute);
        QFETCH(int, changes);
        auto a = step(600, {10, 10, 10, 10, 10});
        auto b = step(1000, {10, 10, 10, 10, 10});
        // Stored with the later step first, so that an unwanted sort would show up in the
        // comparison at the end.
        Rig r({b, a});
        r.press(x_of(600));
        r.drag_to(dragX);
        if (backX >= 0) r.drag_to(backX);
        r.release(backX >= 0 ? backX : dragX);
        QCOMPARE(a->time_min, finalMinute);
        QCOMPARE(r.changes, changes);
        // Without a net move the list is not re-sorted.
        if (changes == 0) QCOMPARE(r.mode()->steps, (std::vector<StepPtr>{b, a}));
    }

    void motion_without_a_held_step_changes_nothing() {
        auto a = step(600, {10, 10, 10, 10, 10});
        Rig r({a});
        // The event says the left button is down, but no press has picked a step. The held step,
        // not the button state, decides whether motion moves anything.
        r.drag_to(x_of(900));
        QCOMPARE(a->time_min, 600);
        QCOMPARE(r.changes, 0);
    }

    void right_click_deletes_the_step_under_the_pointer() {
        auto a = step(600, {10, 10, 10, 10, 10});
        auto b = step(606, {10, 10, 10, 10, 10});
        Rig r({b, a});
        r.click(x_of(606));  // selects b (first in list order within 15 minutes)
        QCOMPARE(r.editor->_sel_step, b);
        QVERIFY(r.editor->edit_frame->isVisible());

        r.right_click(x_of(900));  // nothing there: only a repaint
        QCOMPARE(r.mode()->steps.size(), size_t(2));
        QCOMPARE(r.changes, 0);

        // Minute 604 is 4 from a and 2 from b, and b also comes first in the list. Only the rule
        // of earliest time picks a, unlike the left click, which goes by list order.
        r.right_click(x_of(604));  // both within 10 px: the earlier in time goes
        QCOMPARE(r.mode()->steps, (std::vector<StepPtr>{b}));
        QCOMPARE(r.editor->info_lbl->text(), QString("Step 10:00 deleted"));
        QCOMPARE(r.changes, 1);
        QVERIFY(r.editor->edit_frame->isVisible());  // a was not the selection

        // b is the selected step, so deleting it must also clear the selection and hide the edit
        // bar; otherwise the bar would go on editing a step that has left the mode.
        r.right_click(x_of(606));
        QVERIFY(r.mode()->steps.empty());
        QVERIFY(!r.editor->_sel_step);
        QVERIFY(!r.editor->edit_frame->isVisible());
        QCOMPARE(r.changes, 2);
    }

    // The owning step is the latest one at or before the pointer. Ahead of the first step there is
    // none, and the first step is taken instead of wrapping round to the last of the day.
    void wheel_changes_one_channel_of_the_owning_step_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("lane");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("owner");  // index into {first, second}
        QTest::addColumn<int>("value");
        // first: 360 with 40 on every channel; second: 720 with 100 on every channel.
        QTest::newRow("before the first step") << x_of(100) << 2 << 120 << 0 << 45;
        // Minute 720 already belongs to the second step. Its 100 plus one notch of 5 stays at the
        // upper bound.
        QTest::newRow("exactly on a step") << x_of(720) << 0 << 120 << 1 << 100;
        // One minute earlier the first step still owns the place, and a notch down takes its 40 to
        // 35.
        QTest::newRow("just before a step") << x_of(719) << 4 << -120 << 0 << 35;
        QTest::newRow("right of the axis") << W + 40 << 3 << -120 << 1 << 95;
    }
    void wheel_changes_one_channel_of_the_owning_step() {
        QFETCH(int, x);
        QFETCH(int, lane);
        QFETCH(int, delta);
        QFETCH(int, owner);
        QFETCH(int, value);
        auto first = step(360, {40, 40, 40, 40, 40});
        auto second = step(720, {100, 100, 100, 100, 100});
        // Stored in reverse, so the owner can only be right if it is found by time and not by
        // position in the list.
        Rig r({second, first});
        r.wheel(x, y_of(lane), delta);
        const StepPtr changed = owner == 0 ? first : second;
        const StepPtr other = owner == 0 ? second : first;
        // Checks all channels of both steps, so a notch that spills into another lane or the other
        // step is caught.
        for (int ch = 0; ch < NUM_CH; ++ch) {
            QCOMPARE(changed->brightness[ch], ch == lane ? value : (owner == 0 ? 40 : 100));
            QCOMPARE(other->brightness[ch], owner == 0 ? 100 : 40);
        }
        QCOMPARE(r.changes, 1);  // also reported when the value was already at its bound
        QCOMPARE(r.editor->info_lbl->text(),
                 QString::fromStdString(r.project->ch_names[lane]) + ": " + QString::number(value) + "%");
        QVERIFY(!r.editor->_sel_step);  // the wheel does not select
    }

    // Smooth-scrolling devices send a notch in parts: only whole notches of 120 change a value.
    void wheel_counts_notches_data() {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("changes");
        QTest::newRow("eight parts of 15 are one notch") << QList<int>{15, 15, 15, 15, 15, 15, 15, 15} << 55 << 1;
        // 7 * 15 = 105 stays under 120, so no value changes and nothing is reported.
        QTest::newRow("seven parts are none") << QList<int>{15, 15, 15, 15, 15, 15, 15} << 50 << 0;
        // 240 counts as two notches of 5 each, and each one reports its own change.
        QTest::newRow("two notches in one event") << QList<int>{240} << 60 << 2;
        // The pending 60 is dropped when the direction turns, so -120 is a whole notch and gives
        // 45. Were it kept, the sum would be -60 and nothing would happen.
        QTest::newRow("turning back starts a new count") << QList<int>{60, -120} << 45 << 1;
    }
    void wheel_counts_notches() {
        QFETCH(QList<int>, deltas);
        QFETCH(int, value);
        QFETCH(int, changes);
        auto s = step(0, {50, 50, 50, 50, 50});
        Rig r({s});
        // All parts go to the same editor, since the unfinished notch has to be carried from one
        // event to the next.
        for (int d : deltas) r.wheel(x_of(100), y_of(3), d);
        QCOMPARE(s->brightness[3], value);
        QCOMPARE(r.changes, changes);
    }

    void wheel_handler_takes_delta_0_as_a_notch_down() {
        auto s = step(0, {50, 50, 50, 50, 50});
        Rig r({s});
        // Calls the handler directly: anything not above 0 counts as down, so 50 becomes 45. Real
        // events without vertical rotation must therefore be held back before they get here, which
        // the next test checks.
        r.editor->_on_wheel(x_of(100), y_of(1), 0);
        QCOMPARE(s->brightness[1], 45);
        QCOMPARE(r.changes, 1);
    }

    void wheel_events_without_vertical_rotation_change_nothing_data() {
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<int>("phase");
        QTest::newRow("touchpad gesture begins") << QPoint(0, 0) << int(Qt::ScrollBegin);
        QTest::newRow("touchpad gesture ends") << QPoint(0, 0) << int(Qt::ScrollEnd);
        QTest::newRow("sideways scroll") << QPoint(120, 0) << int(Qt::NoScrollPhase);
    }
    void wheel_events_without_vertical_rotation_change_nothing() {
        QFETCH(QPoint, angle);
        QFETCH(int, phase);
        auto s = step(0, {50, 50, 50, 50, 50});
        Rig r({s});
        r.wheel(x_of(100), y_of(1), 0, angle, Qt::ScrollPhase(phase));
        QCOMPARE(s->brightness, (std::vector<int>{50, 50, 50, 50, 50}));
        QCOMPARE(r.changes, 0);
        // A handled notch writes the channel name and value here, so an empty label shows that the
        // event was not taken as a notch at all.
        QCOMPARE(r.editor->info_lbl->text(), QString());
    }

    void linux_wheel_buttons_are_notches() {
        auto s = step(0, {50, 50, 50, 50, 50});
        Rig r({s});
        // The last argument is a direction, not an angle: 1 is a full notch up and -1 a full notch
        // down, so the value runs 50, 55, 50, 45.
        r.editor->_on_wheel_linux(x_of(100), y_of(2), 1);
        QCOMPARE(s->brightness[2], 55);
        r.editor->_on_wheel_linux(x_of(100), y_of(2), -1);
        r.editor->_on_wheel_linux(x_of(100), y_of(2), -1);
        QCOMPARE(s->brightness[2], 45);
    }

    void fade_switch() {
        auto s = step(600, {10, 10, 10, 10, 10});
        Rig r({s});
        QTest::mouseClick(r.editor->fade_btn, Qt::LeftButton);  // no selection: nothing
        QVERIFY(s->fade);
        QCOMPARE(r.changes, 0);

        // Selecting reports no change, so the counts further down come from the button alone.
        r.click(x_of(600));
        QCOMPARE(r.editor->fade_btn->text(), QString::fromUtf8("〰 FADE"));
        QTest::mouseClick(r.editor->fade_btn, Qt::LeftButton);
        QVERIFY(!s->fade);
        QCOMPARE(r.editor->fade_btn->text(), QString::fromUtf8("⚡ JUMP"));
        QVERIFY(r.editor->fade_btn->styleSheet().contains("#FF5500"));
        QCOMPARE(r.changes, 1);
        QTest::mouseClick(r.editor->fade_btn, Qt::LeftButton);
        QVERIFY(s->fade);
        QCOMPARE(r.editor->fade_btn->text(), QString::fromUtf8("〰 FADE"));
        QCOMPARE(r.changes, 2);
    }

    void hover_previews_the_minute_and_sets_the_pointer() {
        Rig r({step(600, {10, 10, 10, 10, 10})});
        r.move(x_of(301));
        // The preview gets the snapped minute, 301 becoming 300, the same way a click would.
        QCOMPARE(r.previews, std::vector<int>{300});
        QCOMPARE(r.canvas()->cursor().shape(), Qt::CrossCursor);
        // 8 minutes from the step at 600, near enough for the hand pointer that marks a step.
        r.move(x_of(608));
        QCOMPARE(r.canvas()->cursor().shape(), Qt::PointingHandCursor);
        // Puts some text there first; otherwise an empty label after leaving would prove nothing.
        r.editor->info_lbl->setText("x");
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(r.canvas(), &leave);
        QCOMPARE(r.editor->info_lbl->text(), QString());
        QCOMPARE(r.canvas()->cursor().shape(), Qt::CrossCursor);
    }

    void redraw_draws_the_forced_mode_and_keeps_it() {
        Rig r({step(600, {10, 10, 10, 10, 10})});
        auto other = std::make_shared<Mode>("other");
        other->steps = {step(120, {90, 0, 0, 0, 0}), step(240, {0, 0, 0, 0, 0})};
        r.editor->redraw(other);
        QCOMPARE(r.editor->mode, other);
        bool has_90 = false;
        // Only the forced mode has a channel at 90, so this text cannot come from the project's
        // own step.
        for (const auto& s : r.editor->shapes()) has_90 |= s.text == "90%";
        QVERIFY(has_90);
        // Without an argument the editor goes back to the project's current mode, so a forced mode
        // lasts only until the next plain redraw.
        r.editor->redraw();
        QCOMPARE(r.editor->mode, r.mode());
    }

    void cursor_placement() {
        Rig r;
        r.editor->set_sim_position(601);
        // 75 + 601: the line stands at the exact minute, while the text in the cursor's box is
        // rounded down to 10:00. The mode has no steps here, so the cursor must not depend on any.
        QCOMPARE(*r.editor->_sim_x, 676.0);
        bool box_text = false;
        for (const auto& s : r.editor->shapes()) box_text |= s.text == "10:00" && s.fill == "#ffdd00";
        QVERIFY(box_text);
    }

    // The cursor's line passes the selected step's label by, also while only the cursor moves
    // (a playing day): it stops above the label and goes on below it.
    void cursor_passes_the_selected_label_by() {
        Rig r({step(360, {0, 10, 20, 30, 40}), step(720, {100, 50, 40, 30, 0})});
        r.click(x_of(720));
        QVERIFY(r.editor->_sel_step == r.mode()->steps[1]);
        // The label is centred at x 795. These minutes put the cursor 15 px left of that, right on
        // it and 20 px to its right, each time within the label's width.
        for (int minute : {705, 720, 740}) {  // the label spans about 12:00 +- 28 px
            r.editor->set_sim_position(minute);
            const TimelineShape* label = nullptr;
            for (const auto& s : r.editor->shapes())
                if (s.text == QStringLiteral("12:00 FADE")) label = &s;
            QVERIFY(label);
            const QRectF box = timeline_text_rect(*label);
            double above = 0;
            for (const auto& s : r.editor->shapes()) {
                if (!s.cursor || s.kind != TimelineShape::Kind::Line) continue;
                // The ends of a line may be stored in either order, so they are sorted before
                // comparing with the label's box.
                const double top = std::min(s.pts[0].y(), s.pts[1].y()), bottom = std::max(s.pts[0].y(), s.pts[1].y());
                QVERIFY2(bottom <= box.top() || top >= box.bottom(),
                         qPrintable(QStringLiteral("at %1: the line from %2 to %3").arg(minute).arg(top).arg(bottom)));
                if (bottom <= box.top()) above = bottom;
            }
            // Stays 0 if no piece of the line ends above the label. Without this check a cursor
            // that vanished altogether would pass the loop.
            QVERIFY(above > 0);
        }
    }

    // While playing only the cursor moves: the canvas repaints its old and new place, not the
    // whole day; what the screen then shows is the picture drawn afresh (no trails).
    void moving_cursor_repaints_its_old_and_new_place_data() {
        QTest::addColumn<QList<int>>("minutes");
        QTest::newRow("forward") << QList<int>{300, 326, 352, 378};
        // Old and new place are 1400 px apart, so one rectangle around both would cover nearly the
        // whole day; they have to be repainted as separate strips.
        QTest::newRow("back to the start of the day") << QList<int>{1400, 0};
        QTest::newRow("at both ends") << QList<int>{0, 1439, 5};
    }
    void moving_cursor_repaints_its_old_and_new_place() {
        QFETCH(QList<int>, minutes);
        Rig r({step(360, {0, 10, 20, 30, 40}), step(720, {100, 50, 40, 30, 0}), step(1200, {0, 0, 0, 0, 5})});
        // A window that is not yet exposed gets no regular paint events, so the recorder would
        // have nothing to judge.
        QVERIFY(QTest::qWaitForWindowExposed(r.editor.get()));
        // The first placement is painted before the recorder is installed, so that only moves from
        // a known position, minute 700, are measured.
        r.editor->set_sim_position(700);
        QCoreApplication::processEvents();
        // Declared after the rig and so destroyed before it; Qt drops a destroyed event filter by
        // itself.
        PaintRecorder rec;
        r.canvas()->installEventFilter(&rec);
        int before = 700;
        for (int minute : minutes) {
            rec.painted = QRegion();
            r.editor->set_sim_position(minute);
            QCoreApplication::processEvents();
            QVERIFY(rec.painted.contains(QPoint(x_of(minute), 100)));
            // The old place must be repainted too, or the line would remain there as a trail.
            QVERIFY(rec.painted.contains(QPoint(x_of(before), 100)));
            long long area = 0;
            for (const QRect& part : rec.painted) {
                QVERIFY2(part.width() < 120, qPrintable(QStringLiteral("%1 px wide").arg(part.width())));
                area += static_cast<long long>(part.width()) * part.height();
            }
            // A tenth of the canvas is 60542 square px, which at full height is about 152 px of
            // width for the old and new strips together.
            QVERIFY(area < W * H / 10);
            before = minute;
        }
        // The screen grab takes the whole editor window, so the canvas has to be cut out at its
        // offset within it.
        const QPoint at = r.canvas()->mapTo(r.editor.get(), QPoint());
        const QImage shown = r.editor->screen()->grabWindow(r.editor->winId()).toImage().copy(QRect(at, r.canvas()->size()));
        // grab renders the canvas completely anew, whereas the screen shows the sum of the partial
        // repaints; a difference means some move repainted too little.
        const QImage fresh = r.canvas()->grab().toImage();
        // One common format for both, so that only the picture counts and not how each image was
        // stored.
        QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), fresh.convertToFormat(QImage::Format_RGB32));
    }

    // Any change to the steps, made in place behind the editor's back, is seen on the next cursor
    // move: the whole day is drawn again.
    void changed_step_repaints_the_whole_day_data() {
        QTest::addColumn<int>("change");
        QTest::newRow("value") << 0;
        QTest::newRow("time") << 1;
        QTest::newRow("fade") << 2;
        QTest::newRow("step added") << 3;
        QTest::newRow("step removed") << 4;
    }
    void changed_step_repaints_the_whole_day() {
        // Each row makes one kind of change directly in the mode, without telling the editor,
        // which has to notice it by comparing with what it drew last.
        QFETCH(int, change);
        Rig r({step(360, {0, 10, 20, 30, 40}), step(720, {100, 50, 40, 30, 0})});
        QVERIFY(QTest::qWaitForWindowExposed(r.editor.get()));
        r.editor->set_sim_position(100);
        QCoreApplication::processEvents();
        PaintRecorder rec;
        r.canvas()->installEventFilter(&rec);
        auto& steps = r.mode()->steps;
        switch (change) {
        case 0: steps[1]->brightness[0] = 60; break;
        case 1: steps[1]->time_min = 750; break;
        case 2: steps[1]->fade = false; break;
        case 3: steps.push_back(step(900, {1, 2, 3, 4, 5})); break;
        case 4: steps.pop_back(); break;
        }
        r.editor->set_sim_position(130);
        QCoreApplication::processEvents();
        // The cursor moved by only 30 minutes, so a repaint reaching all edges of the canvas must
        // come from the changed step.
        QCOMPARE(rec.painted.boundingRect(), r.canvas()->rect());
        if (change == 0) {
            bool has_60 = false;
            // No channel had the value 60 before, so this text proves that the shapes were rebuilt
            // from the new data and not merely painted again.
            for (const auto& s : r.editor->shapes()) has_60 |= s.text == "60%";
            QVERIFY(has_60);
        }
        // Nothing changed at all: nothing to paint.
        rec.paints = 0;
        // Even an explicit redraw must cause no paint event when steps and cursor are as they were
        // last drawn.
        r.editor->redraw();
        QCoreApplication::processEvents();
        QCOMPARE(rec.paints, 0);
    }

    void inline_bar_figures_data() {
        QTest::addColumn<QList<int>>("minutes");
        QTest::addColumn<int>("shown");  // index into minutes
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("phase");
        QTest::newRow("dawn to night") << QList<int>{360, 1320} << 0 << 960 << "22:00" << "RAMP UP (Dawn)";
        // The last step runs on to the first one of the next day: 1440 - 1320 + 360 = 480 minutes.
        QTest::newRow("night wraps") << QList<int>{360, 1320} << 1 << 480 << "06:00" << "NIGHT MOON";
        // A lone step follows itself a day later, so a difference of 0 means a full 1440 minutes
        // here.
        QTest::newRow("single step") << QList<int>{480} << 0 << 1440 << "08:00" << "RAMP UP (Dawn)";
        QTest::newRow("short wrap") << QList<int>{10, 1410} << 1 << 40 << "00:10" << "NIGHT MOON";
        // With two steps at one minute the difference of 0 does not mean a day: an hour is
        // assumed, and the next time is 660 + 60 = 720.
        QTest::newRow("same minute") << QList<int>{660, 660} << 0 << 60 << "12:00" << "MIDDAY HIGH";
        QTest::newRow("dusk") << QList<int>{1020} << 0 << 1440 << "17:00" << "SUNSET (Dusk)";
        // One minute before the first row's 360, which is already dawn, so the two rows pin that
        // boundary from both sides.
        QTest::newRow("05:59") << QList<int>{359} << 0 << 1440 << "05:59" << "NIGHT MOON";
    }
    void inline_bar_figures() {
        QFETCH(QList<int>, minutes);
        QFETCH(int, shown);
        QFETCH(int, duration);
        QFETCH(QString, next);
        QFETCH(QString, phase);
        std::vector<StepPtr> steps;
        for (int m : minutes) steps.push_back(step(m, {10, 20, 30, 40, 50}));
        const StepPtr target = steps[shown];
        Mode m;
        m.steps = steps;
        const auto st = step_stats(*target, m.sorted_steps());
        QCOMPARE(st.duration, duration);
        QCOMPARE(st.next_time, next);
        QCOMPARE(st.phase, phase);
        QCOMPARE(st.avg, 30);
        // The mean of 10 to 50 is 30, and the estimate comes to 8 per percent, 240.
        QCOMPARE(st.par, 240);

        Rig r(steps);
        // Set directly, because a click takes the first match in list order and could not reach
        // every step a row may ask for.
        r.editor->_sel_step = target;
        r.editor->_show_editor(target);
        QCOMPARE(r.editor->edit_stats_lbl->text(),
                 QString::fromUtf8("⚡ Avg Power: 30%  |  ⏳ Duration: ") + QString::number(duration) + " min");
    }

    // The list holds a step with the same minute and values but as another object. Steps are
    // matched by identity, so the foreign one is not found and gets 60 minutes; matched by value,
    // it would be a lone step with 1440.
    void step_of_another_mode_gets_an_hour() {
        auto foreign = step(600, {0, 0, 0, 0, 0});
        const auto st = step_stats(*foreign, {step(600, {0, 0, 0, 0, 0})});
        QCOMPARE(st.duration, 60);
        QCOMPARE(st.next_time, QString("11:00"));
    }

    // Exactly 8 per percent would give 232, 456 and 464 for 29, 57 and 58, yet one less is
    // expected. In double arithmetic 0.29 * 800 falls just short of 232, and cutting off the
    // fraction leaves 231. Rewriting the estimate in whole numbers or rounding it would break
    // these rows.
    void par_estimate_data() {
        QTest::addColumn<int>("avg");
        QTest::addColumn<int>("par");
        QTest::newRow("29") << 29 << 231;
        QTest::newRow("57") << 57 << 455;
        QTest::newRow("58") << 58 << 463;
        QTest::newRow("100") << 100 << 800;
        QTest::newRow("floor of mean") << 0 << 0;
    }
    void par_estimate() {
        QFETCH(int, avg);
        QFETCH(int, par);
        // 0,0,0,0,1 has a mean of 0.2: floored to 0.
        auto s = avg == 0 ? step(0, {0, 0, 0, 0, 1}) : step(0, {avg, avg, avg, avg, avg});
        const auto st = step_stats(*s, {s});
        QCOMPARE(st.avg, avg);
        QCOMPARE(st.par, par);
    }

    void delete_button_asks_first_data() {
        // The object name of the button to press in the dialog.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("removed");
        QTest::newRow("yes") << "btn_yes" << true;
        QTest::newRow("no") << "btn_no" << false;
    }
    void delete_button_asks_first() {
        QFETCH(QString, answer);
        QFETCH(bool, removed);
        auto keep = step(300, {1, 1, 1, 1, 1});
        auto target = step(600, {1, 1, 1, 1, 1});
        Rig r({keep, target});
        QTest::mouseClick(r.editor->btn_header_delete, Qt::LeftButton);
        QVERIFY(!r.editor->delete_dialog());  // no selection, no dialog

        r.click(x_of(600));
        QTest::mouseClick(r.editor->btn_header_delete, Qt::LeftButton);
        // The dialog is already open when the click returns, so it does not block the caller. The
        // QPointer turns null once the dialog is destroyed, which is what the wait further down
        // looks for.
        QPointer<QDialog> dlg = r.editor->delete_dialog();
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QString("Delete Timepoint"));
        QCOMPARE(dlg->size(), QSize(340, 160));
        bool has_time = false;
        for (auto* l : dlg->findChildren<QLabel*>()) has_time |= l->text() == "Time: 10:00";
        QVERIFY(has_time);
        QTest::mouseClick(dlg->findChild<QPushButton*>(answer), Qt::LeftButton);
        // Keeps the event loop running while it waits, so a deletion that is put off until the
        // next pass can take place.
        QTRY_VERIFY(!dlg);  // closed and gone
        QCOMPARE(r.mode()->steps.size(), size_t(removed ? 1 : 2));
        QCOMPARE(r.mode()->steps.front(), keep);
        QCOMPARE(r.changes, removed ? 1 : 0);
        // Answering no must leave the selection and the edit bar as they were; yes clears both
        // together with the step.
        QCOMPARE(r.editor->_sel_step, removed ? StepPtr() : target);
        QCOMPARE(r.editor->edit_frame->isVisible(), !removed);
    }
};

// Supplies main with the application object that widgets need. The moc output has to be included
// after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(DayEditorTest)
#include "test_day_editor.moc"
