#include "app/slot_views.h"

#include <QPushButton>

#include "app/main_window.h"

namespace rc::slot_views {

void set_bars_project(VuvoDIVApp& app, const ProjectPtr& project) {
    if (!app.bars_widget) return;
}

void set_editor_project(VuvoDIVApp& app, const ProjectPtr& project) {
    if (!app.curve_editor) return;
}

void set_editor_mode(VuvoDIVApp& app, const ModePtr& mode) {
    if (!app.curve_editor) return;
}

void redraw_editor(VuvoDIVApp& app) {
    if (!app.curve_editor) return;
}

bool has_editor(VuvoDIVApp& app) { return app.curve_editor != nullptr; }

void refresh_step_list(VuvoDIVApp& app, const ModePtr& mode) {
    if (!app.step_list) return;
}

bool has_sidebar(VuvoDIVApp& app) { return app.sidebar != nullptr; }

void rebuild_slot_list(VuvoDIVApp& app) {
    if (!app.sidebar) return;
}

void set_step_count_title(VuvoDIVApp& app, const QString& text) {
    if (!app.sidebar) return;
}

void relabel_slot_button(VuvoDIVApp& app, const char* which, const QString& text, const QString& color) {
    if (!app.sidebar) return;
}

bool has_right_sidebar(VuvoDIVApp& app) { return app.right_sidebar != nullptr; }

bool clouds_active(VuvoDIVApp& app) { return false; }

bool storm_active(VuvoDIVApp& app) { return false; }

void set_weather_switches(VuvoDIVApp& app, bool clouds, bool storm) {
    if (!app.right_sidebar) return;
}

void set_acclim_active(VuvoDIVApp& app, bool active) {
    if (!app.right_sidebar) return;
}

std::optional<QString> acclim_days_text(VuvoDIVApp& app) { return std::nullopt; }

void set_acclim_days_text(VuvoDIVApp& app, const QString& text) {
    if (!app.right_sidebar) return;
}

void update_bio_engine_status(VuvoDIVApp& app) {
    if (!app.right_sidebar) return;
}

std::optional<std::map<std::string, bool>> engine_modules(VuvoDIVApp& app) {
    if (!app.tankwarden) return std::nullopt;
    return std::nullopt;
}

void set_engine_module(VuvoDIVApp& app, const std::string& key, bool on) {
    if (!app.tankwarden) return;
}

void set_play_idle(VuvoDIVApp& app) {
    if (!app.btn_sim_play) return;
    app.btn_sim_play->setText(QStringLiteral("▶ PLAY"));
    app.btn_sim_play->setStyleSheet(QStringLiteral("QPushButton { background-color: #2E2E50; color: #00CC66; }"));
    app.btn_sim_play->setFixedWidth(80);
}

}  // namespace rc::slot_views
