// The main window's installer object, created once during the window's construction.
#include "app/main_window.h"
#include "ui/link/window_network_manager.h"
#include "ui/provisioning/window_installer.h"

namespace rc {

void VuvoDIVApp::_create_hardware_installer() {
    hardware_installer = std::make_unique<WindowInstaller>(
        this, BASE_DIR, [this] { setup_lab_override_button(); }, [this] { return network_manager_parts(); });
}

}  // namespace rc
