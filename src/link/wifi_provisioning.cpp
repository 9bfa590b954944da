/*
 * Writes a network name and key as wlan.json onto a MicroPython board over its serial port, then
 * resets the board. The credentials become ASCII JSON, the JSON becomes a quoted literal in a
 * two-line program, and the raw REPL runs that program. The exchange blocks its thread and depends
 * on its order: interrupt, raw mode, program, Ctrl-D, reply, and the reset only after a reply
 * without an error.
 */
#include "link/wifi_provisioning.h"

#include <QSerialPort>

#include "common/json.h"
#include "link/raw_repl.h"

namespace rc {
namespace {

constexpr int kBoardReadTimeoutMs = 2000;

bool is_board_port(const SerialPortEntry& p) {
    if (p.vid && (*p.vid == 0x303A || *p.vid == 0x10C4 || *p.vid == 0x1A86)) return true;
    return p.description.toLower().contains(QLatin1String("espressif"));
}

QString cut_description(const QString& port) {
    const qsizetype dash = port.indexOf(QLatin1String(" - "));
    return (dash >= 0 ? port.left(dash) : port).trimmed();
}

}  // namespace

QList<QByteArray> key_byte_forms(const QString& key) {
    if (key.isEmpty()) return {};
    const std::string escaped = compact_json(Json(key.toStdString()), true);  // "…" with escapes
    const QByteArray inner = QByteArray::fromStdString(escaped.substr(1, escaped.size() - 2));
    QByteArray literal = inner;
    literal.replace("\\", "\\\\").replace("'", "\\'");
    return {literal, inner, key.toUtf8()};
}

std::string wlan_json_text(const QString& ssid, const QString& key) {
    Json doc = Json::object();
    doc["ssid"] = ssid.toStdString();
    doc["password"] = key.toStdString();
    return compact_json(doc, true);
}

QByteArray wlan_write_program(const std::string& json) {
    QByteArray literal = QByteArray::fromStdString(json);
    // Backslashes go first: in the other order a'b would become a\\'b, whose quote ends the
    // literal early. Python undoes this one level, so the file receives the JSON text itself.
    literal.replace("\\", "\\\\").replace("'", "\\'");
    return QByteArray("with open('wlan.json','w') as f:\n    f.write('") + literal + "')\n";
}

QString choose_wifi_port(const QString& installer_port, const std::vector<SerialPortEntry>& ports,
                         const QString& system) {
    // "COM7 - USB Serial" is cut to "COM7" and then replaced by the search below, while
    // "/dev/ttyUSB0 - UART" gives "/dev/ttyUSB0" without a look at the list.
    QString port = cut_description(installer_port);
    if (port.isEmpty() || port.contains(QLatin1String("COM"))) {
        const bool linux_system = system.toLower() == QLatin1String("linux");
        QString acm, usb;
        for (const SerialPortEntry& p : ports) {
            if (!is_board_port(p)) continue;
            if (!linux_system) {
                usb = p.device;
                continue;
            }
            const QString name = p.device.toLower();
            if (name.contains(QLatin1String("ttyacm"))) acm = p.device;
            else if (name.contains(QLatin1String("ttyusb"))) usb = p.device;
        }
        port = !acm.isEmpty() ? acm : !usb.isEmpty() ? usb : linux_system ? QStringLiteral("/dev/ttyACM0") : QStringLiteral("COM4");
    }
    return cut_description(port);
}

WifiUsbResult write_wlan_over_usb(const WifiUsbRun& run) {
    const auto trace = [&run](const QString& step) {
        if (run.trace) run.trace(step);
    };
    // A successful run spends 7.8 s in pauses: 2.7 s up to the read and 5.1 s after it.
    const auto pause = [&](double s) {
        trace(QStringLiteral("pause %1").arg(s));
        pause_for(s);
    };
    QSerialPort port;
    configure_serial_port(port, run.port);
    const auto fail = [&](const QString& what) {
        if (port.isOpen()) port.close();
        return WifiUsbResult{WifiUsbOutcome::PortFailed, what};
    };
    if (!port.open(QIODevice::ReadWrite)) return fail(run.port + QStringLiteral(": ") + port.errorString());
    trace(QStringLiteral("open"));
    const auto send = [&](const QByteArray& bytes, QString* error) {
        trace(QStringLiteral("write ") + QString::fromLatin1(bytes.toHex()));
        return write_paced(port, bytes, error);
    };
    const auto discard_input = [&]() {
        trace(QStringLiteral("clear"));
        port.clear(QSerialPort::Input);
        port.readAll();
    };

    QString error;
    trace(QStringLiteral("clear"));
    port.clear(QSerialPort::AllDirections);
    port.readAll();
    if (!send(QByteArray("\x03\x03"), &error)) return fail(error);
    pause(0.6);
    discard_input();
    if (!send(QByteArray(1, kCtrlA), &error)) return fail(error);
    pause(0.6);

    const std::string json = wlan_json_text(run.ssid, run.key);
    run.log(QStringLiteral("✍️ [USB] Brenne wlan.json in den Chip-Kernel..."), QStringLiteral("info"));
    if (!send(wlan_write_program(json), &error)) return fail(error);
    pause(0.5);
    if (!send(QByteArray(1, kCtrlD), &error)) return fail(error);
    pause(1.0);
    trace(QStringLiteral("read"));
    const RawReplReply reply = read_raw_reply(port, kBoardReadTimeoutMs);
    run.console(QStringLiteral("RAW Antwort: ") + printable_bytes(reply.raw, key_byte_forms(run.key)));
    // Silence, a missing marker and a Traceback all end here, before the reset is sent. A failure
    // of this branch's own write is not reported; the result carries the reply's problem.
    if (!reply.ok()) {
        // Leave the board as it was: back to the normal REPL, no reset.
        send(QByteArray(1, kCtrlB), &error);
        port.close();
        trace(QStringLiteral("close"));
        return {WifiUsbOutcome::BoardRefused, reply.problem()};
    }

    // No program is pending after the reply, so this Ctrl-D is a soft reset. The raw REPL stays
    // active through it, which lets the reset program follow without another Ctrl-A.
    if (!send(QByteArray(1, kCtrlD), &error)) return fail(error);
    pause(0.6);
    run.console(QStringLiteral("🔄 [USB] WLAN gespeichert - sende machine.reset()"));
    if (!send(QByteArray(kBoardResetProgram), &error)) return fail(error);
    pause(0.5);
    // This Ctrl-D runs the reset program. Its reply is not read, so Written rests on the reply to
    // the file program.
    if (!send(QByteArray(1, kCtrlD), &error)) return fail(error);
    pause(3.0);
    port.close();
    trace(QStringLiteral("close"));
    run.console(QStringLiteral("🔄 [USB] WLAN gespeichert - starte ESP neu..."));
    pause(1.0);
    run.console(QStringLiteral("🔌 [USB] Port erfolgreich geschlossen. Board-CPU startet jetzt im WLAN..."));
    return {WifiUsbOutcome::Written, {}};
}

}  // namespace rc
