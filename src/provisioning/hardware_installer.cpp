#include "provisioning/hardware_installer.h"

#include "app/main_window.h"
#include "common/console.h"

namespace rc {

HardwareInstaller::HardwareInstaller(VuvoDIVApp* app_window) : app(app_window) {}
HardwareInstaller::~HardwareInstaller() = default;

void HardwareInstaller::log(const QString& message) const {
    console_line(message);
    if (app) app->log_message(message, QStringLiteral("info"));
}

void HardwareInstaller::receive_wifi(const QString& ssid, const QString& key) {
    wifi_ssid = ssid;
    wifi_key = key;
    wifi_ready = true;
    log(QStringLiteral("📶 WLAN übernommen: ") + ssid);
}

}  // namespace rc
