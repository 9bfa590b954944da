// The main window as its widgets see it (ui/window_host.h): what it shows, the read-outs, and the
// commands of the widgets that reach views and managers of the window.
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/main_window.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/editor/step_list.h"
#include "ui/link/window_network_manager.h"
#include "ui/provisioning/window_installer.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/theme/status_ring.h"
#include "ui/theme/widgets.h"

namespace rc {

QWidget& VuvoDIVApp::host_widget() { return *this; }

void VuvoDIVApp::show_tooltip(const QPoint& global_pos, const QString& text) { _show_tooltip(global_pos, text); }

void VuvoDIVApp::hide_tooltip() { _hide_tooltip(); }

std::string VuvoDIVApp::language() const { return current_lang; }

ProjectPtr VuvoDIVApp::current_project() const { return project; }

ModePtr VuvoDIVApp::current_mode() const { return active_mode; }

int VuvoDIVApp::current_slot() const { return active_slot_idx; }

ModePtr VuvoDIVApp::editor_mode() const { return curve_editor ? curve_editor->mode : nullptr; }

bool VuvoDIVApp::simulation_running() const { return sim_running; }

QString VuvoDIVApp::presets_folder() const { return presets_dir.isEmpty() ? app_paths().presets_dir : presets_dir; }

TankWardenEngine* VuvoDIVApp::habitat_engine() const { return tankwarden.get(); }

void VuvoDIVApp::show_phase_readout(const PhaseReadout& readout) {
    if (left_aquaristik_widget)
        left_aquaristik_widget->update_data(readout.phase, readout.next_step, readout.par);
}

void VuvoDIVApp::show_hardware_readout(const HardwareReadout& readout) {
    if (right_aquaristik_widget)
        right_aquaristik_widget->update_hardware(readout.temperature, readout.rssi, readout.led_load);
}

void VuvoDIVApp::show_status(const QString& text, bool busy) {
    if (cyber_ring) cyber_ring->update_status(text, busy);
}

QPushButton* VuvoDIVApp::setup_button() const { return sidebar ? sidebar->btn_hw_setup : nullptr; }

QString VuvoDIVApp::installer_port() const { return hardware_installer ? hardware_installer->selected_port : QString(); }

void VuvoDIVApp::redraw_timeline() { _redraw_timeline(); }

void VuvoDIVApp::template_settings_applied(const ModePtr& target, bool fade, bool weather) {
    profile_fading_enabled = fade;
    weather_engine_enabled = weather;
    if (sidebar) sidebar->rebuild_profile_list(project);
    const ModePtr shown = curve_editor ? curve_editor->mode : nullptr;
    if (curve_editor && shown) curve_editor->redraw(shown);
    if (step_list) step_list->refresh_steps(shown ? shown : target);
    update_global_status_indicators();
}

void VuvoDIVApp::set_step_list(ModernStepList* list) { step_list = list; }

void VuvoDIVApp::open_wifi_popup() {
    if (network_manager) network_manager->open_wifi_popup();
}

void VuvoDIVApp::set_prompt_box(QPlainTextEdit* box) { entry_ai_prompt = box; }

void VuvoDIVApp::send_time_to_controller(const Json& payload) { _send_time_to_hardware(payload); }

WindowNetworkManager* VuvoDIVApp::link_manager() const { return network_manager.get(); }

}  // namespace rc
