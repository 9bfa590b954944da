// The installer's progress overlay with its animation timer stepped by hand: phases, targets,
// clamping, the percentage text, two chains at once, hiding and showing, and destruction.
#include <QtTest>

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QScreen>

#include <map>
#include <memory>

#include "fakes/pixels.h"
#include "ui/provisioning/flash_overlay.h"
#include "ui/theme/cyber_ui.h"

using namespace rc;

namespace {

// A clock of our own: steps run when advance() passes their due time.
struct ManualClock {
    int now = 0;
    std::multimap<int, std::function<void()>> due;
    void install(FlashOverlay& o) {
        o.set_scheduler([this](int ms, std::function<void()> step) { due.emplace(now + ms, std::move(step)); });
    }
    void advance(int ms) {
        const int until = now + ms;
        while (!due.empty() && due.begin()->first <= until) {
            auto it = due.begin();
            now = it->first;
            auto step = std::move(it->second);
            due.erase(it);
            step();
        }
        now = until;
    }
};

QString shown(const FlashOverlay& o) { return o.percent->text(); }

}  // namespace

class TestFlashOverlay : public QObject {
    Q_OBJECT
    std::unique_ptr<QMainWindow> window_;
    FlashOverlay* overlay_ = nullptr;
    ManualClock clock_;

private slots:
    void init() {
        window_ = std::make_unique<QMainWindow>();
        window_->resize(1000, 800);
        window_->show();
        overlay_ = new FlashOverlay(window_.get());
        clock_ = ManualClock{};
        clock_.install(*overlay_);
    }
    void cleanup() { window_.reset(); }

    void starts_visible_at_zero();
    void init_phase_climbs_one_step_per_100ms();
    void targets_data();
    void targets();
    void unknown_phase_changes_nothing();
    void second_chain_doubles_the_pace();
    void shown_again_after_close_at_its_second_place();
    void steps_after_destruction_do_nothing();
    void percentage_reads_on_the_bar_data();
    void percentage_reads_on_the_bar();
    void climbing_bar_shows_one_piece();
};

void TestFlashOverlay::starts_visible_at_zero() {
    QVERIFY(overlay_->isVisible());
    QCOMPARE(shown(*overlay_), QStringLiteral("0 %"));
    QCOMPARE(overlay_->status->text(), QStringLiteral("Initializing installer..."));
    QCOMPARE(overlay_->label->text(), QStringLiteral("⚡ REEFCANVAS INSTALLER ⚡"));
    QCOMPARE(overlay_->x() + overlay_->width() / 2, 545);
    QCOMPARE(overlay_->y(), 8);
}

void TestFlashOverlay::init_phase_climbs_one_step_per_100ms() {
    overlay_->phase(QStringLiteral("init"));
    QCOMPARE(shown(*overlay_), QStringLiteral("1 %"));
    QCOMPARE(overlay_->status->text(), QStringLiteral("Initializing installer..."));
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        clock_.advance(100);
        seen << shown(*overlay_);
    }
    QCOMPARE(seen, (QStringList{"2 %", "3 %", "4 %", "5 %"}));
    QVERIFY(overlay_->animating);
    clock_.advance(100);  // 500 ms: the step that ends the animation
    QVERIFY(!overlay_->animating);
    QVERIFY(clock_.due.empty());
    QCOMPARE(overlay_->progress->value(), 50);
}

void TestFlashOverlay::targets_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("target");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("at_once");
    QTest::addColumn<QString>("status_after");
    QTest::newRow("above 100 clamps") << 99.0 << 150.0 << "" << "100 %" << "Initializing installer...";
    QTest::newRow("below 0 jumps to 0 at once") << 40.0 << -5.0 << "x" << "0 %" << "x";
    QTest::newRow("empty status keeps the line") << 10.0 << 10.0 << "" << "10 %" << "Initializing installer...";
}

void TestFlashOverlay::targets() {
    QFETCH(double, start);
    QFETCH(double, target);
    QFETCH(QString, status);
    QFETCH(QString, at_once);
    QFETCH(QString, status_after);
    overlay_->current_progress = static_cast<int>(start);
    overlay_->set_target_progress(target, status);
    QCOMPARE(shown(*overlay_), at_once);
    QCOMPARE(overlay_->status->text(), status_after);
    clock_.advance(1000);
    QVERIFY(!overlay_->animating);
    overlay_->set_progress(42.7);
    QCOMPARE(shown(*overlay_), QStringLiteral("42 %"));
    overlay_->set_progress(250);
    QCOMPARE(shown(*overlay_), QStringLiteral("100 %"));
}

void TestFlashOverlay::unknown_phase_changes_nothing() {
    overlay_->phase(QStringLiteral("detect"));
    clock_.advance(3000);
    const QString sheet = overlay_->styleSheet();
    const QString bar = overlay_->progress->styleSheet();
    overlay_->phase(QStringLiteral("reboot"));
    QCOMPARE(overlay_->styleSheet(), sheet);
    QCOMPARE(overlay_->progress->styleSheet(), bar);
    QCOMPARE(overlay_->target_progress, 15);
    QCOMPARE(shown(*overlay_), QStringLiteral("15 %"));
    QCOMPARE(overlay_->status->text(), QStringLiteral("Detecting VuvoDIV controller..."));
    QVERIFY(clock_.due.empty());
}

void TestFlashOverlay::second_chain_doubles_the_pace() {
    overlay_->phase(QStringLiteral("detect"));  // 1 %, chain A
    clock_.advance(300);                          // 4 %
    QCOMPARE(shown(*overlay_), QStringLiteral("4 %"));
    overlay_->phase(QStringLiteral("firmware"));  // 5 % at once, chain B
    QCOMPARE(shown(*overlay_), QStringLiteral("5 %"));
    clock_.advance(100);
    QCOMPARE(shown(*overlay_), QStringLiteral("7 %"));
    clock_.advance(100);
    QCOMPARE(shown(*overlay_), QStringLiteral("9 %"));
    clock_.advance(2000);
    QCOMPARE(shown(*overlay_), QStringLiteral("30 %"));
    QVERIFY(clock_.due.empty());
}

void TestFlashOverlay::shown_again_after_close_at_its_second_place() {
    overlay_->set_target_progress(50);
    clock_.advance(200);
    overlay_->close();
    QVERIFY(!overlay_->isVisible());
    clock_.advance(10000);  // the animation goes on unseen
    overlay_->show();
    QVERIFY(overlay_->isVisible());
    QCOMPARE(shown(*overlay_), QStringLiteral("50 %"));
    QCOMPARE(overlay_->x() + overlay_->width() / 2, 500);
    QCOMPARE(overlay_->y(), 16);
}

void TestFlashOverlay::steps_after_destruction_do_nothing() {
    // The real timer: a step still scheduled when the overlay goes must not run.
    delete overlay_;
    overlay_ = new FlashOverlay(window_.get());
    overlay_->phase(QStringLiteral("flash"));
    QPointer<FlashOverlay> gone(overlay_);
    delete overlay_;
    QTest::qWait(250);
    QVERIFY(!gone);
}

// The percentage reads where it lies (white on an orange or green bar kept 2.1:1): its part on
// the bar's filled part, and its part on the groove, each keep a contrast of 3 to the ground
// under them in the picture, on every colour the bar takes, before, across and past the
// filled part's end.
void TestFlashOverlay::percentage_reads_on_the_bar_data() {
    QTest::addColumn<QString>("colour");
    QTest::addColumn<double>("value");
    for (const auto& [name, colour] : CYBER_COLORS.entries())
        for (double value : {10.0, 47.0, 53.0, 90.0, 100.0})
            QTest::addRow("%s at %d %%", name.c_str(), int(value)) << QString::fromStdString(name) << value;
}

void TestFlashOverlay::percentage_reads_on_the_bar() {
    QFETCH(QString, colour);
    QFETCH(double, value);
    overlay_->set_progress_color(colour);
    overlay_->set_progress(value);
    QWidget* frame = overlay_->progress->parentWidget();
    QTRY_VERIFY(frame->isVisible());
    const QImage picture = frame->grab().toImage();
    // Where the filled part ends and where the text lies, in the picture.
    const QRect bar = overlay_->progress->geometry();
    const int edge = bar.left() + int(bar.width() * value / 100);
    const QRect label = overlay_->percent->geometry();
    const int advance = overlay_->percent->fontMetrics().horizontalAdvance(shown(*overlay_));
    const QRect text(label.center().x() - advance / 2, bar.top() + 2, advance, bar.height() - 4);
    const QColor fill(CYBER_COLORS[colour.toStdString()]);
    const QColor groove(CYBER_COLORS["dark"]);
    int checked = 0;
    // (The filled part ends in a round cap as high as the bar: its corners show the groove.)
    const QRect on_fill(QPoint(text.left(), text.top()), QPoint(std::min(edge - bar.height() / 2, text.right()), text.bottom()));
    const QRect on_groove(QPoint(std::max(edge + 2, text.left()), text.top()), text.bottomRight());
    for (const auto& [part, ground] : {std::pair{on_fill, fill}, std::pair{on_groove, groove}}) {
        if (part.width() < 6) continue;  // too little of the text there to tell
        QCOMPARE(test::commonest_colour(picture, part), ground);
        const double best = test::sharpest_contrast(picture, part, ground);
        QVERIFY2(best >= 3.0, qPrintable(QStringLiteral("%1:1 on %2").arg(best, 0, 'f', 2).arg(ground.name())));
        ++checked;
    }
    QVERIFY(checked > 0);
}

// The bar climbs from 15 % to 30 % one step at a time, as the firmware phase has it: what the
// window shows (its backing store, not a fresh rendering) is one filled piece from the bar's left
// end to 30 % of its width.
void TestFlashOverlay::climbing_bar_shows_one_piece() {
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    overlay_->phase(QStringLiteral("detect"));
    clock_.advance(1500);
    overlay_->phase(QStringLiteral("firmware"));
    for (int i = 0; i < 16; ++i) {
        clock_.advance(100);
        QCoreApplication::processEvents();
    }
    QCOMPARE(shown(*overlay_), QStringLiteral("30 %"));
    QCoreApplication::processEvents();
    const QImage screen = window_->screen()->grabWindow(window_->winId()).toImage();
    const QProgressBar* bar = overlay_->progress;
    const QPoint left = bar->mapTo(window_.get(), QPoint(0, bar->height() / 2));
    const QColor fill = screen.pixelColor(left + QPoint(bar->height(), 0));  // past the rounded end
    QList<QPair<int, int>> pieces;  // filled runs along the middle line, in bar pixels
    for (int x = 0; x < bar->width(); ++x) {
        if (screen.pixelColor(left + QPoint(x, 0)) != fill) continue;
        if (!pieces.isEmpty() && pieces.back().second == x - 1) pieces.back().second = x;
        else pieces.append({x, x});
    }
    QString seen;
    for (const auto& p : pieces) seen += QStringLiteral("%1-%2 ").arg(p.first).arg(p.second);
    QVERIFY2(pieces.size() == 1, qPrintable(seen));
    QVERIFY2(pieces.front().first <= 2 && qAbs(pieces.front().second + 1 - bar->width() * 30 / 100) <= 2, qPrintable(seen));
}

QTEST_MAIN(TestFlashOverlay)
#include "test_flash_overlay.moc"
