// The channel bars on their own: drawing, bar clicks and drags, the value box, visibility,
// renaming and recolouring, and a replaced project.
#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QWheelEvent>

#include "ui/editor/channel_bars.h"
#include "ui/editor/timeline_geometry.h"
#include "ui/theme/cyber_ui.h"

using namespace rc;

namespace {

// A shown panel with its own project and a record of every change it reports, as pairs of
// zero-based channel and percent. The callback holds this, so a Rig must stay where it was built.
// bars is declared last and therefore destroyed first, while reports and project still exist.
struct Rig {
    ProjectPtr project = std::make_shared<Project>();
    std::vector<std::pair<int, int>> reports;
    std::unique_ptr<ChannelBarsWidget> bars;

    Rig() {
        bars = std::make_unique<ChannelBarsWidget>(nullptr, project, [this](int ch, int pct) { reports.push_back({ch, pct}); });
        // The expected pixel numbers depend on this width: 100 % fills 320 px, so one percent is
        // 3.2 px. Left to the layout, the canvas could get another width.
        for (auto& row : bars->rows) row.canvas->setFixedWidth(ChannelBarsWidget::BAR_W);
        bars->show();
        // Lets the pending show and layout events run before a test measures or clicks.
        QCoreApplication::processEvents();
    }
    ChannelBarCanvas* canvas(int ch) { return bars->rows[ch].canvas; }
    PercentSpinBox* box(int ch) { return bars->rows[ch].pct_var; }
    void press(int ch, int x) { QTest::mousePress(canvas(ch), Qt::LeftButton, {}, QPoint(x, 14)); }
    // Sends the move straight to the canvas, so x may lie outside it, as in a drag past either
    // end. A move has no button of its own, hence NoButton, but it carries the held left button,
    // which marks it as a drag.
    void drag(int ch, int x) {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, 14), canvas(ch)->mapToGlobal(QPointF(x, 14)), Qt::NoButton,
                      Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas(ch), &e);
    }
    // Replaces the whole text and commits it with Return. Typing key by key and committing by
    // leaving the box is tested separately.
    void type_into_box(int ch, const QString& text) {
        box(ch)->set_text(text);
        QTest::keyClick(box(ch), Qt::Key_Return);
    }
};

}  // namespace

// Every test builds its own Rig, so no value, name or report carries over from one test or data
// row to the next.
class ChannelBarsTest : public QObject {
    Q_OBJECT

private slots:
    void new_panel_is_empty() {
        Rig r;
        const std::vector<std::string> colours{"#E8F4FF", "#F4C17F", "#FF4422", "#00CC44", "#3399FF"};
        QCOMPARE(r.bars->rows.size(), size_t(5));
        for (int ch = 0; ch < NUM_CH; ++ch) {
            // Zero here means nothing has been drawn yet. Once a brightness of 0 is set, the bar
            // gets its 2 px sliver instead.
            QCOMPARE(r.canvas(ch)->fill_width, 0.0);
            QVERIFY(r.canvas(ch)->text.isEmpty());
            QCOMPARE(r.box(ch)->value(), std::optional<int>(0));
            QVERIFY(r.bars->rows[ch].vis_var->isChecked());
            QCOMPARE(r.bars->rows[ch].color, colours[ch]);
            QCOMPARE(r.bars->rows[ch].name_var->text().toStdString(), r.project->ch_names[ch]);
        }
    }

    // The fill is cut to whole pixels: 44 % of 320 is 140.8 and gives 140. The points are rounded
    // to the nearest of 1023: 50 % is 511.5 and gives 512, 80 % is 818.4 and gives 818. The rows
    // at 15, 16, 44 and 45 sit on both sides of the two limits where the percentage and then the
    // full text appear.
    void bar_drawing_data() {
        QTest::addColumn<int>("ch");
        QTest::addColumn<double>("pct");
        QTest::addColumn<double>("fill");
        QTest::addColumn<QString>("text");
        QTest::newRow("15 %: no text") << 0 << 15.0 << 48.0 << "";
        QTest::newRow("16 %: percentage") << 0 << 16.0 << 51.0 << "16%";
        QTest::newRow("44 %: still short") << 0 << 44.0 << 140.0 << "44%";
        QTest::newRow("45 %: full text") << 0 << 45.0 << 144.0
                                         << QString::fromUtf8("45% (460pts) – Channel 1 – Cool White");
        QTest::newRow("0 %: sliver") << 0 << 0.0 << 2.0 << "";
        QTest::newRow("50 %: 512") << 2 << 50.0 << 160.0 << QString::fromUtf8("50% (512pts) – Channel 3 – Red");
        QTest::newRow("80 % channel 2") << 1 << 80.0 << 256.0
                                        << QString::fromUtf8("80% (818pts) – Channel 2 – Warm White");
        QTest::newRow("100 %: 1023") << 4 << 100.0 << 320.0 << QString::fromUtf8("100% (1023pts) – Channel 5 – Blue");
        QTest::newRow("above 100 stored as 100") << 4 << 140.0 << 320.0
                                                  << QString::fromUtf8("100% (1023pts) – Channel 5 – Blue");
        QTest::newRow("below 0 stored as 0") << 3 << -20.0 << 2.0 << "";
        // The fraction is dropped before the width is worked out: 29 % of 320 is 92.8, cut to 92,
        // whereas 29.7 % would have given 95.
        QTest::newRow("fraction draws its integer part") << 0 << 29.7 << 92.0 << "29%";
    }
    void bar_drawing() {
        QFETCH(int, ch);
        QFETCH(double, pct);
        QFETCH(double, fill);
        QFETCH(QString, text);
        Rig r;
        r.bars->set_brightness(ch, pct);
        QCOMPARE(r.canvas(ch)->fill_width, fill);
        QCOMPARE(r.canvas(ch)->text, text);
        QCOMPARE(r.canvas(ch)->fill_color.toStdString(), r.project->ch_colors[ch]);
        QVERIFY(r.reports.empty());  // only the user's own changes are reported
    }

    // A label stands out from the bar's fill where it overlaps it (a white label on the white
    // channel's bar was invisible): the sharpest text pixel inside the fill keeps a contrast of 3.
    void label_reads_on_its_fill_data() {
        QTest::addColumn<int>("ch");
        // One row per channel, because each has its own fill colour to stand out from. Row names
        // count from 1, indexes from 0.
        for (int ch = 0; ch < NUM_CH; ++ch) QTest::addRow("channel %d", ch + 1) << ch;
    }
    void label_reads_on_its_fill() {
        QFETCH(int, ch);
        Rig r;
        // At 80 % the bar carries its full text and the fill is 256 px wide, so there is a stretch
        // of label on top of the fill to measure.
        r.bars->set_brightness(ch, 80);
        ChannelBarCanvas* c = r.canvas(ch);
        QVERIFY(!c->text.isEmpty());
        const QImage picture = c->grab().toImage();
        const QColor fill(c->fill_color);
        // 1.0 is the ratio of a colour to itself, the lowest there is, so a label that can't be
        // told from the fill leaves it here.
        double best = 1.0;
        // Looks at the fill's inside only. The margins keep the bar's border and the end of the
        // fill from being counted as text. The maximum is taken because the soft edges of letters
        // blend into the fill and have less contrast than their cores.
        for (int y = 4; y < ChannelBarsWidget::BAR_H - 4; ++y)
            for (int x = 10; x < int(c->fill_width) - 1; ++x)
                best = std::max(best, contrast_ratio(picture.pixelColor(x, y), fill));
        QVERIFY2(best >= 3.0, qPrintable(QString::number(best)));
    }

    // A text longer than its bar is cut with "…" inside the bar and has the whole text as the
    // bar's tooltip; a text that fits is drawn whole, without a tooltip.
    void bar_text_is_cut_at_the_bar_end_data() {
        // The same full text meets a short and a long bar. The last row stays below 45 %, where
        // the text is only the percentage and fits the short bar too.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("pct");
        QTest::addColumn<bool>("cut");
        QTest::newRow("full text on a short bar") << 320 << 100 << true;
        QTest::newRow("full text on a long bar") << 900 << 100 << false;
        QTest::newRow("percentage only") << 320 << 30 << false;
    }
    void bar_text_is_cut_at_the_bar_end() {
        QFETCH(int, width);
        QFETCH(int, pct);
        QFETCH(bool, cut);
        Rig r;
        ChannelBarCanvas* c = r.canvas(0);
        c->setFixedWidth(width);
        r.bars->set_brightness(0, pct);
        c->grab();  // painted once
        const QString shown = c->shown_text();
        QCOMPARE(shown.endsWith(QStringLiteral("…")), cut);
        QCOMPARE(shown == c->text, !cut);
        // Leaves 20 px of the bar free, so on the 320 px bar the text may take up at most 300 px.
        QVERIFY2(QFontMetrics(ChannelBarCanvas::text_font()).horizontalAdvance(shown) <= width - 20, qPrintable(shown));
        // An uncut text must have an empty tooltip, not a copy of itself.
        QCOMPARE(c->toolTip(), cut ? c->text : QString());
    }

    // Every default name shows whole in its entry, in both languages; a longer name of the
    // user's own has the whole name as the entry's tooltip.
    void names_fit_their_entries_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("English") << "en";
        QTest::newRow("German") << "de";
    }
    void names_fit_their_entries() {
        QFETCH(QString, lang);
        Rig r;
        for (int ch = 0; ch < NUM_CH; ++ch) {
            QLineEdit* entry = r.bars->rows[ch].name_var;
            const QString name = QString::fromStdString(default_channel_name(ch, lang.toStdString()));
            entry->setText(name);
            // Asks for 8 px more than the bare text width, as the entry can't use its full width
            // for letters.
            QVERIFY2(entry->fontMetrics().horizontalAdvance(name) + 8 <= entry->width(), qPrintable(name));
            QCOMPARE(entry->toolTip(), QString());
        }
        QLineEdit* entry = r.bars->rows[0].name_var;
        // The tooltip has to follow setText alone; no Return is pressed here.
        entry->setText(QStringLiteral("Kanal 1 – Kaltweiß für die Korallen im Becken links"));
        QCOMPARE(entry->toolTip(), entry->text());
    }

    void fraction_is_shown_as_given() {
        Rig r;
        // The box keeps the fraction it was given, while get_brightness cuts it to 29. A typed
        // fraction behaves differently: value_box expects 12.9 to become 12 in the box as well.
        r.bars->set_brightness(0, 29.7);
        QCOMPARE(r.box(0)->text(), QString("29.7"));
        QCOMPARE(r.bars->get_brightness(0), std::optional<int>(29));
    }

    // A number the program shows repaints the entry alone, and the entry is painted in the box's
    // colour (not left see-through over whatever the box drew before).
    void shown_number_repaints_only_the_entry() {
        Rig r;
        // A window that isn't exposed gets no paint events, and the counts below would stay at
        // zero.
        QVERIFY(QTest::qWaitForWindowExposed(r.bars.get()));
        QLineEdit* edit = r.box(0)->findChild<QLineEdit*>();
        QVERIFY(edit);
        r.bars->set_brightness(0, 10);
        // Uses up the paints still due from showing the panel and from the first number, so that
        // the counters start from a quiet state.
        QCoreApplication::processEvents();
        // Counts the paint events of the widget it is installed on. Returning false passes the
        // event on, so the widget still paints itself.
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++count;
                return false;
            }
        } entry, box, panel;
        edit->installEventFilter(&entry);
        r.box(0)->installEventFilter(&box);
        r.box(0)->parentWidget()->installEventFilter(&panel);
        r.bars->set_brightness(0, 57);
        // The repaint is only queued by set_brightness, so this runs the event loop until it
        // arrives. The box and its parent are checked afterwards, when a paint of theirs from the
        // same change would have been counted.
        QTRY_COMPARE(entry.count, 1);
        QCOMPARE(box.count, 0);
        QCOMPARE(panel.count, 0);
        const QImage shot = edit->grab().toImage();
        // The top right pixel lies clear of the digits, which start at the left, so it shows the
        // entry's own background.
        QCOMPARE(QColor(shot.pixel(shot.width() - 1, 0)), QColor("#1e1e38"));
    }

    // A number wider than the box shows its start, not its end.
    void long_number_shows_its_start_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("long fraction") << 4.8809762 << "4.8809762";
        QTest::newRow("after a short one") << 100.0 << "100";
    }
    void long_number_shows_its_start() {
        QFETCH(double, value);
        QFETCH(QString, text);
        Rig r;
        QLineEdit* edit = r.box(0)->findChild<QLineEdit*>();
        QVERIFY(edit);
        // Puts a long number in first, so that a scroll position left over from it would show up
        // when the row's value follows. This matters most for the short 100.
        r.bars->set_brightness(0, 77.123456789);
        r.bars->set_brightness(0, value);
        QCoreApplication::processEvents();
        QCOMPARE(edit->text(), text);
        // A line edit scrolls to keep its cursor in view, so a cursor at position 0 is what holds
        // the start of the number visible.
        QCOMPARE(edit->cursorPosition(), 0);
        // The first character sits at the left edge of the box's text area.
        const int cursor_x = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
        // Allows up to one digit's width for the margin. A larger offset would mean that the text
        // isn't at the left edge.
        QVERIFY2(cursor_x <= edit->fontMetrics().horizontalAdvance(QLatin1Char('0')), qPrintable(QString::number(cursor_x)));
    }

    void names_follow_language_and_saved_text() {
        Rig r;
        // The names are written into the project behind the panel's back. They reach the bars
        // because the drawing reads the project's names each time.
        r.project->ch_names[1] = "My Channel";  // holds a keyword: shown as the default name
        r.project->ch_names[2] = "Deep Red";
        r.bars->set_all_brightness(std::vector<int>{0, 80, 80});
        QCOMPARE(r.canvas(1)->text, QString::fromUtf8("80% (818pts) – Channel 2 – Warm White"));
        QCOMPARE(r.canvas(2)->text, QString::fromUtf8("80% (818pts) – Deep Red"));
    }

    void set_all_draws_every_bar() {
        Rig r;
        // Three values for five channels: the two without one must read as 0 and still be drawn,
        // with the sliver as their fill.
        r.bars->set_all_brightness(std::vector<double>{10, 20, 30});
        QCOMPARE(r.bars->get_all_brightness(), (std::vector<int>{10, 20, 30, 0, 0}));
        for (int ch = 0; ch < NUM_CH; ++ch) QVERIFY(r.canvas(ch)->fill_width >= 2);  // drawn, also without a value
    }

    // The value is x * 100 / 320 without its fraction: 93 gives 29.06 and so 29, 300 gives 93.75
    // and so 93. Positions beyond the ends are held to 0 and 100, so -40 reports 0 and 500 reports
    // 100.
    void click_and_drag_set_and_report_data() {
        QTest::addColumn<QList<int>>("xs");  // press, then drags
        QTest::addColumn<QList<int>>("values");
        QTest::newRow("press") << QList<int>{160} << QList<int>{50};
        QTest::newRow("truncated") << QList<int>{93} << QList<int>{29};
        QTest::newRow("drag past the right end") << QList<int>{160, 300, 500} << QList<int>{50, 93, 100};
        QTest::newRow("drag past the left end") << QList<int>{32, -40} << QList<int>{10, 0};
    }
    void click_and_drag_set_and_report() {
        QFETCH(QList<int>, xs);
        QFETCH(QList<int>, values);
        Rig r;
        r.press(3, xs[0]);
        for (int i = 1; i < xs.size(); ++i) r.drag(3, xs[i]);
        std::vector<std::pair<int, int>> expected;
        for (int v : values) expected.push_back({3, v});
        // Compares the complete list, which proves one report for each press or move, in order,
        // with none doubled.
        QCOMPARE(r.reports, expected);
        QCOMPARE(r.bars->get_brightness(3), std::optional<int>(values.back()));
    }

    void value_box_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("reported");  // -1: nothing reported
        QTest::newRow("in range") << "42" << "42" << 42;
        QTest::newRow("above 100 clamps") << "150" << "100" << 100;
        QTest::newRow("below 0 clamps") << "-7" << "0" << 0;
        QTest::newRow("decimal counts by its integer part") << "12.9" << "12" << 12;
        QTest::newRow("not a number changes nothing") << "abc" << "abc" << -1;
    }
    void value_box() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, reported);
        Rig r;
        // A start value different from every typed one, so that a change, or its absence, can be
        // seen. Its fill is 192 px.
        r.bars->set_brightness(1, 60);
        const double fill_before = r.canvas(1)->fill_width;
        r.type_into_box(1, typed);
        QCOMPARE(r.box(1)->text(), shown);
        // Text that isn't a number stays in the box but must reach neither the callback nor the
        // bar.
        if (reported < 0) {
            QVERIFY(r.reports.empty());
            QCOMPARE(r.canvas(1)->fill_width, fill_before);
            // A stored value replaces the text.
            r.bars->set_brightness(1, 5);
            QCOMPARE(r.bars->get_brightness(1), std::optional<int>(5));
        } else {
            QCOMPARE(r.reports, (std::vector<std::pair<int, int>>{{1, reported}}));
        }
    }

    void leaving_the_box_reports_only_typed_values() {
        Rig r;
        r.bars->set_brightness(2, 60);
        // Sent to the box by hand, so the test doesn't depend on the window system moving the
        // focus.
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        // Passing through the box without typing reports nothing.
        QCoreApplication::sendEvent(r.box(2), &out);
        QVERIFY(r.reports.empty());
        // Typed text is reported when the box is left, once.
        r.box(2)->selectAll();
        // Real key presses, since only text typed by the user counts as a change to report. They
        // replace the selected 60.
        QTest::keyClicks(r.box(2), "35");
        QCoreApplication::sendEvent(r.box(2), &out);
        QCoreApplication::sendEvent(r.box(2), &out);
        // The second leaving adds nothing, because no key was pressed between the two.
        QCOMPARE(r.reports, (std::vector<std::pair<int, int>>{{2, 35}}));
        QCOMPARE(r.bars->get_brightness(2), std::optional<int>(35));
    }

    // The wheel over a value box neither steps it nor reports: scrolling over the panel must not
    // write into the selected step.
    void wheel_over_a_value_box_changes_nothing() {
        Rig r;
        r.bars->set_brightness(1, 40);
        // With the focus the box is in the state where a spin box would normally take the wheel,
        // so this is the harder case.
        r.box(1)->setFocus();
        // One notch up, one down, then two up. They don't cancel out: a box that stepped would end
        // away from 40.
        for (int delta : {120, -120, 240}) {
            QWheelEvent e(QPointF(5, 5), r.box(1)->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          {}, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(r.box(1), &e);
        }
        QCOMPARE(r.bars->get_brightness(1), std::optional<int>(40));
        QVERIFY(r.reports.empty());
    }

    void value_box_arrows_stay_in_range() {
        Rig r;
        r.bars->set_brightness(0, 99);
        r.box(0)->stepBy(1);
        r.box(0)->stepBy(1);
        QCOMPARE(r.bars->get_brightness(0), std::optional<int>(100));
        // The second step can't raise the value but is still reported, so a listener may get the
        // same number twice in a row.
        QCOMPARE(r.reports, (std::vector<std::pair<int, int>>{{0, 100}, {0, 100}}));
        r.bars->set_brightness(0, 0);
        r.box(0)->stepBy(-1);
        QCOMPARE(r.bars->get_brightness(0), std::optional<int>(0));
    }

    // Hiding changes only how the bar looks: it turns grey, regains the project's colour when
    // shown again, and no brightness is reported.
    void hiding_greys_the_bar() {
        Rig r;
        r.bars->set_brightness(2, 50);
        r.bars->rows[2].vis_var->setChecked(false);
        QCOMPARE(r.canvas(2)->fill_color, QString("#444466"));
        QVERIFY(!r.bars->is_visible(2));
        r.bars->rows[2].vis_var->setChecked(true);
        QCOMPARE(r.canvas(2)->fill_color.toStdString(), r.project->ch_colors[2]);
        QVERIFY(r.reports.empty());
    }

    // Channel 2 starts with #F4C17F, so that colour in a row means it was left alone. A keyword is
    // found in either case, and with two of them the earlier rule wins: "white blue" turns white.
    // The saved name loses its outer spaces, and a blank one leaves the old name in the project.
    void renaming_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("savedName");  // empty: not saved
        QTest::addColumn<QString>("colour");
        QTest::newRow("blue keyword") << "Royal BLUE" << "Royal BLUE" << "#3399FF";
        QTest::newRow("white row comes first") << "white blue" << "white blue" << "#FFFFFF";
        QTest::newRow("no keyword keeps colour") << "  Sunrise  " << "Sunrise" << "#F4C17F";
        QTest::newRow("blank is not saved") << "   " << "" << "#F4C17F";
    }
    void renaming() {
        QFETCH(QString, typed);
        QFETCH(QString, savedName);
        QFETCH(QString, colour);
        Rig r;
        const std::string before = r.project->ch_names[1];
        r.bars->rows[1].name_var->setText(typed);
        QTest::keyClick(r.bars->rows[1].name_var, Qt::Key_Return);
        QCOMPARE(r.project->ch_names[1], savedName.isEmpty() ? before : savedName.toStdString());
        QCOMPARE(r.bars->rows[1].name_var->text(), typed);  // the entry keeps the typed text
        // A new colour must arrive in three places that can drift apart: the project, the row's
        // own copy and the dot's style sheet.
        QCOMPARE(QString::fromStdString(r.project->ch_colors[1]), colour);
        QCOMPARE(QString::fromStdString(r.bars->rows[1].color), colour);
        QVERIFY(r.bars->rows[1].dot->styleSheet().contains(colour));
        QVERIFY(r.reports.empty());
    }

    void saving_a_keyword_name_resets_a_picked_colour() {
        Rig r;
        QString title;
        // Takes the place of the colour dialog, which would block the test. It picks a colour only
        // if it is offered the channel's current one, so a wrong initial colour makes the checks
        // below fail.
        r.bars->choose_color = [&](const QString& initial, const QString& t) -> std::optional<QString> {
            title = t;
            return initial == "#FF4422" ? std::optional<QString>("#123456") : std::nullopt;
        };
        QTest::mouseClick(r.bars->rows[2].dot, Qt::LeftButton);
        QCOMPARE(title, QString("Farbe Kanal 3"));
        QCOMPARE(r.project->ch_colors[2], std::string("#123456"));
        QCOMPARE(r.bars->rows[2].color, std::string("#123456"));
        // The name contains the keyword for red, so saving it puts #FF4422 back over the colour
        // just picked.
        r.bars->rows[2].name_var->setText(QString::fromUtf8("Channel 3 – Red"));
        QTest::keyClick(r.bars->rows[2].name_var, Qt::Key_Return);
        QCOMPARE(r.project->ch_colors[2], std::string("#FF4422"));

        // An empty result stands for a cancelled dialog and must leave the project's colour as it
        // is.
        r.bars->choose_color = [](const QString&, const QString&) { return std::optional<QString>(); };  // cancelled
        QTest::mouseClick(r.bars->rows[2].dot, Qt::LeftButton);
        QCOMPARE(r.project->ch_colors[2], std::string("#FF4422"));
    }

    // A project can be replaced in two ways, and both must end in the same state.
    void replaced_project_gives_rows_its_names_and_colours_data() {
        QTest::addColumn<bool>("through_setter");
        QTest::newRow("set_project") << true;
        QTest::newRow("member assigned, then drawn") << false;
    }
    void replaced_project_gives_rows_its_names_and_colours() {
        QFETCH(bool, through_setter);
        Rig r;
        auto loaded = std::make_shared<Project>();
        loaded->ch_names[0] = "Actinic";
        loaded->ch_colors[0] = "#AA00FF";
        if (through_setter) {
            r.bars->set_project(loaded);
        } else {
            // Assigning the member alone runs no code in the panel. The rows take over the new
            // names and colours when the next drawing call follows.
            r.bars->project = loaded;
            r.bars->set_all_brightness(std::vector<int>{50});
        }
        QCOMPARE(r.bars->rows[0].name_var->text(), QString("Actinic"));
        QCOMPARE(r.bars->rows[0].color, std::string("#AA00FF"));
        QVERIFY(r.bars->rows[0].dot->styleSheet().contains("#AA00FF"));
        // Later edits go into the new project, not the old one.
        r.bars->rows[0].name_var->setText("Royal Blue");
        QTest::keyClick(r.bars->rows[0].name_var, Qt::Key_Return);
        QCOMPARE(loaded->ch_names[0], std::string("Royal Blue"));
        QCOMPARE(loaded->ch_colors[0], std::string("#3399FF"));
        // The rig still holds the first project, so an edit that went there by mistake would show
        // as a changed colour.
        QCOMPARE(r.project->ch_colors[0], std::string("#E8F4FF"));
    }
};

// Unlike a test without a GUI, this one creates widgets and so needs the full application object
// that this macro sets up.
QTEST_MAIN(ChannelBarsTest)
#include "test_channel_bars.moc"
