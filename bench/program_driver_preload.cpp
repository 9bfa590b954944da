// Loaded into the real program with LD_PRELOAD by bench_program: once the main window is shown and
// its start-up work is done (BENCH_DRIVER_SETTLE_MS, 3000), it opens MIX, picks the speed
// (BENCH_DRIVER_SPEED, "x256") and plays day after day, writing "play" and "stop" lines to the file
// descriptor BENCH_DRIVER_FD so the measuring process can read the program's CPU time at each.
// With BENCH_DRIVER_SCREENSHOT=PREFIX it also grabs, in the first day, the main window
// (PREFIX-main.png) and the preview (PREFIX-mix.png) on the first tick at or after 12:00 (the
// same minute in every run), for comparing looks, and what the X server shows of the main window
// at that moment (PREFIX-screen.png). Nothing here runs unless BENCH_DRIVER_FD is set.
#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>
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
        auto* driver = new rc::bench::PlayDriver(window, speed, true, [](bool playing) { report(playing ? "play\n" : "stop\n"); });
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
