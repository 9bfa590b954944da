#pragma once
// Listing the Wi-Fi networks the computer sees, through the system's own command: the argument
// lists and the readers of their text output. The network list holds each non-empty name once,
// in the order the output first shows it.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace rc {

// The command of a system ("Linux", "Windows", "Darwin"): program first; empty for other systems.
QStringList wifi_scan_command(const QString& system);

// nmcli -t: every line stripped, its terse escapes ("\:" and "\\") undone.
QStringList parse_nmcli_ssids(const QString& output);
// netsh: lines starting "SSID" (after stripping), the text after the first ":". A line without ":"
// ends the reading with *error set; the names before it are returned.
QStringList parse_netsh_ssids(const QString& output, QString* error = nullptr);
// airport -s: every line but the header, its first 32 characters stripped.
QStringList parse_airport_ssids(const QString& output);

// Runs the system's listing (30 s at most) and reads it. Failures print the system's failure line
// on the console and give the names gathered so far (none when the command failed).
QStringList scan_wifi_for(const QString& system);

}  // namespace rc
