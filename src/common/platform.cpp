#include "common/platform.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSysInfo>

#include <chrono>
#include <mutex>
#include <thread>

namespace rc {
namespace {

std::mutex& seam_mutex() {
    static std::mutex m;
    return m;
}
QString& system_override() {
    static QString name;
    return name;
}
PauseHook& pause_hook() {
    static PauseHook hook;
    return hook;
}
PortLister& port_lister() {
    static PortLister lister;
    return lister;
}

// The USB location as the kernel names the interface's device ("1-1.2"), from sysfs.
QString usb_location(const QString& port_name) {
    const QFileInfo link(QStringLiteral("/sys/class/tty/") + port_name + QStringLiteral("/device"));
    if (!link.exists()) return {};
    QString path = link.canonicalFilePath();  // .../usb1/1-1/1-1.2/1-1.2:1.0/(ttyUSB0)
    for (int i = 0; i < 4 && !path.isEmpty(); ++i) {
        const QString name = QFileInfo(path).fileName();
        if (name.contains(QLatin1Char(':'))) return name.section(QLatin1Char(':'), 0, 0);
        path = QFileInfo(path).path();
    }
    return {};
}

std::vector<SerialPortEntry> system_ports() {
    std::vector<SerialPortEntry> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortEntry e;
        e.device = info.systemLocation();
        e.description = info.description();
        e.manufacturer = info.manufacturer();
        e.serial_number = info.serialNumber();
        if (info.hasVendorIdentifier()) e.vid = info.vendorIdentifier();
        if (info.hasProductIdentifier()) e.pid = info.productIdentifier();
        e.location = usb_location(info.portName());
        if (e.vid && e.pid) {
            const auto hex4 = [](int id) { return QString::number(id, 16).rightJustified(4, QLatin1Char('0')).toUpper(); };
            e.hwid = QStringLiteral("USB VID:PID=") + hex4(*e.vid) + QLatin1Char(':') + hex4(*e.pid);
            if (!e.serial_number.isEmpty()) e.hwid += QStringLiteral(" SER=") + e.serial_number;
            if (!e.location.isEmpty()) e.hwid += QStringLiteral(" LOCATION=") + e.location;
        }
        ports.push_back(std::move(e));
    }
    return ports;
}

}  // namespace

QString platform_system() {
    {
        std::lock_guard lock(seam_mutex());
        if (!system_override().isEmpty()) return system_override();
    }
    const QString kernel = QSysInfo::kernelType();  // "linux", "winnt", "darwin", ...
    if (kernel == QLatin1String("linux")) return QStringLiteral("Linux");
    if (kernel == QLatin1String("winnt")) return QStringLiteral("Windows");
    if (kernel == QLatin1String("darwin")) return QStringLiteral("Darwin");
    return kernel.isEmpty() ? kernel : kernel.left(1).toUpper() + kernel.mid(1);
}

void set_platform_system_override(const QString& name) {
    std::lock_guard lock(seam_mutex());
    system_override() = name;
}

void pause_for(double seconds) {
    PauseHook hook;
    {
        std::lock_guard lock(seam_mutex());
        hook = pause_hook();
    }
    if (hook) {
        hook(seconds);
        return;
    }
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void set_pause_hook(PauseHook hook) {
    std::lock_guard lock(seam_mutex());
    pause_hook() = std::move(hook);
}

std::vector<SerialPortEntry> list_serial_ports() {
    PortLister lister;
    {
        std::lock_guard lock(seam_mutex());
        lister = port_lister();
    }
    return lister ? lister() : system_ports();
}

void set_port_lister(PortLister lister) {
    std::lock_guard lock(seam_mutex());
    port_lister() = std::move(lister);
}

}  // namespace rc
