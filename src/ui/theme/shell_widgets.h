#pragma once
// Small building blocks of the shell's widgets: handler chains for pointer enter/leave and mouse
// presses (added beside the handlers a widget already has, run in the order they were added),
// guarded calls, rows of long lists made in batches, the logo and padded cells. The looks of buttons, frames and labels are applied by
// ui/theme/styling.h.
#include <QPoint>
#include <Qt>
#include <QString>
#include <functional>
#include <string>


class QObject;
class QPixmap;
class QPushButton;
class QWidget;

namespace rc {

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

// How many rows of a long list one turn of the event loop makes.
inline constexpr qsizetype kRowBatch = 100;
// Makes the rows of a list of outside size a batch at a time, each batch on its own turn of the
// event loop, so that the window paints and answers while thousands of rows arrive. make(i) makes
// row i, or returns false when the list has no room for it: that row and the ones after it are
// left out. The first batch is made at once; done(made) runs once, after the last row (at once when
// the first batch ends the list). Nothing more is made once `owner` has gone.
void make_rows_in_batches(QObject* owner, qsizetype count, std::function<bool(qsizetype)> make,
                          std::function<void(qsizetype made)> done = {}, qsizetype batch = kRowBatch);

// The holder of a cell's one widget, with the cell's padding as its margins. It is made before the
// widget, which is then built in it: moving a built widget into a holder would polish its whole
// tree of styled widgets once more.
QWidget* padding_holder(QWidget* parent, int left, int top, int right, int bottom);
// Puts the widget built in `holder` into its layout (with `align`); returns the holder.
QWidget* held_in(QWidget* holder, QWidget* w, Qt::Alignment align = {});
// Reads the image at `path` into `pixmap` (once per run for a path); false when it cannot be read.
bool load_logo(const QString& path, QPixmap* pixmap);

}  // namespace rc
