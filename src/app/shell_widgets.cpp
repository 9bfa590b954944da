/*
 * Keeps what it knows about a widget on the widget itself: the parts of a button's look as dynamic
 * properties, and its pointer handlers in a child object found through another property. Changing
 * one part of a look reads all parts back, replaces that one and rebuilds the whole style sheet,
 * so a button should get its full look before parts of it are changed. Pointer events reach the
 * handlers through an event filter that lets them travel on to the widget, and each handler runs
 * guarded, so an exception in one does not stop the next. The remaining functions style frames,
 * labels and combo boxes and load the logo.
 */
#include "app/shell_widgets.h"

#include "app/startup.h"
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
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <vector>

#include "common/console.h"
#include "ui/theme/cyber_ui.h"

namespace rc {

namespace {

// The handler chains of one widget.
class HandlerHub : public QObject {
public:
    // As a child of the widget, the hub is deleted with it, and so are the handlers and what they
    // captured.
    explicit HandlerHub(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }

    std::vector<std::function<void(const QPoint&)>> enter;
    std::vector<std::function<void()>> leave;
    // The number is a mask of Qt mouse buttons.
    std::vector<std::pair<int, std::function<void(const QPoint&)>>> press;

    void run_enter(const QPoint& pos) {
        // Loops over a copy, because a handler may add another to the same widget and so
        // reallocate the vector. The added one first runs at the next event.
        for (auto& fn : std::vector(enter)) guarded_call([&] { fn(pos); }, "Event handler");
    }
    void run_leave() {
        for (auto& fn : std::vector(leave)) guarded_call([&] { fn(); }, "Event handler");
    }

protected:
    // The base class returns false, so the widget still handles the event itself after the
    // handlers have run.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Enter:
            run_enter(static_cast<QEnterEvent*>(event)->globalPosition().toPoint());
            break;
        case QEvent::Leave:
            run_leave();
            break;
        // The second press of a double-click arrives as a different event type and runs no
        // handlers.
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint pos = me->globalPosition().toPoint();
            // A handler added for left and right (1 | 2 = 3) runs on a right press (3 & 2 = 2) but
            // not on a middle one (3 & 4 = 0).
            for (auto& [buttons, fn] : std::vector(press))
                if (buttons & me->button()) guarded_call([&] { fn(pos); }, "Event handler");
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Finds the widget's hub through its property. Without `create`, a widget that has no handlers
// gives null.
HandlerHub* hub_of(QWidget* widget, bool create) {
    auto* hub = widget->property("rc_handler_hub").value<QObject*>();
    if (!hub && create) {
        hub = new HandlerHub(widget);
        widget->setProperty("rc_handler_hub", QVariant::fromValue<QObject*>(hub));
    }
    // The unchecked cast relies on this property holding nothing but a HandlerHub.
    return static_cast<HandlerHub*>(hub);
}

// An id selector for the widget alone (its children keep their own styles).
QString object_selector(QWidget* w) {
    // An existing name is kept. Otherwise the address makes one, such as "w1a2b" for 0x1a2b; the
    // leading letter keeps it from starting with a digit.
    if (w->objectName().isEmpty())
        w->setObjectName(QStringLiteral("w%1").arg(reinterpret_cast<quintptr>(w), 0, 16));
    return QStringLiteral("#") + w->objectName();
}

}  // namespace

namespace {

// Runs fn and hands the text of anything it throws to `report`.
void run_reporting(const std::function<void()>& fn, const std::function<void(const std::string&)>& report) {
    try {
        // An empty function counts as success and reports nothing.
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

std::function<void()> guarded(std::function<void()> fn, const char* what) {
    // The wrapper owns fn but keeps only the pointer `what`, so that text must outlive it, as a
    // string literal does.
    return [fn = std::move(fn), what]() { guarded_call(fn, what); };
}

// Stores each part first, for button_look to read back, then replaces the button's whole style
// sheet. Any sheet set on the button by other means is lost.
void set_button_look(QPushButton* button, const ButtonLook& look) {
    button->setProperty("look_fill", look.fill);
    button->setProperty("look_hover", look.hover);
    button->setProperty("look_border", look.border);
    button->setProperty("look_text", look.text);
    button->setProperty("look_border_width", look.border_width);
    button->setProperty("look_radius", look.radius);
    const QString sel = object_selector(button);
    // With no border colour, the border takes the fill colour: it does not show but still takes up
    // its width.
    const QString border = look.border.isEmpty() ? look.fill : look.border;
    // The first arg call fills %1 to %3 together; each later one fills the lowest number left, so
    // their order must follow %4, %5, %6.
    QString css = QStringLiteral("%1 { background-color: %2; color: %3; border: %4px solid %5; border-radius: %6px; "
                                 "padding: 1px 4px; }")
                      .arg(sel, look.fill.isEmpty() ? QStringLiteral("transparent") : look.fill, look.text)
                      .arg(look.border_width)
                      .arg(look.border_width > 0 ? border : QStringLiteral("transparent"))
                      .arg(look.radius);
    if (!look.hover.isEmpty()) css += QStringLiteral(" %1:hover { background-color: %2; }").arg(sel, look.hover);
    css += QStringLiteral(" %1:disabled { color: #555577; }").arg(sel);
    button->setStyleSheet(css);
}

ButtonLook button_look(const QPushButton* button) {
    ButtonLook look;
    look.fill = button->property("look_fill").toString();
    look.hover = button->property("look_hover").toString();
    look.border = button->property("look_border").toString();
    look.text = button->property("look_text").toString();
    // isValid tells a width stored as 0 from one never stored: the first stays 0, the second
    // becomes the default 1, where toInt alone would give 0 for both. The radius works the same
    // way with 4.
    look.border_width = button->property("look_border_width").isValid() ? button->property("look_border_width").toInt() : 1;
    look.radius = button->property("look_radius").isValid() ? button->property("look_radius").toInt() : 4;
    return look;
}

void set_button_text_color(QPushButton* button, const QString& color) {
    ButtonLook look = button_look(button);
    look.text = color;
    set_button_look(button, look);
}

void set_button_border_width(QPushButton* button, int width) {
    ButtonLook look = button_look(button);
    look.border_width = width;
    set_button_look(button, look);
}

void set_button_glow(QPushButton* button, int border_width, const QString& text_color) {
    ButtonLook look = button_look(button);
    look.border_width = border_width;
    look.text = text_color;
    set_button_look(button, look);
}

// Either function may be empty and is then skipped. Calling this twice with the same handlers runs
// them twice, so callers that may repeat must keep their own mark.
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
    // Returning true ends the event there; any other event passes on.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Wheel; }
};

}  // namespace

QObject* wheel_blocker(QObject* parent) { return new WheelBlocker(parent); }

// Calls the handlers directly, with no Qt event, so the widget's own enter handling and the :hover
// style do not take part.
void fire_enter(QWidget* widget, const QPoint& global) {
    if (HandlerHub* hub = hub_of(widget, false)) hub->run_enter(global);
}

void fire_leave(QWidget* widget) {
    if (HandlerHub* hub = hub_of(widget, false)) hub->run_leave();
}

void style_frame(QWidget* frame, const QString& background, int radius, const QString& border, int border_width) {
    const QString sel = object_selector(frame);
    QString css = QStringLiteral("%1 { background-color: %2; border-radius: %3px;").arg(sel, background).arg(radius);
    // A border needs both a colour and a width above 0. "#3a3a60" with width 1 gives "border: 1px
    // solid #3a3a60;", while the same colour with the default width 0 gives none.
    if (!border.isEmpty() && border_width > 0)
        css += QStringLiteral(" border: %1px solid %2;").arg(border_width).arg(border);
    else
        css += QStringLiteral(" border: none;");
    css += QStringLiteral(" }");
    // Makes Qt paint the style sheet's background on plain QWidget panels too.
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setStyleSheet(css);
}

void style_label(QLabel* label, const QString& color) {
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(color));
}

void style_ticking_label(QLabel* label, const QString& fill) { keep_opaque_paint(label, solid_backdrop(QColor(fill))); }

void style_combo_box(QComboBox* box, int size) {
    box->setStyleSheet(QStringLiteral(
        "QComboBox { background-color: #1e1e38; color: #e8e8f0; border: 1px solid #3a3a60; border-radius: 4px; padding: 0 4px; }"
        "QComboBox QAbstractItemView { background-color: #1e1e38; color: #e8e8f0; selection-background-color: #3a3a60; }"));
    set_consolas(box, size, false);
    // Null unless the box is editable. The entry copies the box's font, set just above, and is
    // transparent so that the box's own background shows.
    if (box->lineEdit()) {
        box->lineEdit()->setFont(box->font());
        box->lineEdit()->setStyleSheet(QStringLiteral("background: transparent; color: #e8e8f0; border: none;"));
    }
}

void set_consolas(QWidget* widget, int size, bool bold) {
    widget->setFont(ui_font(QStringLiteral("Consolas"), size, bold));
}

void set_default_font(QWidget* widget, int size, bool bold) {
    widget->setFont(ui_font(QStringLiteral("Segoe UI"), size, bold));
}

QLabel* themed_label(QWidget* parent, const QString& text, const QString& color, int size, bool bold, bool consolas) {
    auto* label = new QLabel(parent);
    set_label_text(label, text);
    style_label(label, color);
    if (consolas) set_consolas(label, size, bold);
    else set_default_font(label, size, bold);
    return label;
}

QWidget* padding_holder(QWidget* parent, int left, int top, int right, int bottom) {
    auto* holder = new QWidget(parent);
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(left, top, right, bottom);
    box->setSpacing(0);
    return holder;
}

QWidget* held_in(QWidget* holder, QWidget* w, Qt::Alignment align) {
    // The holder must come from padding_holder: the cast is unchecked and needs a box layout to be
    // there.
    static_cast<QBoxLayout*>(holder->layout())->addWidget(w, 0, align);
    return holder;
}

// On failure, `pixmap` is left unwritten and nothing is cached, so a later call tries the file
// again.
bool load_logo(const QString& path, QPixmap* pixmap) {
    // The window icon and the toolbar show the same file: it is decoded once.
    if (QPixmapCache::find(path, pixmap)) return true;
    // The logo is a PNG: read as one, without letting the reader load and ask every image-format
    // plug-in (SVG, JPEG, ...) first, which costs start-up several libraries.
    QImageReader reader(path, "png");
    // With detection off, data that is not PNG fails to load, whatever the file is called.
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull()) return false;
    *pixmap = QPixmap::fromImage(image);
    // The cache has a size limit, so an image dropped from it is simply decoded again.
    QPixmapCache::insert(path, *pixmap);
    return true;
}

QString logo_path() {
    // The program's files folder of this run; before start-up has set it, the executable's.
    const QString base = app_paths().base_dir;
    // Only joins the path; whether the file exists shows when load_logo reads it.
    return QDir(base.isEmpty() ? files_directory(QCoreApplication::applicationDirPath()) : base)
        .filePath(QStringLiteral("reefcanvas_logo_org.png"));
}

}  // namespace rc
