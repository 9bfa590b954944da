// The setup entry of the main window (the setup button and the system window's repair) and its
// system-management window.
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "app/main_window.h"
#include "common/jobs.h"
#include "ui/analysis/device_management.h"
#include "ui/provisioning/window_installer.h"
#include "ui/provisioning/port_selector.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/theme/cyber_messagebox.h"

namespace rc {

// Passes the main window to the new window and stores the pointer before the connecting step.
// While device_management is null, open_system_management does nothing.
void VuvoDIVApp::_create_device_management() {
    device_management = new DeviceManagement(*this);
    _connect_device_management();
}

void VuvoDIVApp::open_system_management() {
    if (device_management) device_management->open_device_management();
}

void VuvoDIVApp::start_hardware_setup_process(bool repair) {
    QPushButton* button = sidebar ? sidebar->btn_hw_setup : nullptr;
    // Checked before the button is touched, so a second request leaves the running setup's button
    // as it is.
    if (hardware_installer && hardware_installer->installation_running()) {
        hardware_installer->log(QStringLiteral("⚠️ [INSTALLER] Setup already running."));
        return;
    }
    if (button) {
        button->setEnabled(false);
        button->setText(QStringLiteral("⚡ Richte ein..."));
    }
    try {
        if (!hardware_installer) throw std::runtime_error("the installer is missing");
        // Cleared before the start because the timer below reads it: a true left from an earlier
        // run would keep the button disabled after a failed start.
        hardware_installer->success = false;
        hardware_installer->repair_mode = repair;
        hardware_installer->start_flashing_sequence();
    } catch (const std::exception& e) {
        // The error is only logged, and control goes on to the timer. With no installer, the
        // button is therefore usable again after 100 ms.
        log_message(QStringLiteral("❌ Error in Setup: ") + QString::fromUtf8(e.what()), QStringLiteral("err"));
    }
    // A moment later the button comes back, unless a run has started meanwhile.
    QPointer<QPushButton> guard(button);
    // As context object, the window cancels the call when it is destroyed; the QPointer covers a
    // button deleted earlier.
    QTimer::singleShot(100, this, [this, guard, repair] {
        // After a run that is still going or has succeeded, the button stays disabled here.
        if (!guard || (hardware_installer && (hardware_installer->installation_running() || hardware_installer->success))) return;
        guard->setEnabled(true);
        guard->setText(repair ? QStringLiteral("⚙ System Management") : QStringLiteral("🔌 VuvoDIV Setup"));
    });
}

}  // namespace rc
