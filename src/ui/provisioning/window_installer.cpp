// The installer's window side: the setup entry's hand-over, the port selection and the run's start.
#include "ui/provisioning/window_installer.h"

#include <QPointer>

#include "common/jobs.h"
#include "ui/provisioning/installation_run.h"
#include "ui/provisioning/port_selector.h"
#include "ui/theme/cyber_messagebox.h"
#include "ui/window_host.h"

namespace rc {

// Decides how a provisioning run gets its port and starts it. A usable port goes straight from
// start_flashing_sequence to execute_installation; otherwise a job scans the USB bus and passes
// its records back through the progress callback, which opens the port selection or an error box.
// The main window may be null, so the members that use it test it first.
WindowInstaller::WindowInstaller(WindowHost* app_window, const QString& base_dir, std::function<void()> relabel_setup_button,
                                 std::function<WindowLinkParts()> make_link_parts)
    : HardwareInstaller(installer_base_dir(app_window ? base_dir : QString())),
      app(app_window),
      link_parts(std::move(make_link_parts)),
      relabel_setup_button_(std::move(relabel_setup_button)) {}

void WindowInstaller::log_to_window(const QString& message) const {
    if (app) app->log_message(message, QStringLiteral("info"));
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
    // Takes the window by reference, which is why a null app has to be turned away above.
    start_installation(*app, *this, usb_port);
}

void WindowInstaller::reset_gui_status() {
    // Calling an empty std::function throws, so an installer built without this callback does
    // nothing here.
    if (relabel_setup_button_) relabel_setup_button_();
}

void WindowInstaller::open_port_selection_window() {
    WindowInstaller* self = this;
    HostPointer window(app);
    start_job(QStringLiteral("USB port scan"), [self, window](const StopToken&, const JobProgress& progress) {
        std::vector<UsbDeviceRecord> records;
        try {
            // A scan that throws is logged and leaves the list empty, so the step below still runs
            // and ends in the no-device box.
            records = self->scan_usb_devices();
        } catch (const std::exception& e) {
            self->log(QStringLiteral("❌ [USB] Device scan failed: ") + QString::fromUtf8(e.what()));
        }
        // Widgets may be made only on the UI thread, so the worker hands this step over; the
        // records are copied into it because the job's own list ends with the job.
        progress([self, window, records] {
            if (!window) return;  // the window closed meanwhile (and its installer with it)
            WindowInstaller* installer = self;
            if (records.empty()) {
                installer->log(QStringLiteral("❌ [HARDWARE] No active VuvoDIV controller (ID 303a / 10c4) detected on the USB bus!"));
                showerror(QStringLiteral("🔌 Hardware Error"),
                          QStringLiteral("No active VuvoDIV controller was detected via USB!\n\nPlease check the USB cable "
                                         "connection and make sure the controller is powered on."));
                // Tested again because the window may have closed by the time the error box
                // returns, and the setup button would be gone with it.
                if (window) installer->reset_gui_status();
                return;
            }
            auto* selector = new PortSelectorWindow(*installer, window.widget(), records);
            selector->show();
        });
    });
}

}  // namespace rc
