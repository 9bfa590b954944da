// The channel monitor's level bar: the look of the style-sheet progress bar it stands in for, and
// repaints that wait for the window's next frame and happen only when a pixel changes.
#include <QFrame>
#include <QImage>
#include <QProgressBar>
#include <QTest>

#include "ui/theme/widgets.h"

using namespace rc;

namespace {

const QColor kPanel(QStringLiteral("#0F0F1E"));
const QColor kGroove(QStringLiteral("#1A1A2E"));
const QColor kFill(QStringLiteral("#FF8800"));

// The progress bar as the monitor styled it, rendered over the panel colour.
QImage styled_progress_bar(int width, int value) {
    QFrame panel;
    panel.setObjectName(QStringLiteral("panel"));
    panel.setAttribute(Qt::WA_StyledBackground, true);
    panel.setStyleSheet(QStringLiteral("#panel { background-color: #0F0F1E; border-radius: 6px; border: none; }"));
    panel.resize(width + 20, 30);
    QProgressBar bar(&panel);
    bar.setRange(0, 1000);
    bar.setTextVisible(false);
    bar.setGeometry(10, 10, width, 10);
    bar.setStyleSheet(QStringLiteral("QProgressBar { background-color: #1A1A2E; border: none; border-radius: 5px; }"
                                     "QProgressBar::chunk { background-color: #FF8800; border-radius: 5px; }"));
    bar.setValue(value);
    QImage image(width, 10, QImage::Format_RGB32);
    image.fill(kPanel);
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage level_bar(int width, int value) {
    LevelBar bar(nullptr, kPanel, kGroove, kFill);
    bar.setRange(0, 1000);
    bar.resize(width, 10);
    bar.setValue(value);
    QImage image(width, 10, QImage::Format_RGB32);
    image.fill(Qt::magenta);  // anything the bar leaves unpainted shows
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

class TestLevelBar : public QObject {
    Q_OBJECT

private slots:
    // Empty, a sliver narrower than the rounding, exactly the rounding, a value whose fraction of
    // the width falls just below a whole pixel (570 of 1000 on 100 px: 56 px), half, full.
    void looks_like_the_styled_progress_bar_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("value");
        for (int width : {100, 147, 236})
            for (int value : {0, 13, 40, 68, 100, 570, 500, 999, 1000})
                QTest::addRow("%d px, %d", width, value) << width << value;
    }
    void looks_like_the_styled_progress_bar() {
        QFETCH(int, width);
        QFETCH(int, value);
        QCOMPARE(level_bar(width, value), styled_progress_bar(width, value));
    }

    void values_outside_the_range_are_ignored() {
        LevelBar bar(nullptr, kPanel, kGroove, kFill);
        bar.setRange(0, 1000);
        bar.setValue(400);
        bar.setValue(1001);
        bar.setValue(-1);
        QCOMPARE(bar.value(), 400);
        QCOMPARE(bar.maximum(), 1000);
    }

    // A new value is painted with the next frame, never on the spot, and only when the filled
    // part changes by a pixel.
    void repaints_later_and_only_for_a_new_pixel() {
        QWidget window;
        window.resize(240, 40);
        auto* bar = new LevelBar(&window, kPanel, kGroove, kFill);
        bar->setRange(0, 1000);
        bar->setGeometry(10, 10, 200, 10);  // 5 values per pixel
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        PaintCounter counter;
        bar->installEventFilter(&counter);
        bar->setValue(500);
        QCOMPARE(counter.paints, 0);
        QTRY_COMPARE(counter.paints, 1);
        bar->setValue(502);  // still 100 px
        QTest::qWait(50);
        QCOMPARE(counter.paints, 1);
        bar->setValue(505);
        QTRY_COMPARE(counter.paints, 2);
    }

    // The bar paints every pixel itself, so its repaints leave what lies behind it alone, also
    // when the window's style sheet gives widgets a border (polishing under such a rule takes the
    // opaque mark away from a plain widget) and after a new style sheet is set.
    void repaints_leave_the_panel_behind_alone() {
        QWidget window;
        window.setStyleSheet(QStringLiteral("QWidget { border: 1px solid #334455; padding: 2px; }"));
        window.resize(240, 40);
        auto* panel = new QFrame(&window);
        panel->setGeometry(0, 0, 240, 40);
        auto* bar = new LevelBar(panel, kPanel, kGroove, kFill);
        bar->setRange(0, 1000);
        bar->setGeometry(10, 10, 200, 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int round = 0; round < 2; ++round) {
            if (round == 1) window.setStyleSheet(QStringLiteral("QFrame { border: 2px solid #556677; }"));
            QCoreApplication::processEvents();
            QTest::qWait(20);
            PaintCounter bar_paints, panel_paints;
            bar->installEventFilter(&bar_paints);
            panel->installEventFilter(&panel_paints);
            bar->setValue(round == 0 ? 300 : 700);
            QTRY_COMPARE(bar_paints.paints, 1);
            QCOMPARE(panel_paints.paints, 0);
            bar->removeEventFilter(&bar_paints);
            panel->removeEventFilter(&panel_paints);
        }
    }
};

QTEST_MAIN(TestLevelBar)
#include "test_level_bar.moc"
