#pragma once
// The main window's installer: the widget-free HardwareInstaller plus its window side (the setup
// entry's hand-over, the port selection, the provisioning run, the restart pop-up). Its log lines
// also reach the window's log view. UI thread unless a member says otherwise.
#include <QPointer>
#include <QString>

#include <functional>

#include "common/jobs.h"
#include "provisioning/hardware_installer.h"

class QPushButton;

namespace rc {

class WindowHost;
struct WindowLinkParts;

class WindowInstaller : public HardwareInstaller {
public:
    // `app`: the main window; may be null (nothing is shown then). `base_dir`: the program's files.
    // `relabel_setup_button` gives the setup button the label the discovery state says;
    // `link_parts` makes what the Wi-Fi hand-over's network manager is built with.
    WindowInstaller(WindowHost* app, const QString& base_dir, std::function<void()> relabel_setup_button,
                    std::function<WindowLinkParts()> link_parts);

    // The setup entry's hand-over (setup_entry.cpp): no port, "" or "COM4" open the port
    // selection; any other port starts the run on it.
    void start_flashing_sequence(const QString& usb_port = QString());
    // Starts the provisioning run on `port` (installation_run.cpp); returns at once.
    void execute_installation(const QString& port);
    // Scans the USB ports off the UI thread, then shows the port selection window (or the
    // no-device box).
    void open_port_selection_window();
    // Gives the setup button back as the discovery state says.
    void reset_gui_status();
    // The restart pop-up (restart_popup.cpp).
    void restart_application();

    // True from the start of its provisioning run until the run has ended (after a completed run:
    // until the restart). Any thread.
    bool installation_running() const { return run.running(); }

    WindowHost* app = nullptr;
    // The provisioning run's state, shared with the run's job and its completion.
    RunFlag run;
    // The setup button a run keeps busy (set by the window once the button exists; null before).
    QPointer<QPushButton> setup_button;
    std::function<WindowLinkParts()> link_parts;

protected:
    void log_to_window(const QString& message) const override;

private:
    std::function<void()> relabel_setup_button_;
};

}  // namespace rc
