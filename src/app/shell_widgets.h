#pragma once
// Small building blocks of the shell's widgets: button looks that hover handlers can change in
// parts, handler chains for pointer enter/leave and mouse presses (added beside the handlers a
// widget already has, run in the order they were added), and frame and label styling.
#include <QPoint>
#include <Qt>
#include <QString>
#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QObject;
class QPixmap;
class QPushButton;
class QWidget;

namespace rc {

struct ButtonLook {
    QString fill;
    QString hover;
    QString border;
    QString text;
    int border_width = 1;
    int radius = 4;
};

// Styles the button; the look is kept on the button so later changes can replace single parts.
void set_button_look(QPushButton* button, const ButtonLook& look);
ButtonLook button_look(const QPushButton* button);
void set_button_text_color(QPushButton* button, const QString& color);
void set_button_border_width(QPushButton* button, int width);
// Border width and text colour together, in one restyle (the glow of a hovered button).
void set_button_glow(QPushButton* button, int border_width, const QString& text_color);

// Pointer enter (with the pointer's global position) and leave handlers.
void add_hover_handlers(QWidget* widget, std::function<void(const QPoint&)> enter, std::function<void()> leave);
// Runs `handler` with the global position on a press of one of `buttons`.
void add_press_handler(QWidget* widget, int buttons, std::function<void(const QPoint&)> handler);
// An event filter, owned by `parent`, that swallows wheel events (a choice the wheel must not
// change in passing); install it on the widget.
QObject* wheel_blocker(QObject* parent);
// Sends the widget's hover handlers a pointer entering at `global` or leaving (tests, keyboard).
void fire_enter(QWidget* widget, const QPoint& global);
void fire_leave(QWidget* widget);

// Runs fn; an exception is caught and reported on the standard error stream with `what` as the
// name of the step ("<what> failed: <error>"), so that it never leaves a slot, timer or event handler.
void guarded_call(const std::function<void()>& fn, const char* what = "Command");
// The same, reported as the console line `prefix` followed by the error text.
void guarded_console_call(const std::function<void()>& fn, const std::string& prefix);
// fn wrapped by guarded_call, for connecting to signals.
std::function<void()> guarded(std::function<void()> fn, const char* what = "Command");

// Background, corner radius and optional border of a frame, without styling its children.
void style_frame(QWidget* frame, const QString& background, int radius = 0, const QString& border = QString(),
                 int border_width = 0);
// Text colour of a label on a transparent background.
void style_label(QLabel* label, const QString& color);
// For a label whose text changes while a day plays, on a panel of one colour `fill`: the label
// paints that colour under its text and is marked opaque, so a new text repaints the label alone
// and not the panels behind it.
void style_ticking_label(QLabel* label, const QString& fill);
// Font sizes are in the widget layer's units (pixels), as everywhere in the theme kit.
// Font "Consolas" (or its installed stand-in).
void set_consolas(QWidget* widget, int size, bool bold);
// The widget layer's default family (a sans-serif), for texts whose font names no family.
void set_default_font(QWidget* widget, int size, bool bold);
// A label showing `text` as plain text in `color` on a transparent background, in Consolas, or in
// the default family when `consolas` is false.
QLabel* themed_label(QWidget* parent, const QString& text, const QString& color, int size, bool bold,
                     bool consolas = true);

// The dark look of the editable combo boxes (speed box, day box), Consolas at `size`.
void style_combo_box(QComboBox* box, int size);

// The logo file beside the running program (window icon and toolbar logo).
QString logo_path();

// The holder of a cell's one widget, with the cell's padding as its margins. It is made before the
// widget, which is then built in it: moving a built widget into a holder would polish its whole
// tree of styled widgets once more.
QWidget* padding_holder(QWidget* parent, int left, int top, int right, int bottom);
// Puts the widget built in `holder` into its layout (with `align`); returns the holder.
QWidget* held_in(QWidget* holder, QWidget* w, Qt::Alignment align = {});
// Reads the image at `path` into `pixmap` (once per run for a path); false when it cannot be read.
bool load_logo(const QString& path, QPixmap* pixmap);

}  // namespace rc
