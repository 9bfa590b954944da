// The main window's installer object, created once during the window's construction.
#include "app/main_window.h"
#include "ui/provisioning/window_installer.h"

namespace rc {

WindowInstaller::WindowInstaller(VuvoDIVApp* app_window)
    : HardwareInstaller(installer_base_dir(app_window ? app_window->BASE_DIR : QString())), app(app_window) {}

void WindowInstaller::log_to_window(const QString& message) const {
    if (app) app->log_message(message, QStringLiteral("info"));
}

void VuvoDIVApp::_create_hardware_installer() {
    hardware_installer = new WindowInstaller(this);
    WindowInstaller* installer = hardware_installer;
    connect(this, &QObject::destroyed, [installer]() { delete installer; });
}

}  // namespace rc
