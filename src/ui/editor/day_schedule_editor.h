#pragma once
// The 24-hour day editor: one lane per channel over the day, the mode's steps as markers, the
// simulation cursor; mouse and wheel editing; the inline bar of the selected step.
#include <QDialog>
#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/model.h"
#include "ui/editor/timeline_geometry.h"

class QLabel;
class QPushButton;
class QSpacerItem;
class QTimer;

namespace rc {

class WindowHost;
class DayScheduleEditor;

// The drawing surface: paints the editor's shape list and hands pointer events to the editor.
class TimelineCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TimelineCanvas(DayScheduleEditor* editor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // The right button deletes steps here; it opens no menu of an enclosing widget.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    DayScheduleEditor* editor_;
    // The picture without the simulation cursor, kept while those shapes stay the same (the
    // editor's picture generation): a moving cursor (every simulation tick) then repaints only
    // its old and new place from it. A picture no paint has used for a while (the view stands
    // still) is let go: it is the canvas's size in pixels, and the next paint makes it again.
    quint64 cached_generation_ = 0;
    QPixmap cached_picture_;
    QTimer* release_picture_ = nullptr;
    int wheel_rest_ = 0;  // angle delta of a notch not yet complete
};

class DayScheduleEditor : public QFrame {
    Q_OBJECT
public:
    static constexpr int PAD_L = TIMELINE_PAD_L;
    static constexpr int PAD_R = TIMELINE_PAD_R;
    static constexpr int MARKER = TIMELINE_MARKER;

    // parent: the frame the editor sits in; the main window is found as the top-level window.
    DayScheduleEditor(QWidget* parent, ProjectPtr project, std::function<void()> on_change = {},
                      std::function<void(int)> on_sim_click = {}, int* active_ch_var = nullptr);

    ProjectPtr project;
    QWidget* main_app = nullptr;
    std::function<void()> on_change;
    std::function<void(int)> on_sim_click;
    int* active_ch_var = nullptr;  // kept for the main window; the editor does not read it

    std::optional<double> _sim_x;  // canvas x of the time cursor; none: no cursor
    StepPtr _drag_step;
    std::optional<int> _drag_orig;
    StepPtr _sel_step;
    int _grid_step = 2;

    TimelineCanvas* canvas = nullptr;
    QLabel* info_lbl = nullptr;
    QLabel* hint_lbl = nullptr;
    ModePtr mode;  // the mode resolved by the last redraw that drew

    // Inline step bar.
    QFrame* edit_frame = nullptr;
    QLabel* edit_time_lbl = nullptr;
    QPushButton* fade_btn = nullptr;
    QLabel* edit_stats_lbl = nullptr;
    QPushButton* btn_header_delete = nullptr;

    // ---- Drawing and geometry ----------------------------------------------------------------
    // Rebuilds the picture of force_mode, else the main window's active mode, else the project's.
    void redraw(const ModePtr& force_mode = nullptr);
    void set_sim_position(int minute);
    double _tx(double minute) const;
    int _x_to_min(double x) const;
    int _y_to_ch(double y) const;
    StepPtr _find_step_near(double x, double tol = 10) const;
    // The mode drawn and edited: force_mode, the main window's active mode, the project's mode.
    ModePtr target_mode(const ModePtr& force_mode = nullptr) const;
    // The picture of the last redraw (empty when the canvas was too small).
    const std::vector<TimelineShape>& shapes() const { return shapes_; }
    // Changes whenever a redraw changed the picture apart from the simulation cursor.
    quint64 picture_generation() const { return picture_generation_; }
    // The scene the next redraw would draw, for the given mode.
    TimelineScene scene_for(const ModePtr& mode) const;
    // Colours the per-channel controls of the inline bar would take; the bar has none.
    void refresh_colors() {}

    // ---- Pointer and wheel editing (canvas pixels) ---------------------------------------------
    void _on_click(int x, int y);
    void _on_drag(int x, int y);
    void _on_release(int x, int y);
    void _on_right_click(int x, int y);
    void _on_hover(int x, int y);
    void _on_leave();
    void _on_wheel(int x, int y, int delta);
    void _on_wheel_linux(int x, int y, int direction);
    void _toggle_fade();
    void _update_fade_btn();

    // ---- Inline step bar -------------------------------------------------------------------------
    void _show_editor(const StepPtr& step);
    void _hide_editor();
    void _del_selected();
    void _execute_delete();
    // The open delete confirmation, or null.
    QDialog* delete_dialog() const { return delete_dialog_; }

    // The main window when the editor sits in one, else null.
    WindowHost* app() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build();
    void _build_inline_editor();
    std::string current_lang() const;
    void report_change();
    void begin_edit(const ModePtr& m) const;

    std::vector<TimelineShape> shapes_;
    quint64 picture_generation_ = 1;
    // Everything the picture apart from the cursor was built from (sizes, grid, each step's
    // identity, time, values and fade, channel names and colours, selection, language): while it
    // stays the same, a redraw rebuilds only the cursor.
    struct SceneKey {
        int width = 0, height = 0, grid_step = 0;
        std::vector<long long> steps;
        std::vector<std::string> names, colors;
        const Step* selected = nullptr;
        std::string lang;
        bool operator==(const SceneKey&) const = default;
    };
    void fill_scene_key(const ModePtr& mode, SceneKey& key) const;
    bool scene_key_matches(const ModePtr& mode, const SceneKey& key) const;
    std::optional<SceneKey> shown_key_;
    QPointer<QDialog> delete_dialog_;
    QSpacerItem* edit_gap_ = nullptr;  // the space under the inline bar
};

// Derived figures of a shown step.
struct StepStats {
    int avg = 0;         // floor of the mean channel value
    long long duration = 0;  // minutes to the next step (wrapping over midnight); 60 when not positive
    QString phase;       // light phase of the step's hour
    QString next_time;   // "HH:MM" of the step's minute + duration, hour modulo 24
    int par = 0;         // PAR estimate
};
// Throws std::runtime_error for a step without values.
StepStats step_stats(const Step& step, const std::vector<StepPtr>& ordered);

}  // namespace rc
