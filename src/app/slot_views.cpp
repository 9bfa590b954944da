/*
 * Carries out small reads and writes on the views and the engine that the main window points to.
 * No state is kept here: the values live in the window, its sidebars, the curve editor and the
 * engine. Setters for the editor's project and mode only assign, and drawing is a separate call,
 * so a change of both can be followed by one redraw. Getters that return an optional keep "nothing
 * there" apart from a real value, while the plain bool ones merge a missing view with "off".
 */
#include "app/slot_views.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/main_window.h"
#include "ui/theme/styling.h"
#include "ui/editor/channel_bars.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/editor/step_list.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/sidebars/right_sidebar.h"
#include "effects/tankwarden_engine.h"
#include "ui/theme/cyber_ui.h"

namespace rc {

void slot_views::set_bars_project(VuvoDIVApp& app, const ProjectPtr& project) {
    // The rows take the new project's channel names and colours.
    if (app.bars_widget) app.bars_widget->set_project(project);
}

void slot_views::refresh_bars_channels(VuvoDIVApp& app) {
    if (app.bars_widget) app.bars_widget->refresh_channels();
}

void slot_views::set_editor_project(VuvoDIVApp& app, const ProjectPtr& project) {
    // Only the pointer changes here; redraw_editor is the call that asks for a new drawing.
    if (app.curve_editor) app.curve_editor->project = project;
}

void slot_views::set_editor_mode(VuvoDIVApp& app, const ModePtr& mode) {
    if (app.curve_editor) app.curve_editor->mode = mode;
}

void slot_views::redraw_editor(VuvoDIVApp& app) {
    if (app.curve_editor) app.curve_editor->redraw();
}

bool slot_views::has_editor(VuvoDIVApp& app) { return app.curve_editor != nullptr; }

void slot_views::refresh_step_list(VuvoDIVApp& app, const ModePtr& mode) {
    if (app.step_list) app.step_list->refresh_steps(mode);
}

bool slot_views::has_sidebar(VuvoDIVApp& app) { return app.sidebar != nullptr; }

void slot_views::rebuild_slot_list(VuvoDIVApp& app) {
    if (app.sidebar) app.sidebar->rebuild_profile_list(app.project);
}

void slot_views::show_active_slot(VuvoDIVApp& app) {
    if (app.sidebar) app.sidebar->show_active_slot();
}

void slot_views::set_step_count_title(VuvoDIVApp& app, const QString& text) {
    // The sidebar can exist without its title label, so both pointers are tested, the outer one
    // first.
    if (app.sidebar && app.sidebar->lbl_zeit_title) set_label_text(app.sidebar->lbl_zeit_title, text);
}

void slot_views::relabel_slot_button(VuvoDIVApp& app, const char* which, const QString& text, const QString& color) {
    if (!app.sidebar) return;
    // As a std::string, == compares characters and not addresses. `which` must not be null. "copy"
    // fails three tests and picks btn_slot_copy; "Copy" matches none, gives nullptr and changes
    // nothing.
    const std::string w = which;
    QPushButton* button = w == "new"      ? app.sidebar->btn_slot_new
                          : w == "name"   ? app.sidebar->btn_slot_name
                          : w == "delete" ? app.sidebar->btn_slot_delete
                          : w == "copy"   ? app.sidebar->btn_slot_copy
                                          : nullptr;
    if (!button) return;
    button->setText(text);
    set_button_text_color(button, color);
}

bool slot_views::has_right_sidebar(VuvoDIVApp& app) { return app.right_sidebar != nullptr; }

// False means either switched off or no sidebar; has_right_sidebar tells the two apart.
bool slot_views::clouds_active(VuvoDIVApp& app) { return app.right_sidebar && app.right_sidebar->clouds_active; }

bool slot_views::storm_active(VuvoDIVApp& app) { return app.right_sidebar && app.right_sidebar->storm_active; }

void slot_views::set_weather_switches(VuvoDIVApp& app, bool clouds, bool storm) {
    if (!app.right_sidebar) return;
    app.right_sidebar->clouds_active = clouds;
    app.right_sidebar->storm_active = storm;
}

void slot_views::set_acclim_active(VuvoDIVApp& app, bool active) {
    // The window's own flag is set before the sidebar is tested, so it holds the state even
    // without one; with a sidebar both copies agree.
    app.acclim_active = active;
    if (app.right_sidebar) app.right_sidebar->acclim_active = active;
}

std::optional<QString> slot_views::acclim_days_text(VuvoDIVApp& app) {
    // An empty optional means there is no box, whereas an empty string is the box's actual text.
    if (!app.right_sidebar || !app.right_sidebar->acclim_days_cb) return std::nullopt;
    return app.right_sidebar->acclim_days_cb->currentText();
}

void slot_views::set_acclim_days_text(VuvoDIVApp& app, const QString& text) {
    if (app.right_sidebar && app.right_sidebar->acclim_days_cb) app.right_sidebar->acclim_days_cb->setCurrentText(text);
}

void slot_views::update_bio_engine_status(VuvoDIVApp& app) {
    if (app.right_sidebar) app.right_sidebar->update_bio_engine_status();
}

std::optional<std::map<std::string, bool>> slot_views::engine_modules(VuvoDIVApp& app) {
    if (!app.tankwarden) return std::nullopt;
    // The caller gets a copy of the map: edits to it do not reach the engine, which
    // set_engine_module changes.
    return app.tankwarden->modules;
}

void slot_views::set_engine_module(VuvoDIVApp& app, const std::string& key, bool on) {
    // Indexing adds a key that is not there yet, so a misspelt key becomes a new entry.
    if (app.tankwarden) app.tankwarden->modules[key] = on;
}

void slot_views::make_active(VuvoDIVApp& app, int index, const ModePtr& mode) {
    // Index and mode are stored as given, with no check that they belong together; the caller must
    // pass a matching pair.
    app.active_slot_idx = index;
    app.active_mode = mode;
}

void slot_views::set_play_idle(VuvoDIVApp& app) {
    if (!app.btn_sim_play) return;
    app.btn_sim_play->setText(QStringLiteral("▶ PLAY"));
    // Only fill and text colour change: the button keeps its hover colour, border and corners.
    ButtonLook look = button_look(app.btn_sim_play);
    look.fill = theme::PLAY_IDLE.face;
    look.text = theme::PLAY_IDLE.text;
    set_button_look(app.btn_sim_play, look);
    // A fixed width keeps the button at 80 pixels whatever its text.
    app.btn_sim_play->setFixedWidth(80);
}

}  // namespace rc
