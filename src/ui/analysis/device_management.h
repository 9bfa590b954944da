#pragma once
// The system-management window of an installed controller (repair, refresh, Wi-Fi, soft reset)
// and the controller operations behind its buttons. UI thread; each controller GET runs as a job
// on the main window's runner, and its reply is handled on the UI thread when the job completes
// (the window is closed first). What it asks of the main window (the repair run, the Wi-Fi pop-up,
// keeping the board's identity) goes up as its signals.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QWidget;

namespace rc {

class WindowHost;
struct ControllerReply;

class DeviceManagement : public QObject {
    Q_OBJECT
public:
    explicit DeviceManagement(WindowHost& app);

    WindowHost& app;
    QPointer<QWidget> management_window;   // the window built last (null once it is gone)
    QPointer<QLabel> device_status_label;  // its status label
    bool status_label_built = false;       // a window was built at least once
    QPointer<QPushButton> btn_repair, btn_refresh, btn_wifi, btn_reset, btn_close;
    // The board id read last, kept here while the main window has no place of its own for it.
    std::string hardware_id;

    void open_device_management();
    void refresh_after_close(QWidget* win);
    void refresh_device_state();
    void refresh_device_status();
    void soft_reset();
    void repair_firmware();

signals:
    // "🛠 REPAIR FIRMWARE": the installation in repair mode. Without a receiver the repair is
    // reported missing.
    void repair_requested();
    // "📡 CHANGE WLAN": the Wi-Fi pop-up.
    void wifi_requested();
    // A /api/hardware_id reply was read: the board's id and network name (before the reply is shown).
    void identity_read(const std::string& hardware_id, const std::string& ssid);

private:
    void center_system_management(QWidget* win);
    void close_and(QWidget* win, void (DeviceManagement::*action)());
    void open_wifi();
    // GET of `path` with the 3 s time-out as the job `name`; `done` gets the reply on the UI thread
    // (not after the window's end; a stopped request replies without an answer).
    void get_from_controller(const QString& name, const std::string& address, const std::string& path,
                             std::function<void(const ControllerReply&)> done);
    // Stores a /api/hardware_id reply in the main window and gives the decoded reply as text;
    // throws with the error text.
    std::string store_identity(const ControllerReply& reply);
};

}  // namespace rc
