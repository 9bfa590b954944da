#pragma once
// Writing the user's Wi-Fi credentials to the board over USB: the board's `wlan.json`, the program
// that writes it through the raw REPL, the choice of the serial port, and the exchange itself.
// Widget-free; the exchange runs on a worker thread.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "common/platform.h"

namespace rc {

// {"ssid": "…", "password": "…"}: one line, every character outside ASCII (and every control
// character) as a \u escape, so the text is printable ASCII.
std::string wlan_json_text(const QString& ssid, const QString& key);

// The two-line program that writes `json` to wlan.json: the JSON text as a single-quoted literal
// (backslashes doubled, single quotes escaped), lines ended by a line feed.
QByteArray wlan_write_program(const std::string& json);
// The forms in which `key` may show up in bytes that come back from the board (as typed, as a JSON
// escape, as a literal inside a program), to be hidden before such bytes are shown.
QList<QByteArray> key_byte_forms(const QString& key);

// The one-line program that resets the board after wlan.json was written (line ended by a line feed).
inline constexpr char kBoardResetProgram[] = "import machine; machine.reset()\n";

// The serial port of the board: the installer's port (cut at the first " - ") unless it is empty
// or a "COM" name; otherwise the last matching port of the list (Espressif, Silicon Labs or
// QinHeng vendor id, or "espressif" in the description), on Linux a ttyACM before a ttyUSB; with
// none, "/dev/ttyACM0" on Linux and "COM4" elsewhere.
QString choose_wifi_port(const QString& installer_port, const std::vector<SerialPortEntry>& ports,
                         const QString& system);

// One USB run: what it sends and whom it tells.
struct WifiUsbRun {
    QString port;
    QString ssid;
    QString key;
    std::function<void(const QString& message, const QString& level)> log;  // the log view
    std::function<void(const QString& line)> console;                      // diagnostic lines
    std::function<void(const QString& step)> trace;                        // optional: tests
};

enum class WifiUsbOutcome {
    Written,       // the board confirmed wlan.json and was reset; the port is closed
    BoardRefused,  // the board answered with an error or not at all; it was left as it was
    PortFailed,    // the port could not be opened, written or read
};

struct WifiUsbResult {
    WifiUsbOutcome outcome = WifiUsbOutcome::PortFailed;
    QString error;  // why it failed; never holds the key
};

// The exchange from opening the port to its closing and the two lines after it. Blocking; pauses
// go through pause_for().
WifiUsbResult write_wlan_over_usb(const WifiUsbRun& run);

}  // namespace rc
