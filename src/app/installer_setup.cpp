// The main window's installer object, created once during the window's construction.
#include "app/main_window.h"
#include "ui/provisioning/window_installer.h"

namespace rc {

void VuvoDIVApp::_create_hardware_installer() {
    hardware_installer = new WindowInstaller(this, BASE_DIR);
    WindowInstaller* installer = hardware_installer;
    connect(this, &QObject::destroyed, [installer]() { delete installer; });
}

}  // namespace rc
