#include "analysis/serial_ports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include "analysis/command_runner.h"

namespace rc {

namespace {

Json opt(const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(nullptr); }

std::optional<QString> read_sysfs(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString text = QString::fromUtf8(f.readAll()).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<QString> nonempty(const QString& s) {
    if (s.isEmpty()) return std::nullopt;
    return s;
}

// Qt's listing, completed from sysfs on Linux (USB product string, interface, bus path).
std::vector<SerialPortInfo> system_ports() {
    std::vector<SerialPortInfo> out;
    for (const QSerialPortInfo& qt : QSerialPortInfo::availablePorts()) {
        SerialPortInfo p;
        p.device = qt.systemLocation();
        p.description = qt.description();
        p.manufacturer = nonempty(qt.manufacturer());
        p.serial_number = nonempty(qt.serialNumber());
        if (qt.hasVendorIdentifier()) p.vid = usb_id_text(qt.vendorIdentifier());
        if (qt.hasProductIdentifier()) p.pid = usb_id_text(qt.productIdentifier());
        const QString iface_dir = QFileInfo(QStringLiteral("/sys/class/tty/%1/device").arg(qt.portName())).canonicalFilePath();
        if (!iface_dir.isEmpty() && p.vid) {
            const QString usb_dir = QFileInfo(iface_dir).absolutePath();
            p.product = read_sysfs(usb_dir + QStringLiteral("/product"));
            p.interface = read_sysfs(iface_dir + QStringLiteral("/interface"));
            p.location = nonempty(QFileInfo(iface_dir).fileName());
        }
        if (p.vid && p.pid) {
            p.hwid = QStringLiteral("USB VID:PID=%1:%2").arg(*p.vid, *p.pid);
            if (p.serial_number) p.hwid += QStringLiteral(" SER=") + *p.serial_number;
            if (p.location) p.hwid += QStringLiteral(" LOCATION=") + *p.location;
        } else {
            p.hwid = QStringLiteral("n/a");
        }
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace

SerialPortInfo SerialPortInfo::unknown(const QString& device) {
    SerialPortInfo p;
    p.device = device;
    p.description = QStringLiteral("Unknown");
    return p;
}

Json SerialPortInfo::to_json() const {
    Json j = Json::object();
    j["device"] = device.toStdString();
    j["description"] = description.toStdString();
    j["manufacturer"] = opt(manufacturer);
    j["product"] = opt(product);
    j["serial_number"] = opt(serial_number);
    j["vid"] = opt(vid);
    j["pid"] = opt(pid);
    // The unknown-port record carries no hardware id.
    j["hwid"] = hwid.isNull() ? Json(nullptr) : Json(hwid.toStdString());
    j["location"] = opt(location);
    j["interface"] = opt(interface);
    return j;
}

QString usb_id_text(quint16 id) { return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper(); }

PortLister& port_lister() {
    static PortLister lister = system_ports;
    return lister;
}

std::vector<SerialPortInfo> list_serial_ports() { return port_lister() ? port_lister()() : std::vector<SerialPortInfo>{}; }

SerialPortInfo port_info(const QString& port) {
    for (const SerialPortInfo& p : list_serial_ports())
        if (p.device == port) return p;
    return SerialPortInfo::unknown(port);
}

Json PortUsage::to_json() const {
    Json j = Json::object();
    j["busy"] = busy;
    j["process"] = opt(process);
    j["pid"] = opt(pid);
    j["user"] = opt(user);
    return j;
}

PortUsage parse_lsof_fields(const QString& output) {
    PortUsage usage;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('p'))) usage.pid = line.mid(1);
        else if (line.startsWith(QLatin1Char('c'))) usage.process = line.mid(1);
        else if (line.startsWith(QLatin1Char('u'))) usage.user = line.mid(1);
    }
    usage.busy = usage.pid && !usage.pid->isEmpty();
    return usage;
}

PortUsage query_port_usage(const QString& port, const std::function<void(const QStringList&)>& log_command) {
    const QString lsof = find_on_path(QStringLiteral("lsof"));
    if (lsof.isEmpty()) return {};
    const QStringList command{lsof, QStringLiteral("-n"), QStringLiteral("-F"), QStringLiteral("pcu"), QStringLiteral("--"), port};
    if (log_command) log_command(command);
    try {
        return parse_lsof_fields(run_command(command, 3.0).stdout_text);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace rc
