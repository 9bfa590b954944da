// The main window's installer object, created once during the window's construction.
#include "app/main_window.h"
#include "provisioning/hardware_installer.h"

namespace rc {

void VuvoDIVApp::_create_hardware_installer() {
    hardware_installer = new HardwareInstaller(this);
    HardwareInstaller* installer = hardware_installer;
    connect(this, &QObject::destroyed, [installer]() { delete installer; });
}

}  // namespace rc
