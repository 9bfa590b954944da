// The main window's installer object, created once during the window's construction.
#include "app/main_window.h"
#include "ui/provisioning/window_installer.h"

namespace rc {

void VuvoDIVApp::_create_hardware_installer() {
    hardware_installer = std::make_unique<WindowInstaller>(this, BASE_DIR);
}

}  // namespace rc
