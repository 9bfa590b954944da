// The views of the workspace that other folders supply: channel bars, day editor, step list and
// right sidebar. Each is built here and reached through the main window's members.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>

#include "app/main_window.h"
#include "common/console.h"
#include "ui/theme/shell_widgets.h"
#include "ui/editor/channel_bars.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/editor/step_list.h"
#include "ui/editor/timeline_geometry.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/sidebars/right_sidebar.h"
#include "ui/theme/cyber_ui.h"

namespace rc {

// The two callbacks into the window run by different routes: a changed bar value arrives through
// the function given to the constructor, a redraw request through the signal connected below.
QWidget* VuvoDIVApp::_make_channel_bars(QWidget* parent) {
    bars_widget = new ChannelBarsWidget(parent, project, [this](int ch, int pct) { handle_bar_widget_change(ch, pct); });
    // With a direct connection the slot runs inside the emit, so the timeline's redraw has been
    // called for by the time the emitting code goes on.
    connect(bars_widget, &ChannelBarsWidget::timeline_redraw_requested, this, [this] { _redraw_timeline(); },
            Qt::DirectConnection);
    return bars_widget;
}

QWidget* VuvoDIVApp::_make_day_editor(QWidget* parent) {
    // The editor receives the address of active_ch_var, not a copy of its value, so that member
    // has to stay in place for as long as the editor may use it.
    curve_editor = new DayScheduleEditor(
        parent, project, [this]() { handle_editor_data_mutated(); },
        [this](int minute) { handle_timeline_simulation_moved(minute); }, &active_ch_var);
    return curve_editor;
}

QWidget* VuvoDIVApp::_make_right_sidebar(QWidget* parent) {
    right_sidebar = new RightProControlSidebar(parent, *this, tankwarden.get(), network_manager.get());
    // This call takes no argument, so the member is assigned before it.
    _connect_right_sidebar();
    return right_sidebar;
}

// The pointer is borrowed from the editor's own mode and is null without an editor or a mode.
// Don't keep it across a change of that mode.
const Mode* VuvoDIVApp::_editor_mode() const { return curve_editor ? curve_editor->mode.get() : nullptr; }

int VuvoDIVApp::_cursor_minute() const {
    // Without an editor or a simulated position the answer is 0, which a caller can't tell from a
    // cursor at midnight.
    if (!curve_editor || !curve_editor->_sim_x) return 0;
    return curve_editor->_x_to_min(*curve_editor->_sim_x);
}

void VuvoDIVApp::_refresh_step_list() {
    if (step_list) step_list->refresh_steps(active_mode);
}

void VuvoDIVApp::_update_right_sidebar() {
    if (right_sidebar) right_sidebar->update_bio_engine_status();
}

void VuvoDIVApp::_redraw_timeline() {
    if (curve_editor) curve_editor->redraw();
}

void VuvoDIVApp::_relabel_channel_bars(const QString& channel_heading, const QString& brightness_heading,
                                       const std::vector<QString>& default_names) {
    // The heading labels and name fields are reached through the bars widget, so a language change
    // before it is built does nothing here.
    if (!bars_widget) return;
    if (bars_widget->lbl_table_channel) set_label_text(bars_widget->lbl_table_channel, channel_heading);
    if (bars_widget->lbl_table_brightness) set_label_text(bars_widget->lbl_table_brightness, brightness_heading);
    try {
        // Only names that look like default names follow the language; the user's own stay.
        for (std::size_t i = 0; i < bars_widget->rows.size() && i < default_names.size(); ++i) {
            QLineEdit* entry = bars_widget->rows[i].name_var;
            if (!entry) continue;
            if (is_default_channel_name(entry->text().toStdString())) entry->setText(default_names[i]);
        }
        // Every bar is redrawn once the names are final, including rows whose name was kept. An
        // exception while renaming skips this step and ends in the console line below.
        for (std::size_t i = 0; i < bars_widget->rows.size(); ++i) bars_widget->_redraw_bar(static_cast<int>(i));
    } catch (const std::exception& e) {
        console_line(QStringLiteral("[LIVE-BAR-REFRESH-ERROR]: ") + QString::fromUtf8(e.what()));
    }
}

void VuvoDIVApp::_rebuild_step_list() {
    // The sidebar is the new list's parent, so without it there is nothing to build.
    if (!sidebar) return;
    auto* list = new ModernStepList(sidebar, this);
    _connect_step_list(list);
    sidebar->place_step_list(list);
    // The member moves to the new list only after the sidebar has placed it; the list is then
    // filled directly, and stays unfilled while no mode is active.
    step_list = list;
    if (active_mode) list->refresh_steps(active_mode);
}

void VuvoDIVApp::_set_editor_hint(const QString& text) {
    if (curve_editor && curve_editor->hint_lbl) set_label_text(curve_editor->hint_lbl, text);
}

}  // namespace rc
