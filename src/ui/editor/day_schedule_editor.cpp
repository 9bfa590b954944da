/*
 * Shows one mode's day of steps as a timeline and lets the pointer, the wheel and an inline bar
 * edit them. The canvas turns Qt events into calls on the editor; the editor changes the steps of
 * the target mode, reports the change and calls redraw, which updates the shape list the canvas
 * paints from. Two caches keep a moving cursor cheap: a scene key tells redraw whether anything
 * but the cursor changed, and a generation counter tells the canvas that its pixmap is stale. A
 * left press starts a drag that ends at the release, so the press, the moves and the release
 * belong together as one edit.
 */
#include "ui/editor/day_schedule_editor.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include <malloc.h>

#include "ui/window_host.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "common/console.h"
#include "common/json.h"
#include "common/numbers.h"
#include "ui/editor/editor_style.h"
#include "ui/theme/theme_table.h"
#include "ui/theme/widgets.h"

namespace rc {

namespace pal = editor_palette;

namespace {

// A fixed-size button of the inline bar or the delete dialog; its command never lets an error out.
QPushButton* bar_button(QWidget* parent, const QString& text, int font_px, QSize size, const ButtonLook& look,
                        std::function<void()> command, const char* what) {
    auto* b = new QPushButton(text, parent);
    b->setFont(pal::consolas_px(font_px, true));
    b->setFixedSize(size);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    set_button_look(b, look);
    // The button is also the context object of the connection, so the command can no longer run
    // once the button is destroyed.
    QObject::connect(b, &QPushButton::clicked, b, guarded(std::move(command), what));
    return b;
}

// The two looks that _update_fade_btn switches between; until a step is selected the button wears
// fade_look_initial instead.
const ButtonLook FADE_LOOK = theme::fade_look();
const ButtonLook JUMP_LOOK = theme::jump_look();

// eliding: a label that gives way to its neighbours when the row is short of room (ElidingLabel).
QLabel* plain_label(QWidget* parent, const QString& text, theme::Colour bg, theme::Colour fg, const QFont& font,
                    bool eliding = false) {
    QLabel* l = eliding ? new ElidingLabel(parent) : new TextLabel(parent);
    // Set before the text, so that Qt does not examine the text for markup and a "<" is shown as
    // it is.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(font);
    l->setStyleSheet(theme::ground_sheet(QStringLiteral("QLabel"), bg, fg));
    return l;
}

// Converted with QString::fromLatin1 in eventFilter, so the text has to stay within Latin-1.
const char* const FADE_TOOLTIP = "Smooth transition from the previous schedule timepoint step";

}  // namespace

namespace {

// The cursor's shapes come last (the picture is built with them at its end and a cursor move
// appends them anew): the index of the first.
std::size_t cursor_start(const std::vector<TimelineShape>& shapes) {
    // Walks back from the end, so the cost depends on the few cursor shapes and not on the whole
    // picture. With 40 picture shapes followed by 2 cursor shapes the result is 40; without a
    // cursor it is size(), which makes the range up to the end empty.
    std::size_t i = shapes.size();
    while (i > 0 && shapes[i - 1].cursor) --i;
    return i;
}

// Returns a copy on purpose: redraw keeps the old cursor this way while it changes the list the
// shapes came from.
std::vector<TimelineShape> cursor_part(const std::vector<TimelineShape>& shapes) {
    return {shapes.begin() + static_cast<std::ptrdiff_t>(cursor_start(shapes)), shapes.end()};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Canvas

TimelineCanvas::TimelineCanvas(DayScheduleEditor* editor) : QWidget(editor), editor_(editor) {
    // Without tracking Qt sends moves only while a button is held, and the hover handling in
    // mouseMoveEvent would not run.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    keep_opaque_paint(this);
    setMinimumSize(1, 1);
    // A dragged cursor uses the picture every few dozen milliseconds: a second without a paint
    // means the view stands still. A playing day keeps it, however slowly its cursor moves.
    release_picture_ = new QTimer(this);
    release_picture_->setSingleShot(true);
    release_picture_->setInterval(1000);
    connect(release_picture_, &QTimer::timeout, this, [this] {
        if (const WindowHost* app = editor_->app(); app && app->simulation_running()) {
            release_picture_->start();  // looked at again after the day has stopped
            return;
        }
        // A null pixmap is the first thing paintEvent tests for, so the next paint renders the
        // picture again from the shapes.
        cached_picture_ = QPixmap();
        // The picture may have been taken from the middle of the heap, where its freed pages stay
        // with the program until they are trimmed.
        ::malloc_trim(0);
    });
}

// Paints in two layers: the cached pixmap holds the shapes that are not part of the cursor, and
// the cursor is drawn over it on each paint. A cursor move therefore costs a copy of the dirty
// area and a few shapes, not a new rendering of the day.
void TimelineCanvas::paintEvent(QPaintEvent* event) {
    const std::vector<TimelineShape>& shapes = editor_->shapes();
    const qreal dpr = devicePixelRatioF();
    // The pixmap is measured in device pixels, so both its size and its ratio are compared: a 600
    // x 200 canvas at ratio 2 and a 1200 x 400 canvas at ratio 1 both need 1200 x 400 pixels, yet
    // are drawn at different scales. The generation covers changes of content at an unchanged
    // size.
    if (cached_picture_.isNull() || cached_picture_.size() != size() * dpr || cached_picture_.devicePixelRatio() != dpr ||
        cached_generation_ != editor_->picture_generation()) {
        std::vector<TimelineShape> base;
        base.reserve(shapes.size());
        for (const TimelineShape& s : shapes)
            if (!s.cursor) base.push_back(s);
        cached_picture_ = QPixmap(size() * dpr);
        // Has to be set before the painter opens, so that shapes given in widget coordinates are
        // scaled to the device pixels.
        cached_picture_.setDevicePixelRatio(dpr);
        cached_picture_.fill(QColor(theme::DEEP));
        QPainter pp(&cached_picture_);
        paint_timeline_shapes(pp, base);
        // Stored after the drawing, so a picture whose drawing was broken off by an error is not
        // recorded as current.
        cached_generation_ = editor_->picture_generation();
    }
    const std::vector<TimelineShape> cursor = cursor_part(shapes);
    QPainter p(this);
    // One plain copy per dirty rectangle: with a single rectangle as the clip the copy is a straight
    // blit, where a clip of several rectangles (the cursor's old and new column) sends every pixel
    // row through the span fillers, which hand tall areas to a thread pool on each frame.
    const QRegion dirty = event->region();
    if (dirty.rectCount() <= 1) {
        p.drawPixmap(0, 0, cached_picture_);
    } else {
        for (const QRect& r : dirty) {
            p.setClipRect(r);
            // The target is in widget coordinates and the source in device pixels. At a ratio of
            // 1.5 a dirty rectangle at x 100 that is 20 wide is read from x 150 with a width of
            // 30.
            p.drawPixmap(QPointF(r.topLeft()), cached_picture_, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
        }
        // The cursor may span several of the rectangles, so the clip of the last one must not stay
        // on. Qt still limits the painting to the event's region.
        p.setClipping(false);
    }
    paint_timeline_shapes(p, cursor);
    // While a day plays the running timer looks again each second; its ticks do not restart it.
    if (const WindowHost* app = editor_->app(); !(app && app->simulation_running()) || !release_picture_->isActive()) release_picture_->start();
}

void TimelineCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The shapes are laid out for one width and height, so a new size needs new shapes and not
    // just a repaint.
    guarded_call([&] { editor_->redraw(); }, "Editor redraw");
}

void TimelineCanvas::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) editor_->_on_click(p.x(), p.y());
    else if (e->button() == Qt::RightButton) editor_->_on_right_click(p.x(), p.y());
}

void TimelineCanvas::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    // A move with the left button held goes to the drag handler even if the press took hold of no
    // step; _on_drag returns at once in that case.
    if (e->buttons() & Qt::LeftButton) editor_->_on_drag(p.x(), p.y());
    else editor_->_on_hover(p.x(), p.y());
}

void TimelineCanvas::mouseReleaseEvent(QMouseEvent* e) {
    // Releasing another button during a drag must not end it, so only the left one is passed on.
    if (e->button() == Qt::LeftButton) {
        const QPoint p = e->position().toPoint();
        editor_->_on_release(p.x(), p.y());
    }
}

void TimelineCanvas::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    editor_->_on_leave();
}

void TimelineCanvas::wheelEvent(QWheelEvent* e) {
    const QPoint d = e->angleDelta();
    // A sideways scroll is not a brightness notch, and neither is an event that carries no
    // rotation at all (touchpads send such events when a scroll gesture begins or ends).
    if (d.y() == 0) {
        // An ignored wheel event travels on to the parent widget, which may have a use for it.
        e->ignore();
        return;
    }
    // One notch is 120 units: smooth-scrolling devices send a notch in parts, so the parts are
    // summed and each whole notch changes the value once. Turning back starts a new count.
    if ((wheel_rest_ > 0 && d.y() < 0) || (wheel_rest_ < 0 && d.y() > 0)) wheel_rest_ = 0;
    // Three events of 50 give 50, 100 and 150: the third sends one notch and leaves 30 for the
    // next event. A single event of -250 sends two downward notches and leaves -10.
    wheel_rest_ += d.y();
    const QPoint p = e->position().toPoint();
    while (wheel_rest_ >= 120 || wheel_rest_ <= -120) {
        const int notch = wheel_rest_ > 0 ? 120 : -120;
        wheel_rest_ -= notch;
        editor_->_on_wheel(p.x(), p.y(), notch);
    }
    // Accepted even when no whole notch has come together yet, so that the parent does not scroll
    // on the parts.
    e->accept();
}

// The right button already deletes a step in mousePressEvent; accepting the event keeps it from
// reaching a parent that could open a menu.
void TimelineCanvas::contextMenuEvent(QContextMenuEvent* e) { e->accept(); }

// ---------------------------------------------------------------------------------------------
// Construction

DayScheduleEditor::DayScheduleEditor(QWidget* parent, ProjectPtr project_, std::function<void()> on_change_,
                                     std::function<void(int)> on_sim_click_, int* active_ch_var_)
    : QFrame(parent),
      project(std::move(project_)),
      main_app(parent),
      on_change(std::move(on_change_)),
      on_sim_click(std::move(on_sim_click_)),
      active_ch_var(active_ch_var_) {
    setObjectName(QStringLiteral("DayScheduleEditor"));
    style_frame(this, theme::CARD);
    _build();
}

// Stacks the canvas, the footer, the inline bar and a spacer from top to bottom. The canvas is the
// only one with a stretch factor, so spare height goes to it, and it shrinks when the inline bar
// appears.
void DayScheduleEditor::_build() {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 8, 8, 0);
    lay->setSpacing(0);

    canvas = new TimelineCanvas(this);
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The five lanes and the time axis under them always fit: the window finds the room for
    // them before it gives any to the footer or the inline bar.
    canvas->setMinimumHeight(TIMELINE_MIN_HEIGHT);
    lay->addWidget(canvas, 1);
    lay->addSpacing(2);

    auto* footer = new QFrame(this);
    footer->setStyleSheet(theme::ground_sheet(QStringLiteral("QFrame"), theme::CARD));
    auto* fl = new QHBoxLayout(footer);
    fl->setContentsMargins(0, 0, 0, 0);
    info_lbl = plain_label(footer, QString(), theme::CARD, theme::ACCENT, pal::consolas_pt(9, true));
    hint_lbl = plain_label(footer,
                           QStringLiteral("Click = Step  |  Drag = move |  Right-click = delete  |  Mouse wheel = brightness"),
                           theme::CARD, theme::TEXT_MUTED, pal::consolas_pt(8), true);
    // The status text on the left keeps its whole width; the hint gives way.
    hint_lbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fl->addWidget(info_lbl);
    fl->addStretch(1);
    fl->addWidget(hint_lbl);
    lay->addWidget(footer);
    lay->addSpacing(4);

    // Creates edit_frame, so it has to run before the next line adds the frame to the layout.
    _build_inline_editor();
    lay->addWidget(edit_frame);
    // The 6 px under the inline bar exist only while the bar is shown.
    edit_gap_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // From here the layout owns the item; the pointer is kept so that _show_editor can set its
    // height to 6 and _hide_editor back to 0.
    lay->addSpacerItem(edit_gap_);
}

void DayScheduleEditor::_build_inline_editor() {
    edit_frame = new QFrame(this);
    edit_frame->setObjectName(QStringLiteral("edit_frame"));
    // The rules choose frames by object name. A plain QFrame rule would also match the labels in
    // the bar, because QLabel is derived from QFrame.
    edit_frame->setStyleSheet(
        theme::ground_sheet(QStringLiteral("QFrame#edit_frame, QFrame#edit_row, QFrame#edit_spacer"), theme::PANEL));
    auto* outer = new QVBoxLayout(edit_frame);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* row = new QFrame(edit_frame);
    row->setObjectName(QStringLiteral("edit_row"));
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(8, 4, 8, 2);
    rl->setSpacing(0);

    edit_time_lbl = plain_label(row, QString(), theme::PANEL, theme::ACCENT, pal::consolas_pt(10, true));
    rl->addSpacing(5);
    rl->addWidget(edit_time_lbl);

    // On a narrow window the hint gives way first, so the step's figures stay readable.
    auto* shift_hint = plain_label(row, QStringLiteral("← Shift all channels directly."), theme::PANEL, theme::TEXT_MUTED,
                                   pal::consolas_pt(9), true);
    rl->addSpacing(8);
    rl->addWidget(shift_hint);
    rl->addSpacing(8);

    fade_btn = bar_button(row, QStringLiteral("〰 FADE"), 10, QSize(85, 22), theme::fade_look_initial(),
                          [this] { _toggle_fade(); }, "Editor fade switch");
    // Lets eventFilter see the pointer enter and leave the button, which is how its tooltip is
    // shown and hidden.
    fade_btn->installEventFilter(this);
    rl->addSpacing(15);
    rl->addWidget(fade_btn);
    rl->addSpacing(10);

    edit_stats_lbl = new TextLabel(row);
    edit_stats_lbl->setTextFormat(Qt::PlainText);
    edit_stats_lbl->setText(QStringLiteral("⚡ Avg Power: 0%  |  ⏳ Duration: 0 min ⚡"));
    edit_stats_lbl->setFont(pal::consolas_px(10, true));
    edit_stats_lbl->setStyleSheet(theme::label_sheet(theme::TEXT_SOFT));
    rl->addSpacing(15);
    rl->addWidget(edit_stats_lbl);
    rl->addSpacing(5);
    rl->addStretch(1);

    btn_header_delete = bar_button(row, QStringLiteral("🗑️ DELETE STEP"), 9, QSize(110, 22),
                                   theme::delete_step_look(), [this] { _del_selected(); },
                                   "Editor delete step");
    rl->addSpacing(5);
    rl->addWidget(btn_header_delete);
    rl->addSpacing(12);
    outer->addWidget(row);

    // Each round adds a strip 5 px high: a 2 px margin, the 1 px line and another 2 px margin,
    // indented by 8 px like the row above.
    for (int i = 0; i < 2; ++i) {
        auto* spacer = new QFrame(edit_frame);
        spacer->setObjectName(QStringLiteral("edit_spacer"));
        spacer->setFixedHeight(1);
        auto* holder = new QHBoxLayout();
        holder->setContentsMargins(8, 2, 8, 2);
        holder->addWidget(spacer);
        outer->addLayout(holder);
    }
    // The bar stays out of sight until _show_editor is called for a step.
    edit_frame->hide();
}

// Looked up anew on each call and not stored. The result can be null, and the callers here test it
// before use.
WindowHost* DayScheduleEditor::app() const { return window_host_of(this); }

// Before an edit of `m`: the main window keeps the steps for its undo history.
void DayScheduleEditor::begin_edit(const ModePtr& m) const {
    if (auto* a = app()) a->begin_slot_edit(m);
}

std::string DayScheduleEditor::current_lang() const {
    if (auto* a = app()) return a->language();
    return "en";
}

void DayScheduleEditor::report_change() {
    if (on_change) on_change();
}

bool DayScheduleEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fade_btn && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        guarded_call([&] {
            if (auto* a = app()) {
                if (event->type() == QEvent::Enter) a->show_tooltip(QCursor::pos(), QString::fromLatin1(FADE_TOOLTIP));
                else a->hide_tooltip();
            }
        }, "Editor tooltip");
    }
    // Enter and Leave are only watched, never swallowed here, so the button still gets them for
    // its own hover look.
    return QFrame::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Geometry and drawing

double DayScheduleEditor::_tx(double minute) const { return timeline_tx(canvas->width(), minute); }

int DayScheduleEditor::_x_to_min(double x) const { return timeline_x_to_min(canvas->width(), x, _grid_step); }

int DayScheduleEditor::_y_to_ch(double y) const { return timeline_y_to_ch(canvas->height(), y); }

// Without a mode the answer is null, the same as for a miss, so callers need only one test. The
// tolerance is measured along x, unlike the fixed span of minutes that _on_click tries first.
StepPtr DayScheduleEditor::_find_step_near(double x, double tol) const {
    const ModePtr m = target_mode();
    if (!m) return nullptr;
    return timeline_find_step_near(canvas->width(), steps_in_time_order(m.get()), x, tol);
}

// Chooses the mode in a fixed order: the one passed in, then the host's current mode, then the
// project's own. Null means there is nothing to show or edit, and the pointer handlers return
// early on it.
ModePtr DayScheduleEditor::target_mode(const ModePtr& force_mode) const {
    if (force_mode) return force_mode;
    if (auto* a = app()) {
        if (ModePtr active = a->current_mode()) return active;
    }
    if (!project) return nullptr;
    try {
        // An exception here is turned into null, so drawing and editing need not tell a failed
        // lookup from a missing mode.
        return project->mode();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Gathers the input of a full build. Whatever is added here and changes the picture has to go into
// fill_scene_key and scene_key_matches too, or redraw takes an outdated picture for the current
// one. The cursor's sim_x is the exception, as redraw rebuilds the cursor anyway.
TimelineScene DayScheduleEditor::scene_for(const ModePtr& m) const {
    TimelineScene sc;
    sc.width = canvas->width();
    sc.height = canvas->height();
    sc.grid_step = _grid_step;
    sc.steps = steps_in_time_order(m.get());
    if (project) {
        sc.ch_names = project->ch_names;
        sc.ch_colors = project->ch_colors;
    }
    sc.selected = _sel_step.get();
    sc.sim_x = _sim_x;
    sc.lang = current_lang();
    return sc;
}

namespace {

// Hands `put` every value of the steps the picture is drawn from, in the mode's own order (a new
// order of the same steps only costs one rebuild that finds the same picture).
template <typename Put>
void visit_step_values(const Mode* m, Put&& put) {
    if (!m) return;
    for (const StepPtr& step : m->steps) {
        // The address counts as a value because the selection is compared by address as well:
        // another step object with equal values is a change. A null step leaves just a 0.
        put(static_cast<long long>(reinterpret_cast<std::uintptr_t>(step.get())));
        if (!step) continue;
        put(step->time_min);
        put(step->fade);
        // The count goes before the values, so that the end of one step and the start of the next
        // cannot be confused in the flat list. A step at minute 480 with fade on and the values 10
        // and 20 gives its address, 480, 1, 2, 10, 20.
        put(static_cast<long long>(step->brightness.size()));
        for (const auto v : step->brightness) put(v);
    }
}

}  // namespace

// Has to cover the same fields, and the step values in the same order, as scene_key_matches; a
// difference between the two would make redraw rebuild needlessly or miss a change.
void DayScheduleEditor::fill_scene_key(const ModePtr& m, SceneKey& key) const {
    // Everything the picture is drawn from but the cursor.
    key.width = canvas->width();
    key.height = canvas->height();
    key.grid_step = _grid_step;
    key.steps.clear();
    visit_step_values(m.get(), [&key](long long v) { key.steps.push_back(v); });
    if (project) {
        key.names = project->ch_names;
        key.colors = project->ch_colors;
    } else {
        key.names.clear();
        key.colors.clear();
    }
    key.selected = _sel_step.get();
    key.lang = current_lang();
}

bool DayScheduleEditor::scene_key_matches(const ModePtr& m, const SceneKey& key) const {
    // Read in place, without building a key: a playing day asks on every tick.
    if (key.width != canvas->width() || key.height != canvas->height() || key.grid_step != _grid_step ||
        key.selected != _sel_step.get() || key.lang != current_lang())
        return false;
    // Stands in for the empty lists that fill_scene_key stores when there is no project, and lets
    // the comparison work without a copy.
    static const std::vector<std::string> none;
    if (key.names != (project ? project->ch_names : none) || key.colors != (project ? project->ch_colors : none))
        return false;
    // The same values in the same order as visit_step_values, compared step by step and ending at
    // the first difference (thousands of steps are compared on every tick).
    if (!m) return key.steps.empty();
    const long long* k = key.steps.data();
    const long long* const end = k + key.steps.size();
    for (const StepPtr& step : m->steps) {
        // The remaining length is tested before the read, so a step added since the key was made
        // ends the comparison instead of running past its end.
        if (end - k < 1 || *k++ != static_cast<long long>(reinterpret_cast<std::uintptr_t>(step.get()))) return false;
        if (!step) continue;
        const auto n = static_cast<std::ptrdiff_t>(step->brightness.size());
        // Three fixed values and n brightness values must still be there. Checking this once lets
        // the loop below read them without a test of its own.
        if (end - k < 3 + n || k[0] != step->time_min || k[1] != step->fade || k[2] != static_cast<long long>(n))
            return false;
        k += 3;
        for (const auto v : step->brightness)
            if (*k++ != v) return false;
    }
    // Values left over mean that steps at the end of the list were removed since the key was made.
    return k == end;
}

namespace {

// Where the cursor's shapes paint.
QRegion cursor_region(const std::vector<TimelineShape>& shapes) {
    // The union of the bounds of the cursor's shapes, which keeps the repaint of a moving cursor
    // to its own narrow area.
    QRegion region;
    for (const TimelineShape& s : shapes)
        if (s.cursor) region += timeline_shape_bounds(s);
    return region;
}

// The two pictures are the same apart from their cursors.
bool same_without_cursor(const std::vector<TimelineShape>& a, const std::vector<TimelineShape>& b) {
    // Two positions run through the lists side by side and skip cursor shapes. The pictures are
    // equal only if both run out together; a leftover shape on either side is a difference.
    auto i = a.begin(), j = b.begin();
    for (;;) {
        while (i != a.end() && i->cursor) ++i;
        while (j != b.end() && j->cursor) ++j;
        if (i == a.end() || j == b.end()) return i == a.end() && j == b.end();
        if (!(*i == *j)) return false;
        ++i;
        ++j;
    }
}

}  // namespace

// Takes one of three ways. A canvas too small to draw on drops everything; an unchanged scene key
// rebuilds the cursor alone; otherwise all shapes are built again. Even then the canvas keeps its
// pixmap if the new shapes match the old ones apart from the cursor.
void DayScheduleEditor::redraw(const ModePtr& force_mode) {
    const int W = canvas->width();
    const int H = canvas->height();
    if (W < 30 || H < 20) {
        shapes_.clear();
        // Without a key the next redraw on a larger canvas must do a full build and cannot take
        // the empty list for a finished picture.
        shown_key_.reset();
        ++picture_generation_;
        canvas->update();
        return;
    }
    const ModePtr m = target_mode(force_mode);
    mode = m;
    // Copied before shapes_ changes, because the area the cursor leaves has to be repainted as
    // well.
    const std::vector<TimelineShape> old_cursor = cursor_part(shapes_);
    if (shown_key_ && scene_key_matches(m, *shown_key_)) {
        // Only the cursor can have moved: rebuild it alone.
        TimelineScene sc;
        sc.width = W;
        sc.height = H;
        sc.grid_step = _grid_step;
        sc.sim_x = _sim_x;
        // The selected step, when the picture shows its label: the cursor's line passes it by.
        if (m && _sel_step && std::find(m->steps.begin(), m->steps.end(), _sel_step) != m->steps.end()) {
            // If the selected step is no longer in this mode, for example after a change of mode,
            // the scene has no steps and the cursor is built without regard to a label.
            sc.steps = {_sel_step};
            sc.selected = _sel_step.get();
        }
        // Cuts off the old cursor first, so that the appended one is again the tail of the list,
        // as cursor_start requires.
        shapes_.erase(shapes_.begin() + static_cast<std::ptrdiff_t>(cursor_start(shapes_)), shapes_.end());
        append_cursor_shapes(shapes_, sc);
    } else {
        std::vector<TimelineShape> next = build_timeline_shapes(scene_for(m));
        // Compared before the new shapes replace the old. A reordered step list, as after the sort
        // in _on_release, changes the key but can give the same picture, and then the pixmap
        // stays.
        const bool same_picture = shown_key_ && same_without_cursor(shapes_, next);
        shapes_ = std::move(next);
        SceneKey key;
        fill_scene_key(m, key);
        shown_key_ = std::move(key);
        if (!same_picture) {
            // The new generation makes paintEvent render its pixmap again, and the full update
            // includes the cursor, so the partial repaint below is skipped.
            ++picture_generation_;
            canvas->update();
            return;
        }
    }
    // The rest of the picture stands: repaint the cursor's old and new place only.
    const std::vector<TimelineShape> new_cursor = cursor_part(shapes_);
    // Both areas are needed: the old one to restore the picture under the cursor, the new one to
    // draw it. A cursor that did not move causes no repaint.
    if (new_cursor != old_cursor) canvas->update(cursor_region(old_cursor) + cursor_region(new_cursor));
}

void DayScheduleEditor::set_sim_position(int minute) {
    if (canvas->width() < 20) return;
    // Stored as an x position, not a minute; redraw hands it to the scene as it is.
    _sim_x = _tx(minute);
    redraw();
}

// ---------------------------------------------------------------------------------------------
// Pointer and wheel editing

void DayScheduleEditor::_on_click(int x, int) {
    guarded_call([&] {
        const ModePtr m = target_mode();
        if (!m) return;
        const int minute = _x_to_min(x);
        StepPtr hit;
        for (const auto& s : m->steps) {
            // The first step in list order within 15 minutes is taken, not the nearest: a click at
            // 490 takes a step at 480, or one at 500 if that comes earlier in the list. The
            // difference is formed in 64 bits, so an extreme minute cannot overflow it.
            if (s && std::llabs(static_cast<long long>(s->time_min) - minute) <= 15) {
                hit = s;
                break;
            }
        }
        if (!hit) hit = _find_step_near(x);
        if (hit) {
            begin_edit(m);  // a drag from here is one edit
            _sel_step = hit;
            _drag_step = hit;
            // Lets _on_release tell a plain click from a move.
            _drag_orig = hit->time_min;
            _show_editor(hit);
        } else {
            std::vector<int> values;
            try {
                // The new step starts with the brightness the mode reports for that minute, so
                // that it fits into the existing course; if that fails, every channel starts at 0.
                values = m->get_brightness_at(minute);
            } catch (const std::exception&) {
                values.assign(NUM_CH, 0);
            }
            // At the limit nothing is added, no edit begins and the selection stays; only the
            // footer text changes.
            if (m->steps.size() < static_cast<size_t>(MAX_STEPS)) {
                auto step = std::make_shared<Step>(minute, std::vector<long long>(values.begin(), values.end()), true);
                begin_edit(m);
                // Appended at the end whatever its minute, so the list need not be in time order.
                // Code that depends on the order asks for steps_in_time_order or sorted_steps.
                m->steps.push_back(step);
                _sel_step = step;
                // The new step is held at once, so the same press can slide it to its place before
                // the release.
                _drag_step = step;
                _drag_orig = minute;
                _show_editor(step);
                report_change();
            } else {
                info_lbl->setText(QStringLiteral("⚠ Max. 48 steps reached"));
            }
        }
        redraw(m);
    }, "Editor click");
}

void DayScheduleEditor::_on_drag(int x, int) {
    guarded_call([&] {
        if (!_drag_step) return;
        const ModePtr m = target_mode();
        if (!m || m->steps.empty()) return;
        // 1439 is 23:59, the last minute of the day; a pointer beyond the canvas edge keeps the
        // step inside the day.
        const int minute = std::clamp(_x_to_min(x), 0, 1439);
        for (const auto& s : m->steps) {
            // A minute taken by another step is skipped: the dragged step waits at its last free
            // minute and jumps on once the pointer has passed.
            if (s && s != _drag_step && s->time_min == minute) return;
        }
        // The change is written and drawn at once but reported only on release, so a long drag
        // gives one report.
        _drag_step->time_min = minute;
        const QString t = QString::fromStdString(minute_text(minute));
        edit_time_lbl->setText(QStringLiteral("✎  Schritt: ") + t);
        info_lbl->setText(QStringLiteral("⏱ ") + t);
        redraw(m);
    }, "Editor drag");
}

void DayScheduleEditor::_on_release(int, int) {
    guarded_call([&] {
        // A click without a move ends here with no report and no sorting. A new step that is not
        // moved was already reported in _on_click.
        if (_drag_step && (!_drag_orig || _drag_step->time_min != *_drag_orig)) {
            report_change();
            // The list is put in time order once the drag is over; during the drag its order is
            // left alone.
            if (const ModePtr m = target_mode(); m && !m->steps.empty()) m->steps = m->sorted_steps();
        }
    }, "Editor release");
    // Outside the guarded call, so the drag ends even if the report or the sorting fails.
    // Otherwise the next move with the button down would still shift the step.
    _drag_step.reset();
    _drag_orig.reset();
}

void DayScheduleEditor::_on_right_click(int x, int) {
    guarded_call([&] {
        const ModePtr m = target_mode();
        if (!m) return;
        const StepPtr s = _find_step_near(x);
        if (s && !m->steps.empty()) {
            try {
                auto it = std::find(m->steps.begin(), m->steps.end(), s);
                if (it == m->steps.end()) throw std::runtime_error("step not in list");
                // Called after the step was found and before it is erased, so a failed search
                // leaves no edit behind.
                begin_edit(m);
                m->steps.erase(it);
                // Deleting some other step leaves the selection and the inline bar as they are.
                if (s == _sel_step) {
                    _sel_step.reset();
                    _hide_editor();
                }
                // The shared pointer s keeps the step alive after the erase, so its time can still
                // be read.
                info_lbl->setText(QStringLiteral("Step ") + QString::fromStdString(s->time_str()) +
                                  QStringLiteral(" deleted"));
                report_change();
            } catch (const std::exception& e) {
                console_line(std::string("[⚠️ Delete Fail] ") + e.what());
            }
        }
        redraw(m);
    }, "Editor right click");
}

void DayScheduleEditor::_on_hover(int x, int) {
    guarded_call([&] {
        const int minute = _x_to_min(x);
        // While a day plays, its cursor belongs to the simulation and the pointer must not pull it
        // away.
        if (auto* a = app(); a && a->simulation_running()) return;
        // Runs on hover moves, not only on clicks, with the minute under the pointer.
        if (on_sim_click) on_sim_click(minute);
        canvas->setCursor(_find_step_near(x) ? Qt::PointingHandCursor : Qt::CrossCursor);
    }, "Editor hover");
}

void DayScheduleEditor::_on_leave() {
    info_lbl->setText(QString());
    canvas->setCursor(Qt::CrossCursor);
}

void DayScheduleEditor::_on_wheel(int x, int y, int delta) {
    guarded_call([&] {
        const ModePtr m = target_mode();
        if (!m || m->steps.empty()) return;
        const std::vector<StepPtr> ordered = m->sorted_steps();
        if (ordered.empty()) return;
        const int minute = _x_to_min(x);

        // The owner is the step whose span holds the pointer's minute. With steps at 08:00 and
        // 20:00, 10:00 belongs to the first and 23:00 to the second, whose span ends at 1440.
        // Times before the first step go to that first step, so 06:00 changes the one at 08:00.
        StepPtr owner;
        if (ordered.front()->time_min > 0 && 0 <= minute && minute < ordered.front()->time_min) owner = ordered.front();
        for (size_t i = 0; !owner && i < ordered.size(); ++i) {
            const int start = ordered[i]->time_min;
            const int end = i + 1 < ordered.size() ? ordered[i + 1]->time_min : 1440;
            if (start <= minute && minute < end) owner = ordered[i];
        }
        // Catches a minute that lies in none of the spans, so owner is set from here on.
        if (!owner) owner = ordered.back();

        const int ch = _y_to_ch(y);
        const int step = delta > 0 ? 5 : -5;
        // A step with too few values gets zeros for the missing channels before the channel is
        // used as an index.
        if (owner->brightness.size() < static_cast<size_t>(NUM_CH)) owner->brightness.resize(NUM_CH, 0);
        // Only the sign of delta counts, so one call is one change of 5. The result stays within 0
        // and 100: 98 goes up to 100, and 3 goes down to 0.
        const int new_b = std::clamp(owner->brightness[static_cast<size_t>(ch)] + step, 0, 100);
        begin_edit(m);
        owner->brightness[static_cast<size_t>(ch)] = new_b;

        std::string name;
        // The project may have fewer names than there are channels; the readout then shows the
        // value without a name.
        if (project && static_cast<size_t>(ch) < project->ch_names.size()) name = project->ch_names[ch];
        info_lbl->setText(QString::fromStdString(name) + QStringLiteral(": ") + QString::number(new_b) +
                          QLatin1Char('%'));
        report_change();
        redraw(m);
    }, "Editor wheel");
}

// Turns a direction of 1 or -1 into one full notch of 120 or -120.
void DayScheduleEditor::_on_wheel_linux(int x, int y, int direction) { _on_wheel(x, y, direction * 120); }

void DayScheduleEditor::_toggle_fade() {
    if (!_sel_step) return;
    // Comes before the switch is flipped, so that the undo history receives the step with its old
    // setting.
    begin_edit(target_mode());
    _sel_step->fade = !_sel_step->fade;
    _update_fade_btn();
    report_change();
    redraw();
}

void DayScheduleEditor::_update_fade_btn() {
    if (!_sel_step || !fade_btn) return;
    try {
        // The button names the state the step is in, not what a click would do.
        if (_sel_step->fade) {
            fade_btn->setText(QStringLiteral("〰 FADE"));
            set_button_look(fade_btn, FADE_LOOK);
        } else {
            fade_btn->setText(QStringLiteral("⚡ JUMP"));
            set_button_look(fade_btn, JUMP_LOOK);
        }
    } catch (const std::exception& e) {
        console_line(std::string("[UI Error] Fade button override failed: ") + e.what());
    }
}

// ---------------------------------------------------------------------------------------------
// Inline step bar

StepStats step_stats(const Step& step, const std::vector<StepPtr>& ordered) {
    // Also guards the average below against a division by zero. _show_editor catches this error
    // and leaves its readouts unchanged.
    if (step.brightness.empty()) throw std::runtime_error("step without values");
    StepStats st;
    long long sum = 0;
    for (int v : step.brightness) sum += v;
    // Rounded down: values of 50, 60, 70, 80 and 91 add up to 351 and give 70.
    st.avg = static_cast<int>(floor_div(sum, static_cast<long long>(step.brightness.size())));

    // Minutes from a file are not range-checked: the arithmetic runs in 64 bits.
    long long d = 0;
    // Finds the step by address and measures to its successor. The last step runs over midnight to
    // the first: from 1320 with the first at 360 it is 1440 - 1320 + 360 = 480 minutes. A single
    // step gets the full 1440.
    for (size_t i = 0; i < ordered.size(); ++i) {
        if (ordered[i].get() != &step) continue;
        if (i + 1 < ordered.size()) d = static_cast<long long>(ordered[i + 1]->time_min) - step.time_min;
        else d = 1440LL - step.time_min + ordered.front()->time_min;
        break;
    }
    // Covers a step that is not in the list and two steps on the same minute; both are given 60
    // minutes.
    if (d <= 0) d = 60;
    st.duration = d;

    // The phase depends only on the hour the step starts in, not on its length or brightness. A
    // negative minute gives a negative hour and falls to the night branch.
    const long long h = floor_div(step.time_min, 60);
    if (6 <= h && h < 11) st.phase = QStringLiteral("RAMP UP (Dawn)");
    else if (11 <= h && h < 17) st.phase = QStringLiteral("MIDDAY HIGH");
    else if (17 <= h && h < 22) st.phase = QStringLiteral("SUNSET (Dusk)");
    else st.phase = QStringLiteral("NIGHT MOON");

    // The end can pass midnight: 1320 + 480 = 1800 is hour 30, which the modulo brings back to
    // 06:00. The floored forms keep hour and minute from going negative for odd minutes out of a
    // file.
    const long long next = static_cast<long long>(step.time_min) + d;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", floor_mod(floor_div(next, 60), 24), floor_mod(next, 60));
    st.next_time = QString::fromLatin1(buf);
    // Scales the average to a range of 800, so 50 percent gives 400.
    st.par = static_cast<int>(std::trunc((st.avg / 100.0) * 800));
    return st;
}

void DayScheduleEditor::_show_editor(const StepPtr& step) {
    if (!step) return;
    edit_time_lbl->setText(QStringLiteral("✎  Step: ") + QString::fromStdString(step->time_str()));
    try {
        const ModePtr m = target_mode();
        // The statistics can throw, so they are worked out before any label or gauge is touched;
        // the readouts then change together or stay.
        const StepStats st = step_stats(*step, steps_in_time_order(m.get()));
        edit_stats_lbl->setText(QStringLiteral("⚡ Avg Power: ") + QString::number(st.avg) +
                                QStringLiteral("%  |  ⏳ Duration: ") + QString::number(st.duration) +
                                QStringLiteral(" min"));
        edit_stats_lbl->setStyleSheet(theme::label_sheet(theme::TEXT_SOFT));
        if (auto* a = app()) {
            a->show_phase_readout({st.phase, QStringLiteral("NEXT STEP (") + st.next_time + QLatin1Char(')'), st.par});
            // Only the last value comes from the step; the first two are fixed.
            a->show_hardware_readout({38.0, -54, st.avg});
        }
    } catch (...) {
        // The information line and the gauges keep what they showed.
    }
    try {
        _update_fade_btn();
    } catch (...) {
    }
    // isHidden asks about the bar's own state. isVisible would also be false while the window
    // itself is not shown yet.
    if (edit_frame->isHidden()) {
        edit_gap_->changeSize(0, 6, QSizePolicy::Minimum, QSizePolicy::Fixed);
        // A layout does not notice a changed spacer by itself; without this the 6 px would not
        // appear.
        layout()->invalidate();
        edit_frame->show();
    }
}

void DayScheduleEditor::_hide_editor() {
    edit_frame->hide();
    edit_gap_->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout()->invalidate();
}

void DayScheduleEditor::_del_selected() {
    if (!_sel_step) return;
    // An earlier question is closed first, so two dialogs cannot ask about different steps.
    if (delete_dialog_) delete_dialog_->close();

    auto* dlg = new QDialog(this);
    // The dialog frees itself when closed, whichever way that happens, so no code here deletes it.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowTitle(QStringLiteral("Delete Timepoint"));
    dlg->setFixedSize(340, 160);
    dlg->setObjectName(QStringLiteral("delete_dialog"));
    dlg->setStyleSheet(theme::dialog_sheet(QStringLiteral("QDialog#delete_dialog"), theme::DIALOG_POPUP));
    dlg->setWindowModality(Qt::ApplicationModal);

    auto* lay = new QVBoxLayout(dlg);
    lay->setContentsMargins(0, 18, 0, 10);
    lay->setSpacing(0);
    auto* time_lbl = new QLabel(dlg);
    time_lbl->setTextFormat(Qt::PlainText);
    time_lbl->setText(QStringLiteral("Time: ") + QString::fromStdString(_sel_step->time_str()));
    time_lbl->setFont(pal::consolas_px(12, true));
    time_lbl->setStyleSheet(theme::label_sheet(theme::ACCENT));
    time_lbl->setAlignment(Qt::AlignCenter);
    lay->addWidget(time_lbl);
    lay->addSpacing(10);
    auto* ask_lbl = new QLabel(dlg);
    ask_lbl->setTextFormat(Qt::PlainText);
    ask_lbl->setText(QStringLiteral("Really remove this step from\nyour active light profile?"));
    ask_lbl->setFont(pal::consolas_px(10, true));
    ask_lbl->setStyleSheet(theme::label_sheet(theme::TEXT_SOFT));
    ask_lbl->setAlignment(Qt::AlignCenter);
    lay->addWidget(ask_lbl);
    lay->addSpacing(20);

    // The row keeps 30 px to each side and every button 5 px around it; the two share the width.
    auto* row = new QHBoxLayout();
    // Of the 340 px, the two margins of 35 and the gap of 10 leave 260, so each button is 130
    // wide, above its minimum of 115.
    row->setContentsMargins(35, 0, 35, 0);
    row->setSpacing(10);
    auto answer_button = [&](const QString& text, const char* name, const ButtonLook& look) {
        auto* b = new QPushButton(text, dlg);
        b->setObjectName(QLatin1String(name));
        b->setFont(pal::consolas_px(10, true));
        b->setMinimumSize(115, 26);
        b->setMaximumHeight(26);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Keeps the Return key from pressing a button by default, so a deletion is not confirmed
        // by accident.
        b->setAutoDefault(false);
        set_button_look(b, look);
        row->addWidget(b);
        return b;
    };
    auto* yes = answer_button(QStringLiteral("✔ YES"), "btn_yes", theme::answer_yes_look());
    auto* no = answer_button(QStringLiteral("❌ NO"), "btn_no", theme::answer_no_look());
    lay->addLayout(row);
    lay->addStretch(1);

    connect(yes, &QPushButton::clicked, this, guarded([this] { _execute_delete(); }, "Editor delete"));
    // Closing is all that NO does; the step, the selection and the inline bar stay as they were.
    connect(no, &QPushButton::clicked, dlg, &QDialog::close);

    QWidget* main = window();
    if (main && main != dlg) {
        const QRect g = main->geometry();
        // 170 and 80 are half of the fixed 340 x 160, which centres the dialog on the window. They
        // have to change together with that size.
        dlg->move(g.x() + g.width() / 2 - 170, g.y() + g.height() / 2 - 80);
    }
    delete_dialog_ = dlg;
    // show returns at once, unlike exec: modality blocks the other windows, and the answer arrives
    // later through the connections above.
    dlg->show();
}

void DayScheduleEditor::_execute_delete() {
    // Mode and selection are looked up again because time has passed since the question was asked.
    // If the step is no longer in the current mode, nothing is erased, but the selection is still
    // cleared and the bar hidden.
    if (const ModePtr m = target_mode(); m && _sel_step) {
        auto it = std::find(m->steps.begin(), m->steps.end(), _sel_step);
        if (it != m->steps.end()) {
            begin_edit(m);
            m->steps.erase(it);
        }
    }
    _sel_step.reset();
    _hide_editor();
    report_change();
    redraw();
    // Reached from YES, whose click does not close the dialog by itself; closing it also frees it.
    if (delete_dialog_) delete_dialog_->close();
}

}  // namespace rc
