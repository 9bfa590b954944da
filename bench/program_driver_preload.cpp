// Loaded into the real program with LD_PRELOAD by bench_program: once the main window is shown and
// its start-up work is done (BENCH_DRIVER_SETTLE_MS, 3000), it opens MIX, picks the speed
// (BENCH_DRIVER_SPEED, "x256") and plays day after day, writing "play" and "stop" lines to the file
// descriptor BENCH_DRIVER_FD so the measuring process can read the program's CPU time at each.
// With BENCH_DRIVER_SCREENSHOT=PREFIX it also grabs, in the first day, the main window
// (PREFIX-main.png) and the preview (PREFIX-mix.png) on the first tick at or after 12:00 (the
// same minute in every run), for comparing looks, and what the X server shows of the main window
// at that moment (PREFIX-screen.png). With BENCH_DRIVER_PAINT_STATS=FILE it counts, while days are
// played, every widget's paint events and painted area, the layout requests and each window's
// repaint passes, and writes the table to FILE at each day's end (for finding what repaints).
// Nothing here runs unless BENCH_DRIVER_FD is set.
#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>
#include <QFile>
#include <QHash>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <unistd.h>

#include <cstring>

#include "program_driver.h"

namespace {

int report_fd = -1;

void report(const char* line) {
    const std::size_t n = std::strlen(line);
    if (report_fd >= 0 && ::write(report_fd, line, n) != static_cast<ssize_t>(n)) report_fd = -1;
}

// Grabs both windows once the clock label first shows noon or later.
class NoonShot : public QObject {
public:
    NoonShot(QLabel* clock, QWidget* window, QString prefix) : QObject(clock), clock_(clock), window_(window), prefix_(std::move(prefix)) {
        clock->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (done_ || event->type() != QEvent::Paint || clock_->text() < QLatin1String("12:00")) return false;
        done_ = true;
        // Right after this paint, before the next tick.
        QTimer::singleShot(0, this, [this] {
            window_->grab().save(prefix_ + QStringLiteral("-main.png"));
            // What the X server shows, to compare with the grab: partial repaints must leave no trails.
            if (QScreen* screen = window_->screen())
                screen->grabWindow(window_->winId()).save(prefix_ + QStringLiteral("-screen.png"));
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->inherits("rc::LightPreviewWindow") && w->isVisible()) w->grab().save(prefix_ + QStringLiteral("-mix.png"));
            report("screenshot\n");
        });
        return false;
    }

private:
    QLabel* clock_;
    QWidget* window_;
    QString prefix_;
    bool done_ = false;
};

// Paint events and painted pixels per widget (class and object name) while a day plays.
class PaintStats : public QObject {
public:
    explicit PaintStats(QString file) : file_(std::move(file)) { qApp->installEventFilter(this); }
    bool counting = false;
    void write() const {
        QFile out(file_);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
        QList<QPair<qint64, QString>> rows;
        for (auto it = stats_.begin(); it != stats_.end(); ++it)
            rows.append({it->pixels, QStringLiteral("%1 paints %2 px %3 layouts %4 frames  %5")
                                         .arg(it->paints, 7).arg(it->pixels, 11).arg(it->layouts, 6).arg(it->frames, 6).arg(it.key())});
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& r : rows) out.write(r.second.toUtf8() + '\n');
        // For each opaque widget that painted: the later siblings of it and its ancestors that
        // overlap it (they make the repaint manager paint it through the whole window).
        for (QWidget* w : QApplication::allWidgets()) {
            if (!w->testAttribute(Qt::WA_OpaquePaintEvent) || !w->isVisible()) continue;
            out.write(QStringLiteral("opaque %1 %2x%3\n").arg(QLatin1String(w->metaObject()->className())).arg(w->width()).arg(w->height()).toUtf8());
            for (QWidget* a = w; a && !a->isWindow(); a = a->parentWidget()) {
                const QObjectList& sib = a->parentWidget()->children();
                for (qsizetype i = sib.indexOf(a) + 1; i < sib.size(); ++i) {
                    auto* s = qobject_cast<QWidget*>(sib[i]);
                    if (!s || !s->isVisible() || s->isWindow() || !s->geometry().intersects(a->geometry())) continue;
                    out.write(QStringLiteral("   above %1: %2 \"%3\" %4x%5+%6+%7 opaque=%8\n")
                                  .arg(QLatin1String(a->metaObject()->className()), QLatin1String(s->metaObject()->className()), s->objectName())
                                  .arg(s->width()).arg(s->height()).arg(s->x()).arg(s->y()).arg(s->testAttribute(Qt::WA_OpaquePaintEvent))
                                  .toUtf8());
                }
            }
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!counting || !watched->isWidgetType()) return false;
        if (event->type() != QEvent::Paint && event->type() != QEvent::LayoutRequest && event->type() != QEvent::UpdateRequest)
            return false;
        auto* w = static_cast<QWidget*>(watched);
        const QPoint at = w->mapTo(w->window(), QPoint());
        const QString key = QStringLiteral("%1 \"%2\" (%3) %4x%5+%6+%7")
                                .arg(QLatin1String(watched->metaObject()->className()), watched->objectName(),
                                     watched->parent() ? QLatin1String(watched->parent()->metaObject()->className())
                                                       : QLatin1String("-"))
                                .arg(w->width()).arg(w->height()).arg(at.x()).arg(at.y());
        Row& row = stats_[key];
        if (event->type() == QEvent::LayoutRequest) {
            ++row.layouts;
            return false;
        }
        if (event->type() == QEvent::UpdateRequest) {
            // One per repaint pass of a window: each ends in a flush to the X server.
            ++row.frames;
            return false;
        }
        ++row.paints;
        for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) row.pixels += qint64(r.width()) * r.height();
        return false;
    }

private:
    struct Row {
        qint64 paints = 0, pixels = 0, layouts = 0, frames = 0;
    };
    QString file_;
    QHash<QString, Row> stats_;
};

PaintStats* paint_stats = nullptr;

void wait_for_window() {
    QWidget* window = rc::bench::shown_main_window();
    if (!window) {
        QTimer::singleShot(100, qApp, wait_for_window);
        return;
    }
    const int settle = qEnvironmentVariableIsSet("BENCH_DRIVER_SETTLE_MS") ? qEnvironmentVariableIntValue("BENCH_DRIVER_SETTLE_MS") : 3000;
    QTimer::singleShot(settle, qApp, [window] {
        const QString speed = qEnvironmentVariableIsSet("BENCH_DRIVER_SPEED") ? qEnvironmentVariable("BENCH_DRIVER_SPEED")
                                                                              : QStringLiteral("x256");
        for (const QString& cls : qEnvironmentVariable("BENCH_DRIVER_HIDE").split(QLatin1Char(','), Qt::SkipEmptyParts))
            for (QWidget* w : window->findChildren<QWidget*>())
                if (w->inherits(cls.toLatin1().constData())) w->setVisible(false);
        if (qEnvironmentVariableIsSet("BENCH_DRIVER_PAINT_STATS"))
            paint_stats = new PaintStats(qEnvironmentVariable("BENCH_DRIVER_PAINT_STATS"));
        auto* driver = new rc::bench::PlayDriver(window, speed, true, [](bool playing) {
            if (paint_stats) {
                paint_stats->counting = playing;
                if (!playing) paint_stats->write();
            }
            report(playing ? "play\n" : "stop\n");
        });
        driver->setParent(window);
        if (!driver->begin()) report("error: a control is missing\n");
        const QString shot = qEnvironmentVariable("BENCH_DRIVER_SCREENSHOT");
        if (!shot.isEmpty()) {
            static const QRegularExpression clock_text(QStringLiteral("^\\d\\d:\\d\\d$"));
            for (QLabel* l : window->findChildren<QLabel*>())
                if (clock_text.match(l->text()).hasMatch()) {
                    new NoonShot(l, window, shot);
                    break;
                }
        }
    });
}

void start_driver() {
    if (!qEnvironmentVariableIsSet("BENCH_DRIVER_FD")) return;
    report_fd = qEnvironmentVariableIntValue("BENCH_DRIVER_FD");
    QMetaObject::invokeMethod(QCoreApplication::instance(), wait_for_window, Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start_driver)
