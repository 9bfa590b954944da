#pragma once
// The installer object: home of controller provisioning. It holds the controller files to upload,
// the state of a provisioning run, the Wi-Fi credentials handed over by the Wi-Fi pop-up, and the
// subsystem's one log. Construction never fails; missing controller files are reported when a run
// checks them (missing_controller_files).
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "analysis/serial_ports.h"

namespace rc {

// One serial port that may carry a controller, as the port selection lists it.
struct UsbDeviceRecord {
    QString device;
    QString name;  // the description, "USB Serial Device" when there is none
    std::optional<int> vid, pid;
    QString vendor;  // known vendor name, else the manufacturer, else "Unknown"
    QString manufacturer, product, serial, hwid, location;
    QString stable_id;  // "10C4:EA60:0001" (serial, or the hardware id without one)
    bool busy = false;
    std::optional<QString> busy_process, busy_pid, busy_user;
};

// The installer's base folder: the program file's folder in an AppImage run (APPIMAGE set, or the
// program file under "/tmp/.mount_"), otherwise the main window's program folder.
QString installer_base_dir(const QString& appimage, const QString& program_file, const QString& app_base_dir);
// The same for this run of the program (APPIMAGE from the environment, the program file from the
// command line).
QString installer_base_dir(const QString& app_base_dir);

// Widget-free: the window side (setup entry, port selection, the run, the restart pop-up) is
// WindowInstaller in ui/provisioning, which also gives log() its window.
class HardwareInstaller {
public:
    explicit HardwareInstaller(const QString& dir);  // a base folder
    virtual ~HardwareInstaller();

    // Console line, then the window's log at level "info" (log_to_window). Any thread.
    void log(const QString& message) const;
    // "Linux (Arch Linux 🐧)", "Linux (Debian/Ubuntu)", "Linux (Generic)", or the system's name.
    // `root` is where /etc lies (tests).
    QString detect_linux_distro(const QString& root = QStringLiteral("/")) const;
    // The Wi-Fi pop-up's hand-over in installer mode. The key is never logged.
    void receive_wifi(const QString& ssid, const QString& key);
    // The controller files that are not there (file names), in upload order.
    QStringList missing_controller_files() const;
    // The serial ports that may carry a controller, with who holds them (blocks: one port-owner
    // query per kept port, 2 s each at most; call it off the UI thread).
    std::vector<UsbDeviceRecord> scan_usb_devices() const;
    // Who holds the port: `lsof` on Linux (2 s; a non-zero exit means free), never busy elsewhere.
    PortUsage get_port_usage(const QString& device) const;

    QString base_dir;
    bool success = false;
    QString controller_files_dir;  // setting CONTROLLER_FILES_DIR, default base_dir
    QString boot_py_path, main_path, effects_path, preset_manager_path, controller_profiles_path;
    bool repair_mode = false;
    QString cache_dir;
    QString wifi_ssid;
    QString wifi_key;
    bool wifi_ready = false;
    // The serial port of the current or last installation; may hold " - " and a description.
    QString selected_port;
    QString port;

protected:
    // The window's log line of log(); nothing without a window. Any thread.
    virtual void log_to_window(const QString& message) const;

private:
    void init_paths();
};

}  // namespace rc
