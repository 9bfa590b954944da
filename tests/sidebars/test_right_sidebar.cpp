// The right control sidebar on the real main window: its built state, the habitat switches and
// the engine's enabled flag, the status lines, the acclimatisation, cloud and storm switches, the
// step-count header, the template buttons' hover and the language switch's restyling.
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/main_window.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "common/random.h"
#include "effects/tankwarden_engine.h"
#include "fakes/app_fixture.h"
#include "model/model.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/sidebars/right_sidebar.h"
#include "ui/theme/cyber_ui.h"
#include "fakes/window_parts.h"

using namespace rc;

namespace {

// Starts the app and keeps the event loop running until the log shows that the start-up language
// switch is done. Tests that need the tooltip texts or a settled language use this instead of
// fx.start(). After 20 s it returns anyway, and the test's own checks then decide. The reference
// belongs to the fixture, so fx has to outlive it.
VuvoDIVApp& started(test::AppFixture& fx) {
    VuvoDIVApp& app = fx.start();
    QDeadlineTimer deadline(20000);
    while (!fx.log_text().contains(QString::fromUtf8("🌐 UI & Tooltips synchronized")) && !deadline.hasExpired())
        QTest::qWait(20);
    return app;
}

QStringList status_lines(const RightProControlSidebar& side) {
    return {label_text(side.lbl_moon), label_text(side.lbl_season), label_text(side.lbl_algae), label_text(side.lbl_acclimation)};
}

// Replaces the mode's steps with seven at minutes 0, 100 up to 600. All lie before minute 780, so
// the whole afternoon range in which a storm step is placed stays free.
void seven_steps(VuvoDIVApp& app) {
    app.active_slot_mode()->steps.clear();
    for (int i = 0; i < 7; ++i)
        app.active_slot_mode()->steps.push_back(std::make_shared<Step>(i * 100, std::initializer_list<long long>{i, i, i, i, i}));
}

// Keeps the stored order and does not sort, so comparing two results also detects steps that
// changed places.
std::vector<int> step_minutes(const Mode& mode) {
    std::vector<int> out;
    for (const auto& s : mode.steps) out.push_back(s->time_min);
    return out;
}

}  // namespace

// Drives the real sidebar inside a real main window. Every test builds its own fixture, so
// switches, habitat flags and log text start fresh, and it presses the actual buttons and then
// checks both the widgets and the app state behind them.
class TestRightSidebar : public QObject {
    Q_OBJECT
private slots:
    void built_with_everything_off() {
        test::AppFixture fx;
        VuvoDIVApp& app = fx.start();
        RightProControlSidebar& side = *rc::test::right_sidebar(app);
        QVERIFY(!side.acclim_active && !side.clouds_active && !side.storm_active);
        QCOMPARE(side.acclim_days_cb->currentText(), QString("7 Days"));
        QCOMPARE(side.acclim_days_cb->count(), 4);
        QCOMPARE(side.btn_acclim_toggle->text(), QString::fromUtf8("❌ Inactive"));
        for (QPushButton* b : {side.btn_clouds_toggle, side.btn_storm_toggle, side.btn_algae_toggle, side.btn_moon_toggle,
                               side.btn_seasonal_toggle})
            QCOMPARE(b->text(), QString("OFF"));
        QCOMPARE(status_lines(side), (QStringList{QString::fromUtf8("🌙 Moon Cycle ........ OFF"), QString::fromUtf8("☀ Seasonal Light ... OFF"),
                                                  QString::fromUtf8("🌿 Algae Guard ...... OFF"), QString::fromUtf8("🐟 Fish Acclimation . OFF")}));
        QCOMPARE(label_text(side.lbl_engine), QString::fromUtf8("🟢 ENGINE ACTIVE"));
        QCOMPARE(side.template_buttons.size(), size_t{6});
        // The list pairs a template id with its button; checking both fields of one entry shows
        // that the pair belongs together.
        QCOMPARE(side.template_buttons[1].template_id, std::string("marine_coral"));
        QCOMPARE(side.template_buttons[1].button, side.btn_marine);
    }

    // The letters are pressed from left to right, so a repeated letter switches the same module
    // off again. The rows set the engine's enabled flag apart from the modules: moon and seasonal
    // raise it, algae alone does not, and it drops when the last module goes off.
    void habitat_switches_data() {
        QTest::addColumn<QString>("presses");  // m = moon, s = seasonal, a = algae
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("on");  // modules that end on, as letters
        QTest::newRow("moon on enables") << "m" << true << "m";
        QTest::newRow("algae alone leaves enabled") << "a" << false << "a";
        // Moon on raises the flag, algae on leaves it up, and moon off finds algae still on, so
        // the flag stays up although the module that raised it is off.
        QTest::newRow("moon on, algae on, moon off: still enabled") << "mam" << true << "a";
        QTest::newRow("seasonal on and off: disabled") << "ss" << false << "";
        QTest::newRow("algae off does not disable") << "maa" << true << "m";
    }
    void habitat_switches() {
        QFETCH(QString, presses);
        QFETCH(bool, enabled);
        QFETCH(QString, on);
        test::AppFixture fx;
        VuvoDIVApp& app = fx.start();
        RightProControlSidebar& side = *rc::test::right_sidebar(app);
        for (QChar c : presses) {
            QPushButton* b = c == 'm' ? side.btn_moon_toggle : c == 's' ? side.btn_seasonal_toggle : side.btn_algae_toggle;
            b->click();
        }
        QCOMPARE(app.habitat()->enabled, enabled);
        const std::pair<char, const char*> keys[] = {{'m', "moon_cycle"}, {'s', "seasonal_light"}, {'a', "algae_guard"}};
        // Compares each module in both directions: it must be on when its letter is in the
        // expected text and off when it is not.
        for (const auto& [letter, key] : keys) QCOMPARE(app.habitat()->module(key), on.contains(QChar(letter)));
        QCOMPARE(label_text(side.lbl_moon).endsWith(on.contains('m') ? " ON" : " OFF"), true);
        QCOMPARE(label_text(side.lbl_algae).endsWith(on.contains('a') ? " ON" : " OFF"), true);
        QCOMPARE(side.btn_moon_toggle->text(), QString(on.contains('m') ? "ON" : "OFF"));
        // In the row that presses algae alone the moon switch is never touched, so its dark fill
        // there comes from the way it was built.
        QCOMPARE(button_look(side.btn_moon_toggle).fill, QString(on.contains('m') ? "#00FF66" : "#090A10"));
        if (presses.contains('a')) {
            QVERIFY(fx.log_text().contains(QString::fromUtf8("🌿 Algae Guard aktiviert")));
            // The log keeps old lines, so the switching-on line is still there after a switch off.
            // One algae press must leave no switching-off line; two presses, as in "maa", must
            // leave one.
            QCOMPARE(fx.log_text().contains(QString::fromUtf8("🌿 Algae Guard deaktiviert")), presses.count('a') > 1);
        }
    }

    void seasonal_switch_binds_frame_tooltips_once() {
        test::AppFixture fx;
        VuvoDIVApp& app = fx.start();
        RightProControlSidebar& side = *rc::test::right_sidebar(app);
        // Notes where the layout's stretch sits before the switch is used; the checks after the
        // two presses are measured against this row.
        QCOMPARE(side.row_stretch(10), 1);
        side.btn_seasonal_toggle->click();
        side.btn_seasonal_toggle->click();
        QCOMPARE(side.row_stretch(9), 0);
        QCOMPARE(side.row_stretch(10), 0);
        // Two presses move the stretch down by one row, from 10 to 11. If each press moved it, row
        // 11 would be back at 0 by now.
        QCOMPARE(side.row_stretch(11), 1);
        fire_enter(side.weather_frame, QPoint(10, 10));
        // The cast gives null when no tooltip is open or when it is not a label, so the check has
        // to come before the text is read.
        auto* tip = qobject_cast<QLabel*>(app.open_tooltip());
        QVERIFY(tip);
        QCOMPARE(tip->text(), QString("Injects live weather effects to hardware:\nRandom cloud shades during day & lightning at night."));
        fire_leave(side.weather_frame);
        QVERIFY(!app.open_tooltip());
    }

    void template_buttons_hover_with_their_tooltips() {
        test::AppFixture fx;
        // Needs the finished start-up: before the language switch has filled the table there is no
        // text to show for this button.
        VuvoDIVApp& app = started(fx);
        RightProControlSidebar& side = *rc::test::right_sidebar(app);
        fire_enter(side.btn_scape, QPoint(5, 5));
        QCOMPARE(button_look(side.btn_scape).border_width, 2);
        auto* tip = qobject_cast<QLabel*>(app.open_tooltip());
        QVERIFY(tip);
        QCOMPARE(tip->text(), app.tooltip_text("tt_aquascape"));
        // Guards the comparison above, which two empty strings would also satisfy.
        QVERIFY(!tip->text().isEmpty());
        fire_leave(side.btn_scape);
        QCOMPARE(button_look(side.btn_scape).border_width, 1);
        QVERIFY(!app.open_tooltip());
    }

    // A missing tooltip text (the table is empty until the start-up language switch fills it)
    // still widens the border, but shows nothing.
    void a_missing_tooltip_text_shows_none() {
        test::AppFixture fx;
        VuvoDIVApp& app = fx.start();
        // Pins the condition that the test depends on. The app was started without waiting for the
        // language switch, so every lookup in the table comes back without a text.
        QVERIFY(app.tooltip_table().empty());
        RightProControlSidebar& side = *rc::test::right_sidebar(app);
        fire_enter(side.btn_marine, QPoint(5, 5));
        QCOMPARE(button_look(side.btn_marine).border_width, 2);
        QVERIFY(!app.open_tooltip());
        // The weather button's text comes from a function of the sidebar and not from the table,
        // so its tooltip opens even while the table is empty.
        fire_enter(side.btn_weather_sync, QPoint(5, 5));
        QCOMPARE(qobject_cast<QLabel*>(app.open_tooltip())->text(), RightProControlSidebar::weather_sync_tooltip());
    }

    void acclimatisation_switch_data() {
        QTest::addColumn<QString>("days_text");
        QTest::addColumn<double>("days");
        QTest::addColumn<double>("shown");  // 80 as the display shows it
        // The brightness at the start does not depend on the length of the period: 80 is shown as
        // 40 for 14 days and for 2.5 days alike.
        QTest::newRow("choice") << "14 Days" << 14.0 << 40.0;
        // The days box also takes typed text, so fractions of a day have to be read correctly, not
        // just the listed choices.
        QTest::newRow("typed fraction") << "2.5 Days" << 2.5 << 40.0;
        // The switch falls back to 7 days; the dimming cannot read the text and leaves the light.
        QTest::newRow("unreadable") << "many" << 7.0 << 80.0;
    }
    void acclimatisation_switch() {
        QFETCH(QString, days_text);
        QFETCH(double, days);
        QFETCH(double, shown);
        test::AppFixture fx;
        VuvoDIVApp& app = started(fx);
        RightProControlSidebar& side = *rc::test::right_sidebar(app);
        // Set before the press, because the switch reads the box when it is pressed; the number of
        // days is then held by the app.
        side.acclim_days_cb->setCurrentText(days_text);
        side.btn_acclim_toggle->click();
        QVERIFY(side.acclim_active && app.acclimatizing());
        QCOMPARE(app.acclimatization_days(), days);
        // The start time is in whole seconds since the epoch. The wide margin of 60 s lets a slow
        // machine pass while still catching a start that was never set.
        QVERIFY(qAbs(app.acclimatization_start() - QDateTime::currentSecsSinceEpoch()) < 60);
        QVERIFY(app.habitat()->module("fish_acclimation"));
        QCOMPARE(label_text(side.lbl_acclimation), QString::fromUtf8("🐟 Fish Acclimation . ON"));
        QCOMPARE(side.btn_acclim_toggle->text(), QString::fromUtf8("🟢 ACTIVE"));
        // The log repeats the box's text as it stands, not the number read from it: for "many" the
        // line says "many" although 7 days are in force.
        QVERIFY(fx.log_text().contains(QString::fromUtf8("[🐠 PRO] Acclimatization mode for ") + days_text +
                                       " started! Light is reduced."));
        // The display is dimmed to half at the start.
        QCOMPARE(app.get_acclimatized_brightness({80}), (std::vector<double>{shown}));

        side.btn_acclim_toggle->click();
        QVERIFY(!side.acclim_active);
        QCOMPARE(side.btn_acclim_toggle->text(), QString::fromUtf8("❌ Inactive"));
        QVERIFY(fx.log_text().contains(QString::fromUtf8("[🐠 PRO] Acclimatization mode stopped. Full lighting power restored.")));
        QCOMPARE(app.acclimatization_days(), days);  // kept after switching off
        // With the mode off, the values pass through unchanged, whatever number of days is still
        // stored.
        QCOMPARE(app.get_acclimatized_brightness({80, 50}), (std::vector<double>{80, 50}));
    }

    void acclimatisation_ends_by_itself_when_the_period_is_over() {
        test::AppFixture fx;
        VuvoDIVApp& app = started(fx);
        RightProControlSidebar& side = *rc::test::right_sidebar(app);
        // A period of zero days is over as soon as it begins. The press itself still switches the
        // mode on, and it takes the next timeline movement to notice the end.
        side.acclim_days_cb->setCurrentText("0 Days");
        side.btn_acclim_toggle->click();
        QVERIFY(side.acclim_active);
        // This one call has to end the mode, clear the habitat module and show the light undimmed.
        // The label therefore reads 80% and not the halved 40%.
        app.handle_timeline_simulation_moved(0, std::vector<double>{80, 80, 80, 80, 80});
        QVERIFY(!side.acclim_active);
        QVERIFY(!app.habitat()->module("fish_acclimation"));
        QCOMPARE(rc::test::monitor_pct_labels(app)[0]->text(), QString("80%"));
    }

    void cloud_and_storm_headers_count() {
        test::AppFixture fx;
        VuvoDIVApp& app = started(fx);
        RightProControlSidebar& side = *rc::test::right_sidebar(app);
        seven_steps(app);
        side.btn_storm_toggle->click();  // a free afternoon minute: 8 steps, counted once
        QCOMPARE(app.active_slot_mode()->steps.size(), size_t{8});
        // The header lives in the other sidebar, so a press here has to refresh it there as well
        // as change the steps.
        QCOMPARE(label_text(rc::test::sidebar(app)->lbl_zeit_title), QString("TIME STEPS (8)"));
        side.btn_clouds_toggle->click();
        // The cloud switch adds two steps: 7 from the helper, 1 for the storm and 2 for the clouds
        // make 10.
        QCOMPARE(label_text(rc::test::sidebar(app)->lbl_zeit_title), QString("TIME STEPS (10)"));
        QCOMPARE(side.btn_clouds_toggle->text(), QString("ON"));
        QCOMPARE(button_look(side.btn_clouds_toggle).fill, QString("#00FF66"));
        side.btn_clouds_toggle->click();
        QVERIFY(!side.clouds_active);
        // Off after a press: the dark "OFF" look, not the grey one it was built with.
        QCOMPARE(side.btn_clouds_toggle->text(), QString("OFF"));
        QCOMPARE(button_look(side.btn_clouds_toggle).fill, QString("#090A10"));
        QCOMPARE(button_look(side.btn_clouds_toggle).text, QString("#CCFF00"));
    }

    // The case name picks the branches in the test body. The rows cover how a storm step is
    // recognised when it is taken out: by its mark, by its values when the mark is missing, and
    // not at all once the user has changed it.
    void storm_step_in_and_out_data() {
        QTest::addColumn<QString>("case_name");
        QTest::newRow("on and off restores the steps") << "plain";
        QTest::newRow("the user's own step at the storm minute stays") << "user step";
        QTest::newRow("an unmarked storm copy goes") << "reloaded";
        QTest::newRow("every afternoon minute taken: nothing inserted") << "taken";
    }
    void storm_step_in_and_out() {
        QFETCH(QString, case_name);
        test::AppFixture fx;
        VuvoDIVApp& app = started(fx);
        RightProControlSidebar& side = *rc::test::right_sidebar(app);
        seven_steps(app);
        // Fills the minutes 780 to 1080, both ends included, which makes 301 steps and leaves no
        // free minute from 13:00 to 18:00.
        if (case_name == "taken")
            for (int m = 780; m <= 1080; ++m)
                app.active_slot_mode()->steps.push_back(std::make_shared<Step>(m, std::initializer_list<long long>{1, 1, 1, 1, 1}));
        const std::vector<int> before = step_minutes(*app.active_slot_mode());
        // A fixed seed makes the run repeatable. The chosen minute is still read back from the app
        // and not written into the test, so another random sequence would not break it.
        seed_random(7);

        side.btn_storm_toggle->click();
        QVERIFY(side.storm_active);
        QCOMPARE(side.btn_storm_toggle->text(), QString("ON"));
        // With no free minute the switch still goes on, but no step is added and no storm minute
        // is remembered. The simulation marker moves to minute 900, which is 15:00. Switching off
        // must then not remove any of the user's steps.
        if (case_name == "taken") {
            QCOMPARE(step_minutes(*app.active_slot_mode()), before);
            QVERIFY(!app.storm_minute());
            QCOMPARE(*rc::test::curve_editor(app)->_sim_x, rc::test::curve_editor(app)->_tx(900));
            side.btn_storm_toggle->click();
            QCOMPARE(step_minutes(*app.active_slot_mode()), before);
            return;
        }
        QVERIFY(app.storm_minute());
        const int minute = *app.storm_minute();
        QVERIFY(minute >= 780 && minute <= 1080);
        QCOMPARE(app.active_slot_mode()->steps.size(), before.size() + 1);
        // The new step has to be placed by its time: appended behind the others it could break the
        // ascending order that this check requires.
        const std::vector<int> sorted = step_minutes(*app.active_slot_mode());
        QVERIFY(std::is_sorted(sorted.begin(), sorted.end()));
        // Holds the step object that is in the mode's own list, not a copy, so the changes made to
        // it below act on the live mode.
        StepPtr storm;
        for (const auto& s : app.active_slot_mode()->steps)
            if (s->time_min == minute) storm = s;
        QCOMPARE(storm->brightness, (std::vector<int>{15, 10, 5, 5, 40}));
        // The mark is optional. A step without one counts as not marked, which is the state that
        // two of the rows create below.
        QVERIFY(storm->fade && storm->storm_fx_active.value_or(false));
        // The simulation marker jumps to the new step, so the storm is on display at once.
        QCOMPARE(*rc::test::curve_editor(app)->_sim_x, rc::test::curve_editor(app)->_tx(minute));
        QVERIFY(QDir(fx.work_dir()).entryList({"autosave_slot_*"}).isEmpty());  // no autosave

        // By default the storm step has to vanish completely, leaving exactly the minutes noted
        // before the first press.
        std::vector<int> expected = before;
        if (case_name == "user step") {
            storm->storm_fx_active.reset();
            // The first channel goes from 15 to 20. With neither the mark nor the storm values
            // left, the switch must treat the step as the user's and keep it, so its minute joins
            // the expected list: seven steps become eight.
            storm->brightness = {20, 10, 5, 5, 40};  // the user changed it: no longer a storm step
            expected.push_back(minute);
            std::sort(expected.begin(), expected.end());
        } else if (case_name == "reloaded") {
            // The values are still 15, 10, 5, 5, 40, and these alone must be enough for the step
            // to be found and removed.
            storm->storm_fx_active.reset();  // as after saving and loading again
        }
        side.btn_storm_toggle->click();
        QVERIFY(!side.storm_active);
        QCOMPARE(step_minutes(*app.active_slot_mode()), expected);
        // Switching off takes the marker back to minute 0.
        QCOMPARE(*rc::test::curve_editor(app)->_sim_x, rc::test::curve_editor(app)->_tx(0));
        // The minute stays remembered after switching off, even when its step has been removed.
        QCOMPARE(app.storm_minute(), std::optional<int>(minute));
    }

    void language_switch_restyles_the_switches_from_their_flags() {
        test::AppFixture fx;
        VuvoDIVApp& app = started(fx);
        RightProControlSidebar& side = *rc::test::right_sidebar(app);
        side.btn_clouds_toggle->click();
        side.btn_acclim_toggle->click();
        // Changed after the mode was switched on, so the language switch has to translate the text
        // now in the box and not the choice that was active at the press.
        side.acclim_days_cb->setCurrentText("14 Days");
        app.switch_system_language("Deutsch");
        QCOMPARE(side.btn_clouds_toggle->text(), QString("AN"));
        // The green for "on" differs from the #00FF66 seen after a press in English, so this shows
        // that the language switch restyled the button and did not merely change its text.
        QCOMPARE(button_look(side.btn_clouds_toggle).fill, QString("#00CC66"));
        QCOMPARE(side.btn_storm_toggle->text(), QString("AUS"));
        QCOMPARE(side.btn_acclim_toggle->text(), QString::fromUtf8("🟢 ACTIVE"));
        QCOMPARE(side.acclim_days_cb->currentText(), QString("14 Tage"));
        app.switch_system_language("Englisch");
        // Going there and back has to keep the chosen number; only the unit is translated.
        QCOMPARE(side.acclim_days_cb->currentText(), QString("14 Days"));
    }

    // The acclimatisation row shares the panel's width with the days box and the switch: its tag
    // keeps its whole text, in each language and font the switch gives it.
    void duration_tag_is_not_cut_data() {
        QTest::addColumn<QStringList>("languages");  // switched to, in order
        QTest::addColumn<QString>("tag");
        QTest::newRow("as built") << QStringList{} << "Duration:";
        QTest::newRow("German") << QStringList{"Deutsch"} << "Dauer:";
        // Switching back is tested separately because the tag must fit again after the font and
        // the longer English word have both returned.
        QTest::newRow("English again") << QStringList{"Deutsch", "Englisch"} << "Duration:";
    }
    void duration_tag_is_not_cut() {
        QFETCH(QStringList, languages);
        QFETCH(QString, tag);
        test::AppFixture fx;
        VuvoDIVApp& app = started(fx);
        app.resize(1600, 1000);
        for (const QString& language : languages) app.switch_system_language(language);
        RightProControlSidebar& side = *rc::test::right_sidebar(app);
        QTRY_COMPARE(label_text(side.lbl_duration_tag), tag);
        QLabel* label = side.lbl_duration_tag;
        // The contents rectangle leaves out the frame but still includes the label's own margin,
        // so the margin is added to the text width once for each side.
        const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin();
        // The layout settles in the event loop after a resize or a language switch, so the width
        // is polled; on failure the message gives the actual and the needed pixels.
        QTRY_VERIFY2(label->contentsRect().width() >= needed,
                     qPrintable(QString("%1 of %2 px").arg(label->contentsRect().width()).arg(needed)));
        // The days box and the switch stay whole as well.
        QVERIFY(side.acclim_days_cb->width() >= side.acclim_days_cb->fontMetrics().horizontalAdvance("14 Days"));
        QCOMPARE(side.btn_acclim_toggle->width(), 90);
    }

    // The five switches and the seven quick-template buttons lie whole inside every box that
    // holds them, and none covers another, on a 1366 x 768 screen as on a large one.
    void switches_and_templates_fit_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366 x 768 screen") << QSize(1366, 720);
        QTest::newRow("1920 x 1080 screen") << QSize(1550, 1020);
    }
    void switches_and_templates_fit() {
        QFETCH(QSize, size);
        test::AppFixture fx;
        VuvoDIVApp& app = started(fx);
        // An explicit minimum takes precedence over the one that the layout computes. Without it,
        // contents asking for more room could keep the window larger than the size under test.
        app.setMinimumSize(size);
        app.resize(size);
        QTRY_COMPARE(app.size(), size);
        RightProControlSidebar& side = *rc::test::right_sidebar(app);
        const std::vector<QPushButton*> buttons = {side.btn_clouds_toggle, side.btn_storm_toggle, side.btn_algae_toggle,
                                                   side.btn_moon_toggle,   side.btn_seasonal_toggle, side.btn_weather_sync,
                                                   side.btn_amazonas,      side.btn_marine,        side.btn_malawi,
                                                   side.btn_tanganjika,    side.btn_asia,          side.btn_scape};
        // Brings every button into the sidebar's coordinates. The buttons sit in different frames,
        // so their own geometries could not be compared with each other.
        const auto in_sidebar = [&side](QWidget* w) { return QRect(w->mapTo(&side, QPoint(0, 0)), w->size()); };
        // Whole inside each holder up to the window's content.
        const auto inside_parents = [&app](QWidget* w) {
            QRect r = w->geometry();
            for (QWidget* p = w->parentWidget(); p && p != app.centralWidget(); p = p->parentWidget()) {
                if (!p->rect().contains(r)) return QStringLiteral("%1 leaves %2").arg(w->objectName(), p->metaObject()->className());
                // Moves the rectangle into the coordinates of the next holder. A button at (10, 5)
                // in a frame at (20, 100) becomes (30, 105), so a button that fits its own frame
                // is still reported when that frame reaches outside a box further up.
                r.translate(p->pos());
            }
            return QString();
        };
        // Gives the first problem as text and an empty string when there is none. It measures
        // everything again on each call, which lets the check below repeat it until the layout has
        // settled.
        const auto problems = [&]() {
            for (std::size_t i = 0; i < buttons.size(); ++i) {
                QPushButton* b = buttons[i];
                if (!b->isVisible()) return b->text() + QStringLiteral(" hidden");
                const QString outside = inside_parents(b);
                if (!outside.isEmpty()) return b->text() + QStringLiteral(": ") + outside;
                // Starts behind i, so every pair is compared once and no button with itself: 12
                // buttons make 66 pairs.
                for (std::size_t j = i + 1; j < buttons.size(); ++j)
                    if (in_sidebar(b).intersects(in_sidebar(buttons[j])))
                        return QStringLiteral("%1 (%2) and %3 (%4)")
                            .arg(b->text()).arg(in_sidebar(b).bottom())
                            .arg(buttons[j]->text()).arg(in_sidebar(buttons[j]).top());
            }
            return QString();
        };
        QTRY_VERIFY2(problems().isEmpty(), qPrintable(problems()));
        // The status block under them, too.
        QVERIFY(inside_parents(side.lbl_acclimation).isEmpty());
    }
};

// Needs a full widget application, since the tests build and show real windows.
QTEST_MAIN(TestRightSidebar)
#include "test_right_sidebar.moc"
