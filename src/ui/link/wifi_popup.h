#pragma once
// The Wi-Fi provisioning pop-up: the network name (typed or scanned) and the key, then either the
// installer's hand-over or the USB run that writes the board's wlan.json and restarts the program.
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>

#include <functional>

#include "common/jobs.h"
#include "ui/link/window_network_manager.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace rc {

class WindowHost;
class HostPointer;

class WifiProvisioningPopup : public QWidget {
    Q_OBJECT
public:
    WifiProvisioningPopup(WindowHost& app, WindowNetworkManager& manager);

    // Centres the pop-up (450 x 380) on the main window.
    void follow_main_window();
    // Shows it modal with the keyboard focus (run once, 150 ms after it was built).
    void reveal_window();
    // Closes it after a provision press (no cancel reaches the installer).
    void close_provisioned();

    QComboBox* combo = nullptr;
    QLineEdit* key_entry = nullptr;
    QPushButton* scan_button = nullptr;
    QPushButton* provision_button = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& app_;  // the main window
    std::function<void()> on_cancel_;
    bool provisioned_ = false;
};

// The work of one USB run, a job of the window's runner: port choice, the exchange, then the
// restart (or the error report). `installer_port` is the installer's selected port as read at the
// press. The window is reached only on the UI thread, through the job's `progress`; `window_gone`
// (set when it is destroyed) or `stop` (the window's runner ends) ends the wait for the board's
// network and the run without a restart. The job's thread.
void run_usb_prov(HostPointer app, std::shared_ptr<std::atomic<bool>> window_gone, QString ssid, QString key,
                  QString installer_port, const StopToken& stop, const JobProgress& progress);

}  // namespace rc
