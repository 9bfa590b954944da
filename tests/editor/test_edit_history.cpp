// Undo and redo in the real main window: every kind of edit is undone and redone with the keys,
// the slot's steps, its autosave file and the log view follow; bursts merge; each slot keeps its
// own history of more than a hundred levels.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/main_window.h"
#include "fakes/editor_window.h"
#include "model/documents.h"
#include "model/edit_history.h"
#include "ui/editor/channel_bars.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/editor/step_list.h"
#include "ui/editor/timeline_geometry.h"
#include "ui/effects/template_configurator_window.h"
#include "fakes/window_parts.h"

using namespace rc;
using rc::test::AppFixture;

namespace {

// Makes a new Step on each call, so two schedules built here hold no step in common. That matters
// because the tests below look a step up by its pointer, not by its time.
StepPtr step(int minute, std::vector<long long> values, bool fade = true) {
    return std::make_shared<Step>(minute, values, fade);
}

// The steps as the autosave file writes them (stored order, values, fade).
QByteArray steps_text(const Mode& m) {
    const std::string t = document_text(build_step_list_document(m));
    // Copies the characters with their length, so the result outlives the local string it was read
    // from.
    return QByteArray(t.data(), qsizetype(t.size()));
}

// An unreadable file gives a marker text instead of empty bytes. A comparison that polls for the
// autosave can then tell a file not yet written from an empty one, and keeps waiting.
QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The editor window made active, with the gestures these tests share. Wheel events go straight to
// the canvas, while undo and redo are pressed on the main window, so they run through its own key
// handling.
struct Window : rc::test::EditorWindow {
    Window() {
        app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app));
    }
    QString autosave() const { return QDir(fx.work_dir()).filePath("autosave_slot_Reef Test.json"); }
    // The sign of notches gives the direction and its size the number of events. They are sent one
    // after the other without a pause, which makes a burst; 0 sends nothing.
    void wheel(int minute, int notches) {
        const QPoint p = at(minute, 5);  // the first channel's lane
        for (int i = 0; i < std::abs(notches); ++i) {
            // 120 in the angle delta is one notch of a usual mouse wheel. The pixel delta stays
            // empty.
            QWheelEvent e(QPointF(p), ed->canvas->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(ed->canvas, &e);
        }
    }
    // The keys are the window's: it must be the active window (a closed dialog hands it back late).
    void activate() {
        app->activateWindow();
        // Activation comes from the window system through the event loop, so this polls instead of
        // checking once.
        QTRY_VERIFY(QApplication::activeWindow() == app);
    }
    void undo() {
        activate();
        QTest::keyClick(app, Qt::Key_Z, Qt::ControlModifier);
    }
    // Both key combinations must do the same: Ctrl+Y if with_y is set, otherwise Ctrl+Shift+Z.
    void redo(bool with_y = false) {
        activate();
        if (with_y) QTest::keyClick(app, Qt::Key_Y, Qt::ControlModifier);
        else QTest::keyClick(app, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    }
    // A channel as the bars show it.
    QString ch(int i) const {
        // Asks the program for the name in the language now set, so the expected log texts hold
        // whatever the channels are called.
        return QString::fromStdString(shown_channel_name(app->open_project()->ch_names[size_t(i)], i, app->language_code()));
    }
};

}  // namespace

// The first four tests drive a Window with mouse and keys, a new one for each run, and read the
// result from the slot, the history, the log or the file. The last two use an EditHistory alone,
// where begin, change and commit form one edit and the test supplies the clock times, so merging
// does not depend on how fast the machine is.
class EditHistoryTest : public QObject {
    Q_OBJECT

private slots:
    // One row per kind of edit: the keyword that the test turns into a gesture, and the text
    // expected in the log after both undo and redo. Rows that send many events still expect a
    // single text running from the first value to the last.
    void every_edit_is_undone_and_redone_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");  // what the log view names; {0}/{1}: channel names
        QTest::newRow("click adds a step") << "add" << "Step 15:00 added";
        // The drag ends at minute 1000, which is 16:40, yet the entry names 15:00, where the
        // button went down.
        QTest::newRow("press on empty space and drag: one level") << "add and drag" << "Step 15:00 added";
        QTest::newRow("drag moves a step") << "drag" << "Step 12:00 moved to 14:00";
        QTest::newRow("right click deletes") << "right click" << "Step 06:00 deleted";
        QTest::newRow("delete of the step bar") << "bar delete" << "Step 12:00 deleted";
        QTest::newRow("wheel notch") << "wheel" << "Step 06:00, {0}: 10% → 15%";
        // A notch is worth 5 points, so three of them take 10% to 25%. The text names the two ends
        // and not the 15% and 20% between them.
        QTest::newRow("wheel burst: one level") << "wheel burst" << "Step 06:00, {0}: 10% → 25%";
        QTest::newRow("FADE/JUMP switch") << "fade" << "Step 12:00: FADE → JUMP";
        QTest::newRow("bar drag: one level") << "bar drag" << "Step 12:00, {1}: 100% → 0%";
        QTest::newRow("value box typed") << "value box" << "Step 12:00, {1}: 100% → 42%";
        QTest::newRow("value box arrows: one level") << "value arrows" << "Step 12:00, {1}: 100% → 97%";
        QTest::newRow("template settings into the slot") << "template"
                                                         << "Template settings applied to 'Reef Test'";
    }
    void every_edit_is_undone_and_redone() {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        Window w;
        // This has to wait for the window, since the channel names come from its open project. A
        // text without placeholders stays as it is.
        text.replace("{0}", w.ch(0)).replace("{1}", w.ch(1));
        const QByteArray before = steps_text(*w.mode);

        if (edit == "add") {
            QTest::mouseClick(w.ed->canvas, Qt::LeftButton, {}, w.at(900));
        } else if (edit == "add and drag") {
            QTest::mousePress(w.ed->canvas, Qt::LeftButton, {}, w.at(900));
            w.move(w.at(1000), Qt::LeftButton);
            QTest::mouseRelease(w.ed->canvas, Qt::LeftButton, {}, w.at(1000));
        } else if (edit == "drag") {
            QTest::mousePress(w.ed->canvas, Qt::LeftButton, {}, w.at(720));
            // Minute 780 is a stop on the way from 720 to 840. The log must name only 12:00 and
            // 14:00, and the stop must not become a level.
            w.move(w.at(780), Qt::LeftButton);
            w.move(w.at(840), Qt::LeftButton);
            QTest::mouseRelease(w.ed->canvas, Qt::LeftButton, {}, w.at(840));
        } else if (edit == "right click") {
            QTest::mouseClick(w.ed->canvas, Qt::RightButton, {}, w.at(360));
        } else if (edit == "bar delete") {
            // The delete button works on the selected step, so the step at 12:00 is clicked first.
            // The click itself must not count as a level, as the check for exactly one level below
            // shows.
            QTest::mouseClick(w.ed->canvas, Qt::LeftButton, {}, w.at(720));
            QTest::mouseClick(w.ed->btn_header_delete, Qt::LeftButton);
            // The question may appear only after the event loop has run, so its button is looked
            // up once the dialog exists.
            QTRY_VERIFY(w.ed->delete_dialog());
            QTest::mouseClick(w.ed->delete_dialog()->findChild<QPushButton*>("btn_yes"), Qt::LeftButton);
        } else if (edit == "wheel") {
            w.wheel(400, 1);
        } else if (edit == "wheel burst") {
            w.wheel(400, 3);
        } else if (edit == "fade") {
            QTest::mouseClick(w.ed->canvas, Qt::LeftButton, {}, w.at(720));
            QTest::mouseClick(w.ed->fade_btn, Qt::LeftButton);
        } else if (edit == "bar drag" || edit == "value box" || edit == "value arrows") {
            QTest::mouseClick(w.ed->canvas, Qt::LeftButton, {}, w.at(720));
            // Row 1 is the second channel, the one the expected texts call {1}.
            ChannelBarRow& row = rc::test::bars_widget(*w.app)->rows[1];
            if (edit == "bar drag") {
                ChannelBarCanvas* bar = row.canvas;
                QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 14));
                // The last position lies 40 px left of the bar, where the value must stop at 0%
                // and not turn negative.
                for (int x : {bar->width() / 3, bar->width() / 5, -40}) {
                    // A move changes no button, so the event names none as its cause and lists the
                    // left one as held down.
                    QMouseEvent e(QEvent::MouseMove, QPointF(x, 14), bar->mapToGlobal(QPointF(x, 14)), Qt::NoButton,
                                  Qt::LeftButton, {});
                    QCoreApplication::sendEvent(bar, &e);
                }
                QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(-40, 14));
            } else if (edit == "value box") {
                row.pct_var->setFocus();
                // With the old number selected, typing replaces it; otherwise the digits would be
                // added to the 100 already there.
                row.pct_var->findChild<QLineEdit*>()->selectAll();
                QTest::keyClicks(row.pct_var, "42");
                QTest::keyClick(row.pct_var, Qt::Key_Return);
            } else {
                // Starts the box from 100, so three single steps down end at the expected 97%.
                rc::test::bars_widget(*w.app)->set_brightness(1, 100);
                for (int i = 0; i < 3; ++i) row.pct_var->stepBy(-1);
            }
            // Takes the focus out of the value box, because a text field keeps Ctrl+Z for itself
            // and the undo below would not reach the slot.
            w.ed->setFocus();
        } else if (edit == "template") {
            auto* win = new TemplateConfiguratorWindow(*w.app, w.mode, "amazonas");
            win->setAttribute(Qt::WA_DeleteOnClose);
            win->save_modified_preset_matrix();
        }

        const QByteArray after = steps_text(*w.mode);
        // If the gesture had missed, before and after would be equal and the comparisons of the
        // steps below would pass without proving anything.
        QVERIFY2(after != before, "the edit changed nothing");
        // Holds for all rows, so a drag or a burst of notches has to end up as one level.
        QCOMPARE(w.app->slot_history()->undo_levels(w.mode), size_t(1));

        w.undo();
        QCOMPARE(steps_text(*w.mode), before);
        // The file is polled because the autosave may be written later than the steps change.
        QTRY_COMPARE(file_bytes(w.autosave()), before);
        QVERIFY2(w.fx.log_text().contains(QString::fromUtf8("↶ Undo: ") + text), qPrintable(w.fx.log_text().right(300)));
        // The views follow: the step list shows the slot as it is now, a step gone is deselected.
        QCOMPARE(w.app->current_step_list()->step_rows.size(), w.mode->steps.size());
        if (w.ed->_sel_step)
            QVERIFY(std::find(w.mode->steps.begin(), w.mode->steps.end(), w.ed->_sel_step) != w.mode->steps.end());
        // Undo changes the steps inside the same Mode object; the editor must not be left with a
        // different one.
        QCOMPARE(w.ed->mode, w.mode);

        w.redo();
        QCOMPARE(steps_text(*w.mode), after);
        QTRY_COMPARE(file_bytes(w.autosave()), after);
        QVERIFY(w.fx.log_text().contains(QString::fromUtf8("↷ Redo: ") + text));
        QCOMPARE(w.app->current_step_list()->step_rows.size(), w.mode->steps.size());

        // The redo above used up the only redo level, so another undo is needed before Ctrl+Y has
        // something to bring back.
        w.undo();
        w.redo(true);  // Ctrl+Y
        QCOMPARE(steps_text(*w.mode), after);
        QCOMPARE(w.app->slot_history()->redo_levels(w.mode), size_t(0));
    }

    void a_new_edit_drops_redo_and_empty_history_says_so() {
        Window w;
        // Nothing has been edited yet, so this undo finds an empty history and must only write to
        // the log.
        w.undo();
        QVERIFY(w.fx.log_text().contains(QString::fromUtf8("↶ Nothing to undo")));
        w.wheel(400, 1);
        w.undo();
        QCOMPARE(w.app->slot_history()->redo_levels(w.mode), size_t(1));
        // The right click at 21:00 deletes a step. Being a new edit, it drops the redo level left
        // by the undone wheel notch.
        QTest::mouseClick(w.ed->canvas, Qt::RightButton, {}, w.at(1260));
        QCOMPARE(w.app->slot_history()->redo_levels(w.mode), size_t(0));
        w.redo();
        QVERIFY(w.fx.log_text().contains(QString::fromUtf8("↷ Nothing to redo")));
        // Clicking a step without moving it records nothing.
        const size_t levels = w.app->slot_history()->undo_levels(w.mode);
        QTest::mouseClick(w.ed->canvas, Qt::LeftButton, {}, w.at(720));
        QCOMPARE(w.app->slot_history()->undo_levels(w.mode), levels);
    }

    // Makes 120 edits in one slot and one in another, then walks the first slot all the way back
    // and forward again while the other keeps its own level.
    void more_than_a_hundred_levels_each_slot_its_own() {
        Window w;
        w.app->slot_history()->merge_window = std::chrono::milliseconds(0);  // every notch a level
        auto other = std::make_shared<Mode>("Other");
        other->steps = {step(0, {0, 0, 0, 0, 0}), step(600, {50, 50, 50, 50, 50})};
        w.app->open_project()->modes.push_back(other);

        // states[k] holds the steps after edit k, with the start at index 0, so undoing edit i
        // must give states[i - 1].
        std::vector<QByteArray> states{steps_text(*w.mode)};
        for (int i = 0; i < 120; ++i) {
            // Even rounds switch FADE/JUMP at 12:00, odd rounds turn the wheel up and down in
            // turn: i = 1 gives 10% to 15%, i = 3 gives 15% to 10%. The value never reaches a
            // limit, so no round is without effect.
            if (i % 2 == 0) {
                QTest::mouseClick(w.ed->canvas, Qt::LeftButton, {}, w.at(720));
                QTest::mouseClick(w.ed->fade_btn, Qt::LeftButton);
            } else {
                w.wheel(400, (i % 4 == 1) ? 1 : -1);
            }
            states.push_back(steps_text(*w.mode));
        }
        QCOMPARE(w.app->slot_history()->undo_levels(w.mode), size_t(120));

        // The other slot: its own edits, its own undo.
        w.app->show_as_active_mode(other);
        QCOMPARE(w.ed->mode, other);  // the editor shows it
        const QByteArray other_before = steps_text(*other);
        w.wheel(700, 1);
        const QByteArray other_after = steps_text(*other);
        QVERIFY(other_after != other_before);
        // The same keys now act on the slot being shown. The check two lines on makes sure that
        // the first slot has not moved.
        w.undo();
        QCOMPARE(steps_text(*other), other_before);
        QCOMPARE(steps_text(*w.mode), states.back());  // the first slot untouched

        w.app->show_as_active_mode(w.mode);
        for (int i = 120; i > 0; --i) {
            w.undo();
            QCOMPARE(steps_text(*w.mode), states[size_t(i - 1)]);
        }
        QTRY_COMPARE(file_bytes(w.autosave()), states.front());
        for (int i = 1; i <= 120; ++i) {
            // Even rounds use Ctrl+Y and odd ones Ctrl+Shift+Z, so both keys walk through the same
            // history.
            w.redo(i % 2 == 0);
            QCOMPARE(steps_text(*w.mode), states[size_t(i)]);
        }
        w.app->show_as_active_mode(other);
        // The one level undone in the other slot must still be there after 120 undos and 120 redos
        // in the first.
        w.redo();
        QCOMPARE(steps_text(*other), other_after);
    }

    void keys_in_a_text_field_stay_with_the_field() {
        Window w;
        // Puts a level into the history first; without it, a Ctrl+Z that wrongly reached the slot
        // would change nothing and go unnoticed.
        w.wheel(400, 1);
        const QByteArray edited = steps_text(*w.mode);
        QLineEdit* name = rc::test::bars_widget(*w.app)->rows[0].name_var;
        name->setFocus();
        QTest::keyClicks(name, "x");
        QTest::keyClick(name, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(steps_text(*w.mode), edited);
    }

    void merging_keeps_apart_what_is_apart() {
        // Unit level: the same value within the window merges; another channel, a pause or an
        // undo in between starts a new level; a burst back to its start leaves no level.
        auto m = std::make_shared<Mode>("M");
        m->steps = {step(0, {10, 10, 10, 10, 10})};
        EditHistory h;
        using ms = std::chrono::milliseconds;
        // An invented start time, well away from the clock's zero. The real clock plays no part in
        // this test.
        const auto t0 = EditHistory::Clock::time_point{} + std::chrono::hours(1);
        // One complete edit: begin comes before the change and commit after it, so the history can
        // compare the two states. The result is the log text, or empty if the edit leaves no
        // level.
        auto edit = [&](size_t ch, int v, EditHistory::Clock::time_point at) {
            h.begin(m);
            m->steps[0]->brightness[ch] = v;
            return h.commit({}, at);
        };
        edit(0, 15, t0);
        edit(0, 20, t0 + ms(500));
        QCOMPARE(h.undo_levels(m), size_t(1));
        // The text runs from the start of the burst, 10%, although this edit alone went from 20%
        // to 25%.
        QCOMPARE(*edit(0, 25, t0 + ms(1000)), std::string("Step 00:00, Channel 1: 10% → 25%"));
        // 1500 ms after the last edit, where the merged ones were 500 ms apart.
        edit(0, 30, t0 + ms(2500));  // a pause
        QCOMPARE(h.undo_levels(m), size_t(2));
        edit(1, 11, t0 + ms(2600));  // another channel
        QCOMPARE(h.undo_levels(m), size_t(3));
        edit(1, 12, t0 + ms(2700));
        // Channel 2 went 10, 11, 12 and back to 10, so its level disappears and the count falls
        // from 3 to 2.
        QVERIFY(!edit(1, 10, t0 + ms(2800)));  // back to the start of the burst
        QCOMPARE(h.undo_levels(m), size_t(2));
        // Takes back the 30 and leaves channel 1 at 25 with one level. The next edit follows
        // shortly and on the same channel, yet must not merge into that level, or undoing it would
        // lead to 10 and not 25.
        h.undo(m);
        edit(0, 40, t0 + ms(2900));  // after an undo: a level of its own
        QCOMPARE(h.undo_levels(m), size_t(2));
        QCOMPARE(m->steps[0]->brightness[0], 40);
        h.undo(m);
        QCOMPARE(m->steps[0]->brightness[0], 25);
        h.undo(m);
        QCOMPARE(m->steps[0]->brightness[0], 10);
        // The hours between the edits prevent merging, and the switch between 100 and 0 makes each
        // one a real change, so only the limit can hold the count down.
        for (int i = 0; i < 250; ++i) edit(2, i % 2 ? 0 : 100, t0 + std::chrono::hours(i + 1));
        QCOMPARE(h.undo_levels(m), EditHistory::kLevels);
    }

    // Two hundred levels per slot, the oldest dropped first: after 250 edits, 200 undos lead back to
    // the steps after edit 50, and there it ends.
    void two_hundred_levels_the_oldest_dropped_first() {
        auto m = std::make_shared<Mode>("M");
        m->steps = {step(0, {0, 0, 0, 0, 0})};
        EditHistory h;
        const auto t0 = EditHistory::Clock::time_point{} + std::chrono::hours(1);
        const auto values = [&] { return m->steps[0]->brightness; };
        std::vector<std::vector<int>> after{values()};  // after[k]: the steps after edit k
        for (int i = 1; i <= 250; ++i) {
            h.begin(m);
            // The two channels together spell the number of the edit: 50 gives 50 and 0, 150 gives
            // 50 and 1, 250 gives 50 and 2. No two states are alike, so an undo that lands on the
            // wrong edit is noticed.
            m->steps[0]->brightness[0] = i % 100;
            m->steps[0]->brightness[1] = i / 100;
            // Ten seconds between edits keep them from merging, and the check makes sure that each
            // one was recorded.
            QVERIFY(h.commit({}, t0 + std::chrono::seconds(10 * i)));
            after.push_back(values());
        }
        QCOMPARE(h.undo_levels(m), size_t(200));
        // From 249 down to 50 is 200 undos, as many as there are levels.
        for (int k = 249; k >= 50; --k) {
            QVERIFY2(h.undo(m), qPrintable(QStringLiteral("undo back to edit %1").arg(k)));
            QCOMPARE(values(), after[size_t(k)]);
        }
        // One undo too many reports failure and must leave the steps as they are.
        QVERIFY(!h.undo(m));
        QCOMPARE(values(), after[50]);
        QCOMPARE(h.redo_levels(m), size_t(200));
    }
};

QTEST_MAIN(EditHistoryTest)
#include "test_edit_history.moc"
