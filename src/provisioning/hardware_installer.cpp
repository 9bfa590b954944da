/*
 * Holds the installer's paths and run state, and lists the serial ports that may carry a
 * controller. The constructor fills the paths from the base folder and the settings without
 * requiring the files to exist; missing_controller_files looks at the disk when it is called.
 * scan_usb_devices filters the port list, gives each kept port a vendor and a stable id, and asks
 * get_port_usage who holds it. Messages go through log to the console and then to a virtual hook
 * that a subclass can connect to a window.
 */
#include "provisioning/hardware_installer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "analysis/command_runner.h"
#include "analysis/serial_ports.h"
#include "common/console.h"
#include "common/platform.h"
#include "common/settings.h"

namespace rc {
namespace {

// Applies to each lsof call, and a scan makes one call per kept port: four ports can hold the
// caller for up to about 8 s.
constexpr double kLsofTimeoutS = 2.0;

// A hit has two effects in scan_usb_devices: it makes the port a candidate and supplies the vendor
// name shown for it.
std::optional<QString> known_vendor(std::optional<int> vid) {
    if (!vid) return std::nullopt;
    switch (*vid) {
    case 0x303A: return QStringLiteral("Espressif");
    case 0x10C4: return QStringLiteral("Silicon Labs");
    case 0x1A86: return QStringLiteral("QinHeng Electronics");
    default: return std::nullopt;
    }
}

// Pads to four digits, so 0x43 gives "0043"; an absent id reads "0000", which keeps the shape of
// the stable id.
QString hex4(std::optional<int> id) { return QString::number(id.value_or(0), 16).rightJustified(4, QLatin1Char('0')).toUpper(); }

}  // namespace

// Decides from its arguments alone. A program at "/tmp/.mount_x/usr/bin/app" gives
// "/tmp/.mount_x/usr/bin" even with an empty `appimage`; otherwise `app_base_dir` comes back
// unchanged.
QString installer_base_dir(const QString& appimage, const QString& program_file, const QString& app_base_dir) {
    const QString absolute = QFileInfo(program_file).absoluteFilePath();
    if (!appimage.isEmpty() || absolute.contains(QLatin1String("/tmp/.mount_"))) return QFileInfo(absolute).absolutePath();
    return app_base_dir;
}

// Needs the QCoreApplication object to exist, since Qt has no argument list before that.
QString installer_base_dir(const QString& app_base_dir) {
    const QStringList args = QCoreApplication::arguments();
    return installer_base_dir(qEnvironmentVariable("APPIMAGE"), args.isEmpty() ? QString() : args.front(), app_base_dir);
}

HardwareInstaller::HardwareInstaller(const QString& dir) : base_dir(dir) { init_paths(); }

HardwareInstaller::~HardwareInstaller() = default;

// Runs inside the constructor and therefore writes with console_line: a call to log there would
// reach this class's empty log_to_window and not a subclass's.
void HardwareInstaller::init_paths() {
    success = false;
    // base_dir must already be set, as it is the fallback when the setting is absent.
    controller_files_dir = setting("CONTROLLER_FILES_DIR", base_dir);
    const QDir files(controller_files_dir);
    boot_py_path = files.filePath(QStringLiteral("boot.py"));
    main_path = files.filePath(QStringLiteral("main.mpy"));
    effects_path = files.filePath(QStringLiteral("hardware_effects.mpy"));
    preset_manager_path = files.filePath(QStringLiteral("preset_manager.mpy"));
    controller_profiles_path = files.filePath(QStringLiteral("controller_profiles.json"));
    console_line(QStringLiteral("🔥 INSTALLER BASE_DIR: ") + base_dir);
    console_line(QStringLiteral("🔥 INSTALLER BOOT: ") + boot_py_path);
    console_line(QStringLiteral("🔥 INSTALLER MAIN: ") + main_path);
    console_line(QStringLiteral("🔥 INSTALLER EFFECTS: ") + effects_path);
    console_line(QStringLiteral("🔥 INSTALLER PRESET MANAGER: ") + preset_manager_path);
    console_line(QStringLiteral("🔥 INSTALLER PROFILES: ") + controller_profiles_path);
    const QFileInfo main_file(main_path);
    // The + operators bind tighter than the conditional, so the folder and the setting's name are
    // printed only when main.mpy is missing; otherwise the line ends with the size in bytes.
    console_line(QStringLiteral("🔥 INSTALLER MAIN SIZE: ") +
                 (main_file.isFile() ? QString::number(main_file.size())
                                     : QStringLiteral("fehlt (Controller-Dateien-Ordner: ") + controller_files_dir +
                                           QStringLiteral(", Einstellung CONTROLLER_FILES_DIR)")));
    repair_mode = false;
    // mkpath also succeeds when the folder is already there. On failure cache_dir keeps its value
    // and construction goes on.
    cache_dir = QDir(QDir::homePath()).filePath(QStringLiteral(".config/Reefcanvas/cache"));
    if (!QDir().mkpath(cache_dir)) console_line(QStringLiteral("⚠️ [INSTALLER] Cache-Ordner nicht anlegbar: ") + cache_dir);
}

void HardwareInstaller::log(const QString& message) const {
    console_line(message);
    log_to_window(message);
}

// Does nothing here, so the base class can be used without a window.
void HardwareInstaller::log_to_window(const QString&) const {}

// Outside Linux the system's name is returned before any file is looked at. The Arch marker is
// tested first and wins if both files exist.
QString HardwareInstaller::detect_linux_distro(const QString& root) const {
    const QString system = platform_system();
    if (system.toLower() != QLatin1String("linux")) return system;
    const QDir etc(QDir(root).filePath(QStringLiteral("etc")));
    if (QFileInfo::exists(etc.filePath(QStringLiteral("arch-release")))) return QStringLiteral("Linux (Arch Linux 🐧)");
    if (QFileInfo::exists(etc.filePath(QStringLiteral("debian_version")))) return QStringLiteral("Linux (Debian/Ubuntu)");
    return QStringLiteral("Linux (Generic)");
}

void HardwareInstaller::receive_wifi(const QString& ssid, const QString& key) {
    wifi_ssid = ssid;
    wifi_key = key;
    // Set after both values, so code on this thread that sees the flag finds the name and key
    // filled in.
    wifi_ready = true;
    log(QStringLiteral("📶 WLAN übernommen: ") + ssid);
}

// The order of the braced list is the order of the result. A folder bearing one of these names
// counts as missing, because isFile is false for it.
QStringList HardwareInstaller::missing_controller_files() const {
    QStringList missing;
    for (const QString& path : {boot_py_path, main_path, effects_path, preset_manager_path, controller_profiles_path})
        if (!QFileInfo(path).isFile()) missing << QFileInfo(path).fileName();
    return missing;
}

// Returns what it has gathered when the port listing or a later step throws: the error is logged,
// and records pushed before it are kept.
std::vector<UsbDeviceRecord> HardwareInstaller::scan_usb_devices() const {
    std::vector<UsbDeviceRecord> records;
    const bool linux_system = platform_system().toLower() == QLatin1String("linux");
    try {
        for (const SerialPortEntry& p : list_serial_ports()) {
            UsbDeviceRecord r;
            r.device = p.device;
            // "n/a" is the port list's mark for no description; emptied here, it lets the "USB
            // Serial Device" fallback below take effect.
            const QString description = p.description == QLatin1String("n/a") ? QString() : p.description;
            r.vid = p.vid;
            r.pid = p.pid;
            r.manufacturer = p.manufacturer;
            r.serial = p.serial_number;
            r.hwid = p.hwid;
            r.location = p.location;
            const std::optional<QString> vendor = known_vendor(r.vid);
            const QString lower = description.toLower();
            // A known vendor id is enough. Without one the description decides: "CP2102 USB to
            // UART" qualifies through "cp210".
            bool candidate = vendor.has_value();
            for (const char* word : {"espressif", "cp210", "ch340", "ch341"})
                candidate = candidate || lower.contains(QLatin1String(word));
            const QString device = r.device.toLower();
            // Only Linux filters, and there both tests must pass: /dev/ttyUSB0 with vendor 0x10C4
            // stays, /dev/ttyS0 goes. On other systems every listed port is kept. Skipping here
            // also saves the lsof call for dropped ports.
            if (linux_system && (!candidate || !(device.contains(QLatin1String("ttyusb")) ||
                                                 device.contains(QLatin1String("ttyacm")))))
                continue;
            r.name = description.isEmpty() ? QStringLiteral("USB Serial Device") : description;
            r.product = description;
            r.vendor = vendor ? *vendor : !r.manufacturer.isEmpty() ? r.manufacturer : QStringLiteral("Unknown");
            // With ids 0x1A86 and 0x7523 and no serial number this gives "1A86:7523:" followed by
            // the hardware id.
            r.stable_id = hex4(r.vid) + QLatin1Char(':') + hex4(r.pid) + QLatin1Char(':') +
                          (r.serial.isEmpty() ? r.hwid : r.serial);
            const PortUsage usage = get_port_usage(r.device);
            r.busy = usage.busy;
            r.busy_process = usage.process;
            r.busy_pid = usage.pid;
            r.busy_user = usage.user;
            records.push_back(std::move(r));
        }
    } catch (const std::exception& e) {
        log(QStringLiteral("❌ [USB] Device scan failed: ") + QString::fromUtf8(e.what()));
    }
    return records;
}

// Starts from a default PortUsage and returns it on other systems, without lsof, or after a
// non-zero exit; a failed check therefore does not keep the port out of the list.
PortUsage HardwareInstaller::get_port_usage(const QString& device) const {
    PortUsage usage;
    if (platform_system().toLower() != QLatin1String("linux")) return usage;
    const QString lsof = find_on_path(QStringLiteral("lsof"));
    if (lsof.isEmpty()) return usage;
    try {
        // -F asks for machine-readable fields, here process id, command and user, which
        // parse_lsof_fields expects; -n skips host name lookups, and "--" makes lsof take the
        // device as a name even if it begins with a dash.
        const CommandResult run =
            run_command({lsof, QStringLiteral("-n"), QStringLiteral("-F"), QStringLiteral("pcu"), QStringLiteral("--"), device},
                        kLsofTimeoutS);
        if (run.returncode != 0) return usage;
        usage = parse_lsof_fields(run.stdout_text);
    } catch (const std::exception& e) {
        log(QStringLiteral("⚠️ [USB] Port usage check failed for ") + device + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    return usage;
}

}  // namespace rc
