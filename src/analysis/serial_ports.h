#pragma once
// Serial ports with their USB identity, and who holds a port (lsof). Widget-free; the port-owner
// query blocks for up to 3 s, so call it from a worker.
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "common/json.h"
#include "common/platform.h"

namespace rc {

// One serial port as the system lists it. `vid`/`pid` are four upper-case hex digits.
struct SerialPortInfo {
    QString device;
    QString description;
    std::optional<QString> manufacturer, product, serial_number, vid, pid;
    QString hwid;
    std::optional<QString> location, interface;

    // The record of a port that is not listed: description "Unknown", everything else null.
    static SerialPortInfo unknown(const QString& device);
    // The report form, keys in the fixed order.
    Json to_json() const;
};

// Four upper-case hexadecimal digits, zero-padded ("1A86").
QString usb_id_text(quint16 id);

// The system's serial ports with USB identities, in the system's order (ports without USB ids
// included). They come from the one port lister (common/platform.h), which tests replace to offer
// a pty as a USB board.
std::vector<SerialPortInfo> list_serial_port_infos();
// The report record of one listed port.
SerialPortInfo port_info_of(const SerialPortEntry& entry);
// The listed record whose device equals `port` exactly, else the unknown-port record.
SerialPortInfo port_info(const QString& port);

// Who holds a port, as lsof's field output names it.
struct PortUsage {
    bool busy = false;
    std::optional<QString> process, pid, user;
    Json to_json() const;
};

// Reads lsof's "-F pcu" field output: "p", "c" and "u" lines set pid, process and user (the last
// value listed wins); busy when the pid is non-empty.
PortUsage parse_lsof_fields(const QString& output);

// Asks `lsof -n -F pcu -- port` (found on PATH on each call, 3 s time-out) who holds the port.
// No lsof: the default record, nothing run. Any failure of the query gives the default record.
// `log_command` (optional) receives the command line before it runs.
PortUsage query_port_usage(const QString& port, const std::function<void(const QStringList&)>& log_command = {});

}  // namespace rc
