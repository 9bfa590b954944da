/*
 * Lets callers attach pointer handlers to existing widgets, contains exceptions from callbacks and
 * builds long lists without blocking the event loop. Handlers live in one hub per widget, created
 * on the first addition and found again through a dynamic property; real events and the fire calls
 * run the same chains. Handlers and later row batches go through the guarded calls, so one failing
 * callback is reported and the event loop carries on. The remaining helpers create padded holders,
 * block wheel events and load the logo through the pixmap cache.
 */
#include "ui/theme/shell_widgets.h"

#include "ui/theme/widgets.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QImageReader>
#include <QPixmapCache>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include <cstdio>
#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "common/console.h"
#include "ui/theme/cyber_ui.h"

namespace rc {

namespace {

// The handler chains of one widget.
class HandlerHub : public QObject {
public:
    // The widget is both parent and watched object, so the hub lives exactly as long as the events
    // it listens to.
    explicit HandlerHub(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }

    std::vector<std::function<void(const QPoint&)>> enter;
    std::vector<std::function<void()>> leave;
    // Each entry pairs a mask of mouse buttons with its handler.
    std::vector<std::pair<int, std::function<void(const QPoint&)>>> press;

    void run_enter(const QPoint& pos) {
        // Iterates over a copy, because a handler may add another to the same widget and
        // reallocate the vector. One added during the run is first called on the next event.
        for (auto& fn : std::vector(enter)) guarded_call([&] { fn(pos); }, "Event handler");
    }
    void run_leave() {
        for (auto& fn : std::vector(leave)) guarded_call([&] { fn(); }, "Event handler");
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Enter:
            run_enter(static_cast<QEnterEvent*>(event)->globalPosition().toPoint());
            break;
        case QEvent::Leave:
            run_leave();
            break;
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint pos = me->globalPosition().toPoint();
            for (auto& [buttons, fn] : std::vector(press))
                if (buttons & me->button()) guarded_call([&fn = fn, &pos] { fn(pos); }, "Event handler");
            break;
        }
        default:
            break;
        }
        // The base filter returns false, so the widget still receives the event after the added
        // handlers have run.
        return QObject::eventFilter(watched, event);
    }
};

// Returns null when the widget has no hub and create is false. The static cast below relies on
// this function being the one that writes the property.
HandlerHub* hub_of(QWidget* widget, bool create) {
    auto* hub = widget->property("rc_handler_hub").value<QObject*>();
    if (!hub && create) {
        hub = new HandlerHub(widget);
        widget->setProperty("rc_handler_hub", QVariant::fromValue<QObject*>(hub));
    }
    return static_cast<HandlerHub*>(hub);
}

}  // namespace

namespace {

// Runs fn and hands the text of anything it throws to `report`.
void run_reporting(const std::function<void()>& fn, const std::function<void(const std::string&)>& report) {
    try {
        if (fn) fn();
    } catch (const std::exception& e) {
        report(e.what());
    } catch (...) {
        report("unknown error");
    }
}

}  // namespace

void guarded_call(const std::function<void()>& fn, const char* what) {
    run_reporting(fn, [what](const std::string& error) {
        std::fprintf(stderr, "%s failed: %s\n", what, error.c_str());
        std::fflush(stderr);
    });
}

void guarded_console_call(const std::function<void()>& fn, const std::string& prefix) {
    run_reporting(fn, [&prefix](const std::string& error) { console_line(prefix + error); });
}

// Keeps the pointer to what, not a copy of the text, so it must outlive the returned function; a
// string literal does.
std::function<void()> guarded(std::function<void()> fn, const char* what) {
    return [fn = std::move(fn), what]() { guarded_call(fn, what); };
}

namespace {

// One list's rows on their way: the next row to make and how many the list takes at most.
struct RowBatches {
    QObject* owner = nullptr;
    qsizetype count = 0;
    qsizetype batch = 0;
    qsizetype next = 0;
    std::function<bool(qsizetype)> make;
    std::function<void(qsizetype)> done;
};

// Makes rows up to the batch's end, then queues itself or finishes. With 250 rows and a batch of
// 100 it makes 0-99, 100-199 and 200-249, then calls done(250). If make(120) returns false, count
// drops to 120, nothing more is queued and done(120) follows.
void make_row_batch(const std::shared_ptr<RowBatches>& run) {
    const qsizetype end = std::min(run->count, run->next + run->batch);
    while (run->next < end) {
        if (!run->make(run->next)) {
            run->count = run->next;  // the list is full
            break;
        }
        ++run->next;
    }
    if (run->next < run->count) {
        // Dropped with the owner: a closed window makes no more rows.
        QTimer::singleShot(0, run->owner, [run] { guarded_call([&run] { make_row_batch(run); }, "List rows"); });
        return;
    }
    if (run->done) run->done(run->next);
}

}  // namespace

void make_rows_in_batches(QObject* owner, qsizetype count, std::function<bool(qsizetype)> make,
                          std::function<void(qsizetype made)> done, qsizetype batch) {
    // Shared ownership keeps the state alive between turns, since each queued lambda holds a
    // reference.
    auto run = std::make_shared<RowBatches>();
    run->owner = owner;
    run->count = std::max<qsizetype>(0, count);
    // A batch of zero would make no progress and queue itself forever.
    run->batch = std::max<qsizetype>(1, batch);
    run->make = std::move(make);
    run->done = std::move(done);
    make_row_batch(run);
}

void add_hover_handlers(QWidget* widget, std::function<void(const QPoint&)> enter, std::function<void()> leave) {
    HandlerHub* hub = hub_of(widget, true);
    if (enter) hub->enter.push_back(std::move(enter));
    if (leave) hub->leave.push_back(std::move(leave));
}

void add_press_handler(QWidget* widget, int buttons, std::function<void(const QPoint&)> handler) {
    hub_of(widget, true)->press.emplace_back(buttons, std::move(handler));
}

namespace {

class WheelBlocker : public QObject {
public:
    using QObject::QObject;
    // Returning true ends delivery, so the watched widget never sees the wheel event; other events
    // pass.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Wheel; }
};

}  // namespace

QObject* wheel_blocker(QObject* parent) { return new WheelBlocker(parent); }

void fire_enter(QWidget* widget, const QPoint& global) {
    // Without a hub there are no added handlers, so nothing runs and none is created.
    if (HandlerHub* hub = hub_of(widget, false)) hub->run_enter(global);
}

void fire_leave(QWidget* widget) {
    if (HandlerHub* hub = hub_of(widget, false)) hub->run_leave();
}

QWidget* padding_holder(QWidget* parent, int left, int top, int right, int bottom) {
    auto* holder = new QWidget(parent);
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(left, top, right, bottom);
    box->setSpacing(0);
    return holder;
}

QWidget* held_in(QWidget* holder, QWidget* w, Qt::Alignment align) {
    // The cast needs a holder whose layout is a box layout, as padding_holder makes it.
    static_cast<QBoxLayout*>(holder->layout())->addWidget(w, 0, align);
    return holder;
}

bool load_logo(const QString& path, QPixmap* pixmap) {
    // The window icon and the toolbar show the same file: it is decoded once.
    if (QPixmapCache::find(path, pixmap)) return true;
    // The logo is a PNG: read as one, without letting the reader load and ask every image-format
    // plug-in (SVG, JPEG, ...) first, which costs start-up several libraries.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    // A failed read leaves the pixmap untouched and caches nothing, so a later call tries the file
    // again.
    if (image.isNull()) return false;
    *pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(path, *pixmap);
    return true;
}

}  // namespace rc
