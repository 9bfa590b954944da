// The main window as its widgets see it (ui/window_host.h): what it shows and the read-outs; and
// what the widgets' signals ask of it, connected as each widget is built.
#include <QPushButton>

#include "app/main_window.h"
#include "ui/analysis/device_management.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/editor/step_list.h"
#include "ui/link/window_network_manager.h"
#include "ui/provisioning/window_installer.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/sidebars/right_sidebar.h"
#include "ui/theme/status_ring.h"
#include "ui/theme/widgets.h"

namespace rc {

// Answers what the widgets ask about the main window from its own fields, hands read-outs to the
// panels that show them, and ties the widgets' signals to the window's operations. Widgets may be
// absent: the read-out and connect functions then do nothing. The connect functions therefore have
// to run after their widget is built. _connect_sidebar also stores the sidebar's step list for the
// rest of the window and gives the setup button to the installer, which must exist by then to
// receive it.
QWidget& VuvoDIVApp::host_widget() { return *this; }

void VuvoDIVApp::show_tooltip(const QPoint& global_pos, const QString& text) { _show_tooltip(global_pos, text); }

void VuvoDIVApp::hide_tooltip() { _hide_tooltip(); }

std::string VuvoDIVApp::language() const { return current_lang; }

ProjectPtr VuvoDIVApp::current_project() const { return project; }

ModePtr VuvoDIVApp::current_mode() const { return active_mode; }

int VuvoDIVApp::current_slot() const { return active_slot_idx; }

// The mode held by the day editor, which is a separate field from the window's active_mode. Null
// without an editor.
ModePtr VuvoDIVApp::editor_mode() const { return curve_editor ? curve_editor->mode : nullptr; }

bool VuvoDIVApp::simulation_running() const { return sim_running; }

// A folder set on the window wins; the program's default path is used only while presets_dir is
// empty.
QString VuvoDIVApp::presets_folder() const { return presets_dir.isEmpty() ? app_paths().presets_dir : presets_dir; }

// A read-out that arrives while the panel is missing is dropped, not kept for later.
void VuvoDIVApp::show_phase_readout(const PhaseReadout& readout) {
    if (left_aquaristik_widget)
        left_aquaristik_widget->update_data(readout.phase, readout.next_step, readout.par);
}

void VuvoDIVApp::show_hardware_readout(const HardwareReadout& readout) {
    if (right_aquaristik_widget)
        right_aquaristik_widget->update_hardware(readout.temperature, readout.rssi, readout.led_load);
}

// Writes to the same ring as the dictation's status, so the later of the two texts is the one that
// stays.
void VuvoDIVApp::show_status(const QString& text, bool busy) {
    if (cyber_ring) cyber_ring->update_status(text, busy);
}

// Runs when the configurator applies its settings. Both flags are stored before the lists and
// indicators are refreshed, so whatever reads them during the refresh finds the new values.
void VuvoDIVApp::_template_settings_applied(const ModePtr& target, bool fade, bool weather) {
    profile_fading_enabled = fade;
    weather_engine_enabled = weather;
    if (sidebar) sidebar->rebuild_profile_list(project);
    const ModePtr shown = curve_editor ? curve_editor->mode : nullptr;
    if (curve_editor && shown) curve_editor->redraw(shown);
    // The list follows the editor's mode so that both show the same slot. The changed slot is
    // listed only when the editor holds none.
    if (step_list) step_list->refresh_steps(shown ? shown : target);
    update_global_status_indicators();
}

void VuvoDIVApp::_open_wifi_popup() {
    if (network_manager) network_manager->open_wifi_popup();
}

// ---- The widgets' signals -----------------------------------------------------------------------
// Every connection is direct: the operation runs inside the widget's click (or timer), which also
// reports what it throws.

void VuvoDIVApp::_connect_sidebar() {
    if (!sidebar) return;
    constexpr auto direct = Qt::DirectConnection;
    connect(sidebar, &ModernModeSidebar::wifi_config_clicked, this, [this] { _open_wifi_popup(); }, direct);
    connect(sidebar, &ModernModeSidebar::setup_clicked, this, [this] { start_hardware_setup_process(); }, direct);
    connect(sidebar, &ModernModeSidebar::setup_button_due, this, [this] { setup_lab_override_button(); }, direct);
    connect(sidebar, &ModernModeSidebar::add_mode_clicked, this, [this] { add_mode(); }, direct);
    connect(sidebar, &ModernModeSidebar::rename_mode_clicked, this, [this] { rename_mode(); }, direct);
    connect(sidebar, &ModernModeSidebar::delete_mode_clicked, this, [this] { delete_mode(); }, direct);
    connect(sidebar, &ModernModeSidebar::copy_mode_clicked, this, [this] { copy_mode(); }, direct);
    connect(
        sidebar, &ModernModeSidebar::slot_clicked, this,
        [this](const std::vector<ModePtr>& modes, int index) { select_profile(modes, index); }, direct);
    // The signal carries the slot's own mode, so the configurator edits that slot without applying
    // the template first.
    connect(
        sidebar, &ModernModeSidebar::slot_settings_requested, this,
        [this](const std::string& key, const ModePtr& mode) { open_template_config_popup(key, mode); }, direct);
    // The button belongs to the sidebar's layout but is driven by the installer too. An installer
    // created after this call wouldn't get it from here.
    if (hardware_installer) hardware_installer->setup_button = sidebar->btn_hw_setup;
    // Other operations refresh the list through this pointer, so it has to name the list the
    // sidebar currently shows.
    step_list = sidebar->step_list;
    _connect_step_list(step_list);
}

// A connection belongs to one list object. A newly built list needs this call again, or its Edit
// buttons reach nothing.
void VuvoDIVApp::_connect_step_list(ModernStepList* list) {
    if (!list) return;
    connect(list, &ModernStepList::edit_clicked, this, [this](const StepPtr& step) { edit_step(step); }, Qt::DirectConnection);
}

void VuvoDIVApp::_connect_right_sidebar() {
    if (!right_sidebar) return;
    constexpr auto direct = Qt::DirectConnection;
    RightProControlSidebar* side = right_sidebar;
    connect(side, &RightProControlSidebar::ai_assistant_clicked, this, [this] { open_ai_prompt_dialog(); }, direct);
    connect(side, &RightProControlSidebar::acclimatization_clicked, this, [this] { toggle_acclimatization_mode(); }, direct);
    connect(side, &RightProControlSidebar::clouds_clicked, this, [this] { toggle_clouds_simulation(); }, direct);
    connect(side, &RightProControlSidebar::storm_clicked, this, [this] { toggle_storm_simulation(); }, direct);
    connect(side, &RightProControlSidebar::weather_sync_clicked, this, [this] { sync_with_tropical_weather(); }, direct);
    // The result of apply_quick_template is dropped, as the signal has no use for it.
    connect(
        side, &RightProControlSidebar::template_clicked, this, [this](const std::string& id) { apply_quick_template(id); },
        direct);
    // Null means that no slot was chosen: the template is applied, or its existing slot selected,
    // before the configurator opens.
    connect(
        side, &RightProControlSidebar::template_settings_requested, this,
        [this](const std::string& id) { open_template_config_popup(id, nullptr); }, direct);
}

void VuvoDIVApp::_connect_device_management() {
    if (!device_management) return;
    constexpr auto direct = Qt::DirectConnection;
    // A repair starts the same setup process as the sidebar's button but passes true, where the
    // sidebar leaves the argument at its default.
    connect(device_management, &DeviceManagement::repair_requested, this, [this] { start_hardware_setup_process(true); }, direct);
    connect(device_management, &DeviceManagement::wifi_requested, this, [this] { _open_wifi_popup(); }, direct);
    connect(
        device_management, &DeviceManagement::identity_read, this,
        [this](const std::string& id, const std::string& ssid) {
            // As the connection is direct, the id and the network name are both stored before the
            // emitting code goes on.
            set_hardware_id(id);
            set_real_ssid(ssid);
        },
        direct);
}

}  // namespace rc
