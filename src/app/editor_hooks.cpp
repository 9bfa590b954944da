// The main window's operations behind the step list's Edit buttons and the channel bars.
#include <algorithm>

#include "app/main_window.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/editor/step_list.h"

namespace rc {

void VuvoDIVApp::edit_step(const StepPtr& step) {
    if (!step || !curve_editor) return;
    curve_editor->_sel_step = step;
    curve_editor->_show_editor(step);
    curve_editor->_sim_x = curve_editor->_tx(step->time_min);
    curve_editor->redraw();
    handle_timeline_simulation_moved(step->time_min);
}

void VuvoDIVApp::handle_bar_widget_change(int ch_idx, int pct_value) {
    if (!curve_editor) return;
    const StepPtr sel = curve_editor->_sel_step;
    if (!sel || ch_idx < 0 || ch_idx >= NUM_CH) return;
    // Only a step of the mode being edited takes the value; a selection left over from another
    // mode or a deleted step is not written.
    const ModePtr mode = curve_editor->target_mode();
    if (!mode || std::find(mode->steps.begin(), mode->steps.end(), sel) == mode->steps.end()) return;
    begin_slot_edit(mode);
    if (sel->brightness.size() < static_cast<size_t>(NUM_CH)) sel->brightness.resize(NUM_CH, 0);
    sel->brightness[static_cast<size_t>(ch_idx)] = std::clamp(pct_value, 0, 100);
    commit_slot_edit();  // a level of the undo history; the autosave follows the editor's next edit
    if (step_list) step_list->refresh_steps(active_mode);
    curve_editor->redraw();
}

}  // namespace rc
