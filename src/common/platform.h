#pragma once
// What the program asks of the operating system in one place, with seams for tests: the system's
// name, pauses of worker threads, and the list of serial ports.
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace rc {

// "Linux", "Windows", "Darwin" (macOS) or the kernel's own name on other systems.
QString platform_system();
// Tests: answer `name` instead of the real system (an empty name restores the real one).
void set_platform_system_override(const QString& name);

// Every fixed pause of a worker goes through here. Tests replace it (record, shorten).
void pause_for(double seconds);
// The same pause, ending early once `wake` returns true (asked every 20 ms). A test's hook takes it
// like any other pause.
void pause_for(double seconds, const std::function<bool()>& wake);
using PauseHook = std::function<void(double seconds)>;
void set_pause_hook(PauseHook hook);  // empty: real sleeps again

// One serial port as the system lists it. USB identities are absent for ports that have none.
struct SerialPortEntry {
    QString device;        // "/dev/ttyACM0", "COM5"
    QString description;   // "" when the system gives none
    std::optional<int> vid;
    std::optional<int> pid;
    QString manufacturer;
    QString product;       // the USB product string, "" without
    QString serial_number;
    QString hwid;          // "USB VID:PID=10C4:EA60 SER=0001 LOCATION=1-1.2" style, "" without
    QString location;      // USB interface path as the kernel names it ("1-1.2:1.0"), "" without
    QString interface;     // the USB interface string, "" without
};

// The serial ports of the system, in the system's order. Tests install a lister to offer ports
// (for example a pty that stands for a USB board); Qt does not list ptys.
std::vector<SerialPortEntry> list_serial_ports();
using PortLister = std::function<std::vector<SerialPortEntry>()>;
void set_port_lister(PortLister lister);  // empty: the system's list again

}  // namespace rc
