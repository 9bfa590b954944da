// Undo and redo of the edited slot's steps: the keys, and the refresh after each step back or forth.
#include <QKeySequence>
#include <QShortcut>

#include <algorithm>

#include "app/main_window.h"
#include "ui/theme/shell_widgets.h"
#include "model/edit_history.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/editor/step_list.h"
#include "ui/editor/timeline_geometry.h"

namespace rc {

void VuvoDIVApp::_install_edit_shortcuts() {
    if (!edit_history) edit_history = std::make_unique<EditHistory>();
    // Text fields keep their own undo: a focused entry takes these keys before the window does.
    const std::pair<QKeySequence, bool> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Z), true},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), false},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), false},
    };
    for (const auto& [sequence, undo] : keys) {
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, undo = undo]() {
            guarded_call([&] { _step_slot_history(undo); }, undo ? "Undo" : "Redo");
        });
    }
}

void VuvoDIVApp::begin_slot_edit(const ModePtr& mode, const QString& label) {
    if (!edit_history) edit_history = std::make_unique<EditHistory>();
    edit_history->begin(mode, label.toStdString());
}

void VuvoDIVApp::commit_slot_edit() {
    if (!edit_history) return;
    // The log names the channels as the bars show them.
    std::vector<std::string> names;
    for (int ch = 0; ch < NUM_CH; ++ch) {
        const std::string stored =
            project && static_cast<size_t>(ch) < project->ch_names.size() ? project->ch_names[static_cast<size_t>(ch)] : "";
        names.push_back(shown_channel_name(stored, ch, current_lang));
    }
    edit_history->commit(names);
}

void VuvoDIVApp::undo_slot_edit() { _step_slot_history(true); }
void VuvoDIVApp::redo_slot_edit() { _step_slot_history(false); }

void VuvoDIVApp::_step_slot_history(bool undo) {
    if (!edit_history) edit_history = std::make_unique<EditHistory>();
    // The slot the day editor edits.
    ModePtr mode = curve_editor ? curve_editor->target_mode() : active_mode;
    if (!mode && project && !project->modes.empty()) mode = project->mode();
    const std::optional<std::string> text = undo ? edit_history->undo(mode) : edit_history->redo(mode);
    if (!text) {
        log_message(undo ? QStringLiteral("↶ Nothing to undo") : QStringLiteral("↷ Nothing to redo"));
        return;
    }

    if (curve_editor) {
        // A held step is let go; a selected step that the slot no longer holds is deselected.
        curve_editor->_drag_step.reset();
        curve_editor->_drag_orig.reset();
        const StepPtr sel = curve_editor->_sel_step;
        if (sel && std::find(mode->steps.begin(), mode->steps.end(), sel) != mode->steps.end()) {
            curve_editor->_show_editor(sel);
        } else if (sel) {
            curve_editor->_sel_step.reset();
            curve_editor->_hide_editor();
        }
    }
    handle_editor_data_mutated();  // the live autosave of the slot as it is now
    if (curve_editor) curve_editor->redraw(mode);
    if (step_list) step_list->refresh_steps(active_mode);
    handle_timeline_simulation_moved(_cursor_minute());
    update_global_status_indicators();
    log_message((undo ? QStringLiteral("↶ Undo: ") : QStringLiteral("↷ Redo: ")) + QString::fromStdString(*text));
}

}  // namespace rc
