// Operations of the main window whose own subsystems are not in the program yet. Each one skips
// its step. When a subsystem adds its definitions in its own file, it deletes the matching
// definitions here (one per method), so that each method is defined exactly once.
#include "app/main_window.h"

namespace rc {

// Controller link
void VuvoDIVApp::auto_discover_board() {}
void VuvoDIVApp::sync_time_auto() {}
void VuvoDIVApp::open_manual_time_popup() {}
void VuvoDIVApp::confirm_delete_active_template() {}
void VuvoDIVApp::open_active_template_selector() {}

// Simulation and effects
void VuvoDIVApp::open_template_config_popup(const std::string&, const ModePtr&) {}
void VuvoDIVApp::apply_quick_template(const std::string&) {}
void VuvoDIVApp::sync_with_tropical_weather() {}

// Provisioning and the setup button
void VuvoDIVApp::start_hardware_setup_process() {}
void VuvoDIVApp::setup_lab_override_button() {}

// AI assistant
void VuvoDIVApp::open_ai_prompt_dialog() {}

// Managers and engines: left null until their subsystems exist.
void VuvoDIVApp::_create_device_management() {}

}  // namespace rc
