/*
 * Turns the system's port list into report records and finds out through lsof which process holds
 * a port. The list and the single lookup both fetch the ports afresh and share one converter, so a
 * port has the same form in either. Absent USB facts travel as empty optionals and become JSON
 * null only on output.
 */
#include "analysis/serial_ports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "analysis/command_runner.h"

namespace rc {

namespace {

Json opt(const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(nullptr); }

// Empty text counts as absent, so the report shows null instead of "".
std::optional<QString> nonempty(const QString& s) {
    if (s.isEmpty()) return std::nullopt;
    return s;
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

// Padding comes before upper-casing: 0x403 gives "0403", 0x1a86 gives "1A86".
QString usb_id_text(quint16 id) { return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper(); }

SerialPortInfo port_info_of(const SerialPortEntry& e) {
    SerialPortInfo p;
    p.device = e.device;
    p.description = e.description;
    p.manufacturer = nonempty(e.manufacturer);
    p.product = nonempty(e.product);
    p.serial_number = nonempty(e.serial_number);
    if (e.vid) p.vid = usb_id_text(quint16(*e.vid));
    if (e.pid) p.pid = usb_id_text(quint16(*e.pid));
    // A listed port without a hardware id gets text here, which keeps it distinct from the null of
    // an unlisted port.
    p.hwid = e.hwid.isEmpty() ? QStringLiteral("n/a") : e.hwid;
    p.location = nonempty(e.location);
    p.interface = nonempty(e.interface);
    return p;
}

std::vector<SerialPortInfo> list_serial_port_infos() {
    std::vector<SerialPortInfo> out;
    for (const SerialPortEntry& e : list_serial_ports()) out.push_back(port_info_of(e));
    return out;
}

SerialPortInfo port_info(const QString& port) {
    for (const SerialPortEntry& e : list_serial_ports())
        if (e.device == port) return port_info_of(e);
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
        // The first character tags the field: "p812", "cminicom", "u1000" give pid 812, process
        // minicom, user 1000. Lines with other tags fall through.
        if (line.startsWith(QLatin1Char('p'))) usage.pid = line.mid(1);
        else if (line.startsWith(QLatin1Char('c'))) usage.process = line.mid(1);
        else if (line.startsWith(QLatin1Char('u'))) usage.user = line.mid(1);
    }
    // Empty output leaves the pid unset, and a bare "p" line sets it to empty text; neither counts
    // as busy.
    usage.busy = usage.pid && !usage.pid->isEmpty();
    return usage;
}

PortUsage query_port_usage(const QString& port, const std::function<void(const QStringList&)>& log_command) {
    const QString lsof = find_on_path(QStringLiteral("lsof"));
    if (lsof.isEmpty()) return {};
    // The "--" ends the options, so a port name starting with a dash is still read as a file.
    const QStringList command{lsof, QStringLiteral("-n"), QStringLiteral("-F"), QStringLiteral("pcu"), QStringLiteral("--"), port};
    if (log_command) log_command(command);
    try {
        return parse_lsof_fields(run_command(command, 3.0).stdout_text);
    } catch (const std::exception&) {
        // Callers cannot tell a failed query from a free port.
        return {};
    }
}

}  // namespace rc
