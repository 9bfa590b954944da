// The editor widgets inside the real main window: the active mode, the autosave callback, the
// hover preview during a simulation, Edit from the step list, the toolbar gauges and bar changes.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "app/main_window.h"
#include "fakes/editor_window.h"
#include "ui/editor/channel_bars.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/editor/step_list.h"
#include "ui/editor/timeline_geometry.h"
#include "ui/theme/styling.h"
#include "ui/theme/widgets.h"
#include "fakes/window_parts.h"

using namespace rc;

namespace {

using Window = rc::test::EditorWindow;

StepPtr step(int minute, std::vector<long long> values, bool fade = true) {
    return std::make_shared<Step>(minute, values, fade);
}

// The label shows its whole text, or (an eliding label) as much as fits, cut with "…", and then
// the whole text as its tooltip; an eliding label squeezed below the ellipsis shows nothing.
void verify_readable(QLabel* label) {
    auto* eliding = dynamic_cast<ElidingLabel*>(label);
    if (!eliding) {
        // A plain label is as wide as the text it measured.
        QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(label->text()));
        return;
    }
    label->grab();
    const QString shown = eliding->shown_text();
    QVERIFY2(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width(), qPrintable(shown));
    if (shown != label->text()) {
        QVERIFY2(shown.endsWith(QStringLiteral("…")) ||
                     (shown.isEmpty() && label->contentsRect().width() < label->fontMetrics().horizontalAdvance(QStringLiteral("…"))),
                 qPrintable(shown + QStringLiteral(" | ") + label->text()));
        QCOMPARE(label->toolTip(), label->text());
    }
}

// Where a widget lies in the window.
QRect in_window(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

}  // namespace

class EditorAppTest : public QObject {
    Q_OBJECT

private slots:
    // On a 1366 x 768 laptop screen (the window 720 high under a title bar) and on a large one,
    // with a step selected: the editor keeps its five lanes and the time axis inside its canvas,
    // the canvas, the inline bar and the panels below stay inside the window, and the footer's
    // read-out, its hint and the bar's texts stand apart, each whole or cut with a tooltip.
    void lanes_axis_and_texts_fit_the_window_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366 x 768 screen") << QSize(1366, 720);
        QTest::newRow("1920 x 1080 screen") << QSize(1550, 1020);
    }
    void lanes_axis_and_texts_fit_the_window() {
        QFETCH(QSize, size);
        Window w;
        // As the start-up fits the window to a smaller screen: its own minimum gives way.
        w.app->setMinimumSize(size);
        w.app->resize(size);
        w.app->edit_step(w.mode->steps[1]);
        w.app->handle_timeline_simulation_moved(0);
        w.ed->_on_wheel(int(w.ed->_tx(900)), 10, 120);  // the read-out "<channel name>: <value>%"
        QVERIFY(w.ed->info_lbl->text().endsWith(QStringLiteral(": 100%")));
        QTRY_COMPARE(w.app->size(), size);
        QTRY_VERIFY(w.ed->edit_frame->isVisible() && w.ed->edit_frame->height() > 20);
        QCoreApplication::processEvents();

        // Lanes and axis.
        const int H = w.ed->canvas->height();
        QVERIFY2(H >= TIMELINE_MIN_HEIGHT, qPrintable(QString::number(H)));
        w.ed->redraw();
        int lanes = 0, hours = 0;
        for (const TimelineShape& s : w.ed->shapes()) {
            if (s.kind == TimelineShape::Kind::Rect && !s.outline.isEmpty() && !s.cursor) {
                ++lanes;
                QVERIFY(s.pts[1].y() < H - 20);
            }
            if (s.kind == TimelineShape::Kind::Text && s.font_pt == 8) {
                ++hours;
                QVERIFY(timeline_text_rect(s).bottom() <= H);
            }
        }
        QCOMPARE(lanes, NUM_CH);
        QCOMPARE(hours, 12);

        // Everything inside the window, and the editor's parts inside the editor.
        const QRect window(QPoint(0, 0), w.app->size());
        for (QWidget* part : {static_cast<QWidget*>(w.ed), static_cast<QWidget*>(w.app->findChild<QFrame*>(QStringLiteral("sim_panel"))),
                              static_cast<QWidget*>(w.app->findChild<QFrame*>(QStringLiteral("monitor_panel")))})
            QVERIFY2(window.contains(in_window(part)), part->metaObject()->className());
        for (QWidget* part : {static_cast<QWidget*>(w.ed->canvas), w.ed->info_lbl->parentWidget(), static_cast<QWidget*>(w.ed->edit_frame)})
            QVERIFY(in_window(w.ed).contains(in_window(part)));

        // The footer: the read-out whole, the hint beside it.
        verify_readable(w.ed->info_lbl);
        verify_readable(w.ed->hint_lbl);
        QVERIFY(!in_window(w.ed->info_lbl).intersects(in_window(w.ed->hint_lbl)));

        // The inline bar: its labels and buttons apart from each other, inside the bar.
        std::vector<QWidget*> parts;
        for (QWidget* c : w.ed->edit_frame->findChildren<QWidget*>())
            if ((qobject_cast<QLabel*>(c) || qobject_cast<QPushButton*>(c)) && c->isVisible()) parts.push_back(c);
        QCOMPARE(parts.size(), size_t(5));
        for (size_t i = 0; i < parts.size(); ++i) {
            QVERIFY(in_window(w.ed->edit_frame).contains(in_window(parts[i])));
            if (auto* l = qobject_cast<QLabel*>(parts[i])) verify_readable(l);
            for (size_t j = i + 1; j < parts.size(); ++j) QVERIFY(!in_window(parts[i]).intersects(in_window(parts[j])));
        }
        QVERIFY(w.ed->edit_time_lbl->text().endsWith(QStringLiteral("Step: 12:00")));
        QVERIFY(!dynamic_cast<ElidingLabel*>(w.ed->edit_time_lbl));
    }

    void click_edits_the_active_mode_and_autosaves() {
        Window w;
        const size_t project_mode_steps = w.app->open_project()->mode()->steps.size();
        QTest::mouseClick(w.ed->canvas, Qt::LeftButton, {}, w.at(900));
        QCOMPARE(w.mode->steps.size(), size_t(4));
        QCOMPARE(w.app->open_project()->mode()->steps.size(), project_mode_steps);
        QCOMPARE(w.ed->mode, w.mode);
        // The change callback is the live autosave of the edited mode.
        QTRY_VERIFY(QFile::exists(QDir(w.fx.work_dir()).filePath("autosave_slot_Reef Test.json")));
    }

    void hover_preview_is_skipped_while_simulating() {
        Window w;
        std::vector<int> previews;
        w.ed->on_sim_click = [&](int m) { previews.push_back(m); };
        w.move(w.at(720));  // on a marker: hand pointer
        QCOMPARE(previews.size(), size_t(1));
        QCOMPARE(w.ed->canvas->cursor().shape(), Qt::PointingHandCursor);

        w.app->toggle_simulation();  // PLAY
        QVERIFY(w.app->simulating());
        w.move(w.at(1000));
        QCOMPARE(previews.size(), size_t(1));                                   // no preview
        QCOMPARE(w.ed->canvas->cursor().shape(), Qt::PointingHandCursor);       // pointer kept
        w.app->toggle_simulation();  // PAUSE
        w.move(w.at(1000));
        QCOMPARE(previews.size(), size_t(2));
        QCOMPARE(w.ed->canvas->cursor().shape(), Qt::CrossCursor);
    }

    void edit_step_selects_moves_the_cursor_and_feeds_the_gauges() {
        Window w;
        const StepPtr noon = w.mode->steps[0];  // 06:00, values 10..50
        w.app->edit_step(noon);
        QCOMPARE(w.ed->_sel_step, noon);
        QVERIFY(w.ed->edit_frame->isVisible());
        QCOMPARE(w.ed->edit_time_lbl->text(), QString::fromUtf8("✎  Step: 06:00"));
        QCOMPARE(w.ed->edit_stats_lbl->text(), QString::fromUtf8("⚡ Avg Power: 30%  |  ⏳ Duration: 360 min"));
        QCOMPARE(*w.ed->_sim_x, w.ed->_tx(360));
        QVERIFY(rc::test::left_aquaristik_widget(*w.app) && rc::test::right_aquaristik_widget(*w.app));
        QCOMPARE(rc::test::left_aquaristik_widget(*w.app)->lbl_sun_text->text(), QString("Phase: RAMP UP (Dawn)"));
        QCOMPARE(rc::test::left_aquaristik_widget(*w.app)->lbl_time_text->text(), QString("Next : NEXT STEP (12:00)"));
        QCOMPARE(rc::test::left_aquaristik_widget(*w.app)->lbl_par_text->text(), QString::fromUtf8("PAR  : 240 µmol/m²s"));
        QCOMPARE(rc::test::right_aquaristik_widget(*w.app)->lbl_temp_text->text(), QString::fromUtf8("Controller: 38.0°C"));
        QCOMPARE(rc::test::right_aquaristik_widget(*w.app)->lbl_wifi_text->text(), QString("Wi-Fi : -54 dBm"));
        QCOMPARE(rc::test::right_aquaristik_widget(*w.app)->lbl_load_text->text(), QString("realLoad : 30 %"));
    }

    void step_list_edit_button_selects_its_step() {
        Window w;
        QTRY_VERIFY(w.app->current_step_list());
        w.app->current_step_list()->refresh_steps(w.mode);
        QCOMPARE(w.app->current_step_list()->step_rows.size(), size_t(3));
        auto* edit = w.app->current_step_list()->step_rows[1]->findChild<QPushButton*>("edit_button");
        QVERIFY(edit);
        QTest::mouseClick(edit, Qt::LeftButton);
        QCOMPARE(w.ed->_sel_step, w.mode->sorted_steps()[1]);
        QCOMPARE(*w.ed->_sim_x, w.ed->_tx(720));
    }

    void bar_change_writes_only_into_a_selected_step_of_the_active_mode_data() {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<bool>("written");
        QTest::newRow("step of the active mode") << "active" << true;
        QTest::newRow("no selection") << "none" << false;
        QTest::newRow("step of a mode no longer active") << "other" << false;
        QTest::newRow("deleted step") << "deleted" << false;
    }
    void bar_change_writes_only_into_a_selected_step_of_the_active_mode() {
        QFETCH(QString, selection);
        QFETCH(bool, written);
        Window w;
        StepPtr target = w.mode->steps[1];  // 12:00, all 100
        if (selection == "active") {
            w.app->edit_step(target);
        } else if (selection == "other") {
            w.app->edit_step(target);
            auto other = std::make_shared<Mode>("Other");
            other->steps = {step(0, {1, 1, 1, 1, 1})};
            w.app->show_as_active_mode(other);
        } else if (selection == "deleted") {
            w.app->edit_step(target);
            w.mode->steps.erase(w.mode->steps.begin() + 1);
        }
        ChannelBarCanvas* bar = rc::test::bars_widget(*w.app)->rows[2].canvas;
        const int x = bar->width() / 4;  // a quarter of the bar
        const int expected = int((double(x) / bar->width()) * 100);
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, 14));
        QCOMPARE(rc::test::bars_widget(*w.app)->get_brightness(2), std::optional<int>(expected));
        QCOMPARE(target->brightness[2], written ? expected : 100);
        for (int ch : {0, 1, 3, 4}) QCOMPARE(target->brightness[ch], 100);
        if (written) {
            // The step list is rebuilt with the new value.
            const auto& rows = w.app->current_step_list()->step_rows;
            QCOMPARE(rows.size(), size_t(3));
            QCOMPARE(rows[1]->findChild<StepValueStrip*>()->texts()[2], QString::number(expected) + "%");
        }
    }

    void bar_gestures_and_typed_values_reach_the_selected_step_data() {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");  // the step's channel 1 afterwards (20 before)
        QTest::newRow("drag past the right end") << "drag right" << "" << 100;
        QTest::newRow("drag past the left end") << "drag left" << "" << 0;
        QTest::newRow("typed above 100") << "type" << "150" << 100;
        QTest::newRow("typed below 0") << "type" << "-7" << 0;
        QTest::newRow("typed decimal") << "type" << "12.9" << 12;
        QTest::newRow("typed text changes nothing") << "type" << "abc" << 20;
    }
    void bar_gestures_and_typed_values_reach_the_selected_step() {
        QFETCH(QString, gesture);
        QFETCH(QString, typed);
        QFETCH(int, value);
        Window w;
        const StepPtr target = w.mode->steps[0];  // 06:00: 10, 20, 30, 40, 50
        w.app->edit_step(target);
        w.app->current_step_list()->refresh_steps(w.mode);
        ChannelBarsWidget* bars = rc::test::bars_widget(*w.app);
        if (gesture == "type") {
            bars->rows[1].pct_var->set_text(typed);
            QTest::keyClick(bars->rows[1].pct_var, Qt::Key_Return);
        } else {
            ChannelBarCanvas* bar = bars->rows[1].canvas;
            QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 14));
            const int end = gesture == "drag right" ? bar->width() + 80 : -80;
            for (int x : {bar->width() / 2 + (end - bar->width() / 2) / 2, end}) {
                QMouseEvent e(QEvent::MouseMove, QPointF(x, 14), bar->mapToGlobal(QPointF(x, 14)), Qt::NoButton,
                              Qt::LeftButton, {});
                QCoreApplication::sendEvent(bar, &e);
            }
            QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(end, 14));
        }
        QCOMPARE(target->brightness, (std::vector<int>{10, value, 30, 40, 50}));
        // The step list shows the step's new value (the first row is the 06:00 step).
        QCOMPARE(w.app->current_step_list()->step_rows.front()->findChild<StepValueStrip*>()->texts()[1],
                 QString::number(value) + "%");
    }
};

QTEST_MAIN(EditorAppTest)
#include "test_editor_app.moc"
