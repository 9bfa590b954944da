// The setup entry of the main window, its system-management window, and the installer's ways into a provisioning run: the port
// selection (scan on a worker, then the selector window) or a run on a known port.
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "app/main_window.h"
#include "common/jobs.h"
#include "ui/analysis/device_management.h"
#include "ui/provisioning/window_installer.h"
#include "ui/provisioning/installation_run.h"
#include "ui/provisioning/port_selector.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/theme/cyber_messagebox.h"

namespace rc {

void VuvoDIVApp::_create_device_management() { device_management = new DeviceManagement(*this); }

void VuvoDIVApp::open_system_management() {
    if (device_management) device_management->open_device_management();
}

void VuvoDIVApp::start_hardware_setup_process(bool repair) {
    QPushButton* button = sidebar ? sidebar->btn_hw_setup : nullptr;
    if (installation_running()) {
        if (hardware_installer) hardware_installer->log(QStringLiteral("⚠️ [INSTALLER] Setup already running."));
        return;
    }
    if (button) {
        button->setEnabled(false);
        button->setText(QStringLiteral("⚡ Richte ein..."));
    }
    try {
        if (!hardware_installer) throw std::runtime_error("the installer is missing");
        hardware_installer->success = false;
        hardware_installer->repair_mode = repair;
        hardware_installer->start_flashing_sequence();
    } catch (const std::exception& e) {
        log_message(QStringLiteral("❌ Error in Setup: ") + QString::fromUtf8(e.what()), QStringLiteral("err"));
    }
    // A moment later the button comes back, unless a run has started meanwhile.
    QPointer<QPushButton> guard(button);
    QTimer::singleShot(100, this, [this, guard, repair] {
        if (!guard || installation_running() || (hardware_installer && hardware_installer->success)) return;
        guard->setEnabled(true);
        guard->setText(repair ? QStringLiteral("⚙ System Management") : QStringLiteral("🔌 VuvoDIV Setup"));
    });
}

void WindowInstaller::start_flashing_sequence(const QString& usb_port) {
    log(QStringLiteral("💻 [OS-DETECT] Erkanntes System: ") + detect_linux_distro());
    if (usb_port.isEmpty() || usb_port == QLatin1String("COM4")) open_port_selection_window();
    else execute_installation(usb_port);
}

void WindowInstaller::execute_installation(const QString& usb_port) {
    if (!app) {
        log(QStringLiteral("❌ [INSTALLER] No main window for the installation."));
        return;
    }
    start_installation(*app, *this, usb_port);
}

void WindowInstaller::reset_gui_status() {
    if (app) app->setup_lab_override_button();
}

void WindowInstaller::open_port_selection_window() {
    WindowInstaller* self = this;
    QPointer<VuvoDIVApp> window(app);
    start_job(QStringLiteral("USB port scan"), [self, window](const StopToken&, const JobProgress& progress) {
        std::vector<UsbDeviceRecord> records;
        try {
            records = self->scan_usb_devices();
        } catch (const std::exception& e) {
            self->log(QStringLiteral("❌ [USB] Device scan failed: ") + QString::fromUtf8(e.what()));
        }
        progress([window, records] {
            if (!window || !window->hardware_installer) return;  // the window closed meanwhile
            WindowInstaller* installer = window->hardware_installer;
            if (records.empty()) {
                installer->log(QStringLiteral("❌ [HARDWARE] No active VuvoDIV controller (ID 303a / 10c4) detected on the USB bus!"));
                showerror(QStringLiteral("🔌 Hardware Error"),
                          QStringLiteral("No active VuvoDIV controller was detected via USB!\n\nPlease check the USB cable "
                                         "connection and make sure the controller is powered on."));
                if (window) installer->reset_gui_status();
                return;
            }
            auto* selector = new PortSelectorWindow(*installer, window, records);
            selector->show();
        });
    });
}

}  // namespace rc
