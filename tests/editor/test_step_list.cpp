// The step list on its own: rows in time order, their texts and fills, the title from the
// translation file.
#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QTemporaryDir>

#include <cmath>

#include "common/files.h"
#include "ui/editor/editor_style.h"
#include "ui/editor/step_list.h"

using namespace rc;

namespace {

// The values may be fewer than the channels; the rows then show 0% for the rest.
StepPtr step(int minute, std::vector<long long> values) { return std::make_shared<Step>(minute, values); }

// The time first, then the values in channel order, read from the row's widgets. The row must
// contain both the label named time_label and a value strip.
QStringList row_texts(QFrame* row) {
    QStringList out;
    out << row->findChild<QLabel*>("time_label")->text();
    out << row->findChild<StepValueStrip*>()->texts();
    return out;
}

}  // namespace

// The tests fill a list through refresh_steps and then read step_rows, the row widgets made so
// far. Tests that depend on layout, scrolling or focus show the list first and poll, because Qt
// settles those in the event loop; the others read the widgets without showing them.
class StepListTest : public QObject {
    Q_OBJECT

private slots:
    void rows_in_time_order() {
        ModernStepList list(nullptr, nullptr);
        auto mode = std::make_shared<Mode>();
        // Stored out of order on purpose: minutes 720, 65 and 360 must come out as 01:05, 06:00
        // and 12:00. The step at 65 has only three values, so its last two cells read 0%.
        mode->steps = {step(720, {1, 2, 3, 4, 5}), step(65, {10, 20, 30}), step(360, {100, 0, 50, 0, 7})};
        list.refresh_steps(mode);
        QCOMPARE(list.step_rows.size(), size_t(3));
        QCOMPARE(row_texts(list.step_rows[0]),
                 QStringList({QString::fromUtf8("⏱ 01:05"), "10%", "20%", "30%", "0%", "0%"}));
        QCOMPARE(row_texts(list.step_rows[1]),
                 QStringList({QString::fromUtf8("⏱ 06:00"), "100%", "0%", "50%", "0%", "7%"}));
        QCOMPARE(row_texts(list.step_rows[2]), QStringList({QString::fromUtf8("⏱ 12:00"), "1%", "2%", "3%", "4%", "5%"}));
        // Alternating fills, and value colours from the default channel colours.
        QCOMPARE(list.step_rows[0]->findChild<QFrame*>("step_row_fill")->property("fill").toString(), QString("#1A1A2E"));
        QCOMPARE(list.step_rows[1]->findChild<QFrame*>("step_row_fill")->property("fill").toString(), QString("#22223A"));
        // The third value is drawn in the red channel's colour, and only there.
        auto* strip = list.step_rows[0]->findChild<StepValueStrip*>();
        // The list is never shown, so no layout has sized the strip; it gets its preferred size
        // before it is drawn.
        strip->resize(strip->sizeHint());
        const QImage drawn = strip->grab().toImage();
        // Gives the indexes of the cells that contain at least one pixel of exactly this colour.
        auto cells_with = [&](QColor colour) {
            QList<int> cells;
            for (int k = 0; k < NUM_CH; ++k) {
                // Cut to the image, so that no pixel outside it is asked for.
                const QRect r = strip->cell(k) & drawn.rect();
                bool found = false;
                for (int y = r.top(); y <= r.bottom() && !found; ++y)
                    for (int x = r.left(); x <= r.right() && !found; ++x) found = drawn.pixelColor(x, y) == colour;
                if (found) cells << k;
            }
            return cells;
        };
        // Index 2 is the third channel. Finding its colour in any other cell would mean that the
        // values share or swap colours.
        QCOMPARE(cells_with(QColor(QString::fromStdString(default_ch_colors()[2]))), QList<int>{2});
        QCOMPARE(list.step_rows[0]->findChild<QPushButton*>("edit_button")->text(), QString("Edit"));
        // The mode's own list is not reordered.
        QCOMPARE(mode->steps[0]->time_min, 720);
    }

    void rows_are_never_cut_off_in_a_narrow_place() {
        QWidget holder;  // a sidebar column far narrower than a row
        auto* lay = new QVBoxLayout(&holder);
        auto* list = new ModernStepList(&holder, nullptr);
        lay->addWidget(list);
        holder.resize(200, 400);
        holder.show();
        auto mode = std::make_shared<Mode>();
        // 100% in all five cells is the widest text a row can have, and 30 rows in 400 px of
        // height make the list scroll.
        for (int i = 0; i < 30; ++i) mode->steps.push_back(step(i * 45, {100, 100, 100, 100, 100}));
        list->refresh_steps(mode);
        QTRY_VERIFY(list->step_rows.front()->isVisible());
        QFrame* row = list->step_rows.front();
        auto* area = list->findChild<QScrollArea*>();
        // From the left: time, five values and Edit, side by side, each whole inside the visible
        // part of the list.
        std::vector<QWidget*> parts{row->findChild<QLabel*>("time_label")};
        parts.push_back(row->findChild<StepValueStrip*>());
        parts.push_back(row->findChild<QPushButton*>("edit_button"));
        // Measured in the viewport, the part of the list that can be seen, and not in the row,
        // which could itself reach beyond it. The edge is one past the last pixel, so touching
        // neighbours do not count as overlapping.
        auto right_edge = [&](QWidget* w) { return w->mapTo(area->viewport(), QPoint(w->width(), 0)).x(); };
        auto left_edge = [&](QWidget* w) { return w->mapTo(area->viewport(), QPoint(0, 0)).x(); };
        // True once the parts are visible, at least as wide as they need, and in order without
        // overlap. With that order given, it is enough to check that the last one ends inside the
        // viewport.
        auto laid_out_whole = [&] {
            for (size_t i = 0; i < parts.size(); ++i) {
                if (!parts[i]->isVisible() || parts[i]->width() < parts[i]->minimumSizeHint().width()) return false;
                if (i + 1 < parts.size() && right_edge(parts[i]) > left_edge(parts[i + 1])) return false;
            }
            return right_edge(parts.back()) <= area->viewport()->width();
        };
        // The layout may need several rounds of events, so the whole condition is polled.
        QTRY_VERIFY(laid_out_whole());
    }

    // A row's values: each centred in a cell of 32 px, cells 2 px apart and 5 px in, in its
    // channel's colour, on whatever the row paints behind them; nothing drawn outside the cells.
    // As tall as a label of its font.
    void value_strip_draws_each_value_in_its_cell() {
        QWidget host;
        host.setObjectName("host");
        const QColor background("#22223A");
        // The selector names the host alone, so the strip does not get this background from the
        // style sheet and must let the host's show through.
        host.setStyleSheet("QWidget#host { background-color: #22223A; }");
        const QStringList texts{"100%", "0%", "57%", "8%", "3%"};
        auto* strip = new StepValueStrip(&host, texts);
        const QFont font = editor_palette::consolas_px(10, true);
        strip->setFont(font);
        // A label with the same font and text serves as the measure for the height, which differs
        // between systems.
        QLabel line(texts[0]);
        line.setFont(font);
        // For five channels the width is 5 + 160 + 8 + 5 = 178 px.
        QCOMPARE(strip->sizeHint(), QSize(5 + NUM_CH * 32 + (NUM_CH - 1) * 2 + 5, line.sizeHint().height()));
        QCOMPARE(strip->minimumSizeHint(), strip->sizeHint());
        host.resize(300, 80);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Larger than the preferred size and moved down, so the cells must follow the strip's real
        // height and keep their place from the left.
        strip->setGeometry(0, 40, 260, 24);
        QCoreApplication::processEvents();
        // Grabbed through the host, so the picture includes what is painted behind the strip.
        const QImage drawn = host.grab(strip->geometry()).toImage();
        // Cells start 34 px apart, 32 for the cell and 2 for the gap: the first at 5, the last at
        // 141. They take the full height of 24.
        for (int k = 0; k < NUM_CH; ++k) QCOMPARE(strip->cell(k), QRect(5 + k * 34, 0, 32, 24));
        // Per cell: where its ink lies, and whether the channel's own colour is among it.
        QRect ink[NUM_CH];
        bool coloured[NUM_CH] = {};
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                // Whatever differs from the background counts as ink, including the blended edges
                // of the letters.
                if (c == background) continue;
                int k = 0;
                while (k < NUM_CH && !strip->cell(k).contains(x, y)) ++k;
                QVERIFY2(k < NUM_CH, qPrintable(QString("drawn outside the cells at %1,%2").arg(x).arg(y)));
                // Grows the rectangle around the cell's ink by one pixel; joined with the empty
                // rectangle at the start, it is just that pixel.
                ink[k] |= QRect(x, y, 1, 1);
                // One pixel of the pure colour is enough, because smoothing mixes the edges with
                // the background.
                if (c == QColor(QString::fromStdString(default_ch_colors()[k]))) coloured[k] = true;
            }
        for (int k = 0; k < NUM_CH; ++k) {
            QVERIFY2(coloured[k], qPrintable(texts[k]));
            // Compares the middle of the ink with the middle of the cell. Cell 0 runs from 5 to
            // 36, middle 20.5; ink from 9 to 33 has its middle at 21 and is 0.5 px off.
            const double off = (ink[k].left() + ink[k].right()) / 2.0 - (strip->cell(k).left() + strip->cell(k).right()) / 2.0;
            QVERIFY2(std::abs(off) <= 1.5, qPrintable(texts[k] + QString(": %1 px off the middle").arg(off)));
        }
    }

    // One width from the start: filling the list with rows never makes it ask for more room.
    void width_stays_when_rows_arrive() {
        ModernStepList list(nullptr, nullptr);
        const int before = list.minimumSizeHint().width();
        auto mode = std::make_shared<Mode>();
        // The widest and the narrowest values, at the first and the last minute of the day.
        mode->steps = {step(0, {100, 100, 100, 100, 100}), step(1439, {0, 0, 0, 0, 0})};
        list.refresh_steps(mode);
        QCOMPARE(list.minimumSizeHint().width(), before);
        // A constant width alone would not do; it must also have been wide enough for a row from
        // the start.
        QVERIFY(before >= list.step_rows.front()->sizeHint().width());
    }

    // A profile of thousands of steps makes only the rows near the visible part; scrolling
    // down makes the next ones, in order.
    void long_lists_make_rows_as_scrolled() {
        ModernStepList list(nullptr, nullptr);
        list.resize(360, 300);
        list.show();
        auto mode = std::make_shared<Mode>();
        // The minutes start again after 1439, so many steps share a time, and the order must hold
        // among thousands of them.
        for (int i = 0; i < 5000; ++i) mode->steps.push_back(step(i % 1440, {i % 100, 0, 0, 0, 0}));
        list.refresh_steps(mode);
        const size_t first = list.step_rows.size();
        // Enough rows to fill the visible part, but far from all 5000.
        QVERIFY2(first >= 20 && first < 500, qPrintable(QString::number(first)));
        QScrollBar* bar = list.findChild<QScrollArea*>()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // The end of the scroll range is the end of the rows made so far, so going there asks for
        // more.
        bar->setValue(bar->maximum());
        QTRY_VERIFY(list.step_rows.size() > first);
        // The first new row must continue where the old ones stopped. If 40 rows had been made,
        // index 40 would be minute 10, since the early minutes occur four times each, and the row
        // would read 00:10.
        QCOMPARE(row_texts(list.step_rows[first]).front(), QString::fromUtf8("⏱ ") +
                                                               QString::fromStdString(mode->sorted_steps()[first]->time_str()));
    }

    // A rebuild while an Edit button has the focus keeps the list where the user left it.
    void rebuild_keeps_the_place() {
        ModernStepList list(nullptr, nullptr);
        list.resize(360, 300);
        list.show();
        QApplication::setActiveWindow(&list);
        QVERIFY(QTest::qWaitForWindowActive(&list));
        auto mode = std::make_shared<Mode>();
        for (int i = 0; i < 40; ++i) mode->steps.push_back(step(i * 30, {1, 2, 3, 4, 5}));
        list.refresh_steps(mode);
        QScrollBar* bar = list.findChild<QScrollArea*>()->verticalScrollBar();
        // The range must reach well past 120, or the bar would cut the value set next to its
        // maximum.
        QTRY_VERIFY(bar->maximum() > 200);
        bar->setValue(120);
        QPushButton* edit = list.step_rows[6]->findChild<QPushButton*>("edit_button");
        edit->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(edit->hasFocus());
        // Replaces the rows, and with them the button that has the focus. Focus passing to another
        // widget could make the scroll area move to it.
        list.refresh_steps(mode);
        // Gives work queued by the rebuild a chance to run, since a jump could come after
        // refresh_steps has returned.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCOMPARE(bar->value(), 120);
    }

    // A null mode and a mode without steps must both empty the list.
    void refresh_replaces_all_rows_data() {
        QTest::addColumn<bool>("with_mode");
        QTest::newRow("no mode") << false;
        QTest::newRow("mode without steps") << true;
    }
    void refresh_replaces_all_rows() {
        QFETCH(bool, with_mode);
        ModernStepList list(nullptr, nullptr);
        auto mode = std::make_shared<Mode>();
        mode->steps = {step(10, {1, 1, 1, 1, 1}), step(20, {1, 1, 1, 1, 1})};
        list.refresh_steps(mode);
        QCOMPARE(list.step_rows.size(), size_t(2));
        // A QPointer turns null when its widget is destroyed, so the test can see the deletion
        // without touching a dead object.
        QPointer<QFrame> old = list.step_rows[0];
        list.refresh_steps(with_mode ? std::make_shared<Mode>() : ModePtr());
        QVERIFY(list.step_rows.empty());
        // Polled, because the rows may be deleted only once the event loop runs.
        QTRY_VERIFY(!old);  // the old rows are destroyed
    }

    void title_from_the_translation_file_data() {
        QTest::addColumn<QByteArray>("file");  // empty: no file
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        // The title for all cases where the file gives none: key or language missing, malformed
        // text, no file.
        const QString fallback = QString::fromUtf8("── TIME POINTS (JSON SCHEDULE) ──");
        QTest::newRow("key present") << QByteArray(R"({"en": {"lbl_timepoints_list": "STEPS"}})") << "en" << "STEPS";
        QTest::newRow("other language") << QByteArray(R"({"de": {"lbl_timepoints_list": "ZEITPUNKTE"}})") << "de"
                                        << "ZEITPUNKTE";
        QTest::newRow("key missing") << QByteArray(R"({"en": {"other": "x"}})") << "en" << fallback;
        QTest::newRow("language missing") << QByteArray(R"({"de": {"lbl_timepoints_list": "X"}})") << "en" << fallback;
        QTest::newRow("malformed") << QByteArray("{not json") << "en" << fallback;
        QTest::newRow("no file") << QByteArray() << "en" << fallback;
    }
    void title_from_the_translation_file() {
        QFETCH(QByteArray, file);
        QFETCH(QString, lang);
        QFETCH(QString, title);
        QTemporaryDir dir;
        const QString path = dir.filePath("translations.json");
        // Empty bytes leave the file unwritten, so the path then leads to nothing.
        if (!file.isEmpty()) QVERIFY(write_file_atomic(path, file));
        QCOMPARE(ModernStepList::title_from(path, lang.toStdString()), title);
    }
};

// Supplies main with a QApplication, which the widgets need, and runs the test slots. The include
// after it brings in the meta-object code for the class, which is declared in this source file and
// not in a header.
QTEST_MAIN(StepListTest)
#include "test_step_list.moc"
