/*
 * Answers questions about the system, pauses and serial ports, from a test's replacement when one
 * is set and from the real system otherwise. One mutex guards all three replacements. The pause
 * hook and the port lister are copied under it and called after it is released, so a slow one
 * blocks no other thread and may itself call the setters.
 */
#include "common/platform.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSysInfo>

#include <algorithm>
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

// A file that cannot be opened reads as empty, the same as an absent attribute. Trimming removes
// the newline that ends sysfs values.
QString read_sysfs(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).trimmed();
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
        // USB product, interface and bus path from sysfs (Linux); absent elsewhere.
        const QString iface_dir =
            QFileInfo(QStringLiteral("/sys/class/tty/%1/device").arg(info.portName())).canonicalFilePath();
        // canonicalFilePath() resolves the symbolic link and is empty when the path does not
        // exist. For a path ending in "1-1.2/1-1.2:1.0", the product comes from the parent
        // "1-1.2", the interface string from "1-1.2:1.0" itself, and that last name is the
        // location.
        if (!iface_dir.isEmpty() && e.vid) {
            e.product = read_sysfs(QFileInfo(iface_dir).absolutePath() + QStringLiteral("/product"));
            e.interface = read_sysfs(iface_dir + QStringLiteral("/interface"));
            e.location = QFileInfo(iface_dir).fileName();
        }
        if (e.vid && e.pid) {
            // Pads to four upper-case digits: 0x403 becomes "0403". The serial number and location
            // are added only when known, and without both identifiers hwid stays empty.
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
    // Other kernel names only get a capital first letter: "freebsd" becomes "Freebsd".
    return kernel.isEmpty() ? kernel : kernel.left(1).toUpper() + kernel.mid(1);
}

void set_platform_system_override(const QString& name) {
    std::lock_guard lock(seam_mutex());
    system_override() = name;
}

void pause_for(double seconds) { pause_for(seconds, {}); }

void pause_for(double seconds, const std::function<bool()>& wake) {
    PauseHook hook;
    {
        std::lock_guard lock(seam_mutex());
        hook = pause_hook();
    }
    // A hook gets the full length asked for and replaces the whole wait; `wake` is not asked then.
    if (hook) {
        hook(seconds);
        return;
    }
    using namespace std::chrono;
    // The steady clock keeps the end fixed when the wall clock is changed.
    const auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    for (;;) {
        // Asked before the time is checked, so even a pause of zero or negative length asks once.
        if (wake && wake()) return;
        const auto now = steady_clock::now();
        if (now >= end) return;
        // Sleeps in slices of at most 20 ms so that `wake` is asked again soon. The last slice is
        // cut to the time left: with 5 ms to go it asks for 5 ms.
        std::this_thread::sleep_for(std::min<steady_clock::duration>(end - now, milliseconds(20)));
    }
}

void set_pause_hook(PauseHook hook) {
    std::lock_guard lock(seam_mutex());
    pause_hook() = std::move(hook);
}

// An installed lister replaces the system's list entirely; the two are not merged.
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
