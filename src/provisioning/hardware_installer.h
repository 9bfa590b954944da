#pragma once
// The installer object: home of controller provisioning. It keeps the port of the current or last
// installation, the Wi-Fi credentials handed over by the Wi-Fi pop-up, and the subsystem's log.
#include <QString>

namespace rc {

class VuvoDIVApp;

class HardwareInstaller {
public:
    explicit HardwareInstaller(VuvoDIVApp* app);
    virtual ~HardwareInstaller();

    // Console line, then the main window's log at level "info" (any thread).
    void log(const QString& message) const;
    // The Wi-Fi pop-up's hand-over in installer mode. The key is never logged.
    void receive_wifi(const QString& ssid, const QString& key);

    VuvoDIVApp* app = nullptr;
    // The serial port of the current or last installation; may hold " - " and a description.
    QString selected_port;
    QString wifi_ssid;
    QString wifi_key;
    bool wifi_ready = false;
};

}  // namespace rc
