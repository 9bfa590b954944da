#pragma once
// The main window's network managers: the widget-free controller link (link/hardware_network.h)
// with the window as its host, plus the Wi-Fi pop-up (wifi_popup.cpp).
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "common/jobs.h"
#include "link/hardware_network.h"
#include "link/wifi_credentials.h"

class QComboBox;
class QLineEdit;
class QWidget;

namespace rc {

class LinkHost;
class WindowHost;

// What a network manager of the main window is built with: the window (its log view, the parent
// of the pop-up), the window as the controller link sees it, and the port the installer selected
// last (asked at a provision press; empty without one).
struct WindowLinkParts {
    WindowHost* window = nullptr;
    std::shared_ptr<LinkHost> link_host;
    std::function<QString()> installer_port;
};

// A network manager of the main window: the controller link with the window as its host, plus the
// Wi-Fi pop-up (its scan button and provision press). UI thread unless a member says otherwise.
class WindowNetworkManager : public HardwareNetworkManager {
public:
    explicit WindowNetworkManager(WindowLinkParts parts);

    WindowHost* app = nullptr;
    // Set by the provisioning sequence on its own manager: receives (network name, key).
    std::function<void(const std::string&, const std::string&)> installer_callback;

    // The pop-up's scan button: lists off the UI thread, then fills combo_ssid.
    void refresh_wifi_list();
    // Opens the Wi-Fi pop-up; returns once it is built.
    void open_wifi_popup();
    // The pop-up's provision button.
    void send_provisioning();
    // True while this manager's USB run is under way; a second one is refused meanwhile. Any thread.
    bool usb_provisioning_running() const { return usb_run.running(); }
    // The USB run's state, shared with its job.
    RunFlag usb_run;

    QPointer<QComboBox> combo_ssid;  // fields of the pop-up opened last
    QPointer<QLineEdit> entry_key;
    QPointer<QWidget> wifi_popup;
    // Installer mode: called when the user closes the pop-up without provisioning.
    std::function<void()> installer_cancel_callback;
    // How long a key's trip into the credential store may take before it counts as unanswered.
    int key_store_wait_ms = kKeyStoreWaitMs;

private:
    std::function<QString()> installer_port_;
};

}  // namespace rc
