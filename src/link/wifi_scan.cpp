/*
 * Lists the Wi-Fi names a computer sees by running the system's own command-line tool and reading
 * its text output. scan_wifi_for picks the command, runs it as a child process under a time limit
 * and passes the output to the parser for that system. The parsers work on plain text and need no
 * process. The scan blocks its thread and ends early when the job it runs in is asked to stop.
 */
#include "link/wifi_scan.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

#include "common/console.h"
#include "common/child_process.h"
#include "common/jobs.h"
#include "common/platform.h"
#include "link/hardware_network.h"

namespace rc {
namespace {

constexpr int kScanTimeoutMs = 30000;

// Waits for the scan to end: false after kScanTimeoutMs, or at once on `stop`.
bool wait_for_scan(QProcess& proc, const StopToken& stop) {
    // The wait is cut into slices of at most 50 ms so that a stop request is noticed soon; with 20
    // ms left, the last slice is 20 ms.
    QElapsedTimer clock;
    clock.start();
    while (!stop.stop_requested()) {
        const qint64 left = kScanTimeoutMs - clock.elapsed();
        if (left <= 0) return false;
        if (proc.waitForFinished(int(std::min<qint64>(left, 50)))) return true;
        // waitForFinished also returns false for a process that has already ended, so the state
        // decides here and the rest of the limit is not waited out.
        if (proc.state() == QProcess::NotRunning) return true;
    }
    return false;
}

QStringList split_lines(const QString& text) {
    // \r\n has to come first in the pattern: otherwise "a\r\nb" would split twice and give an
    // empty line between.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|\\r|\\n"));
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

void add_unique(QStringList& list, const QString& name) {
    if (!name.isEmpty() && !list.contains(name)) list.append(name);
}

QString failure_text(const QString& system) {
    if (system == QLatin1String("Windows")) return QStringLiteral("Windows WLAN Scan Fehler:");
    if (system == QLatin1String("Darwin")) return QStringLiteral("macOS WLAN Scan Fehler:");
    return QStringLiteral("Linux WLAN Scan Fehler:");
}

}  // namespace

QStringList wifi_scan_command(const QString& system) {
    // With SSID as the only field, an output line is a bare name, which parse_nmcli_ssids relies
    // on: it looks for no field separator.
    if (system == QLatin1String("Linux"))
        return {QStringLiteral("nmcli"), QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("SSID"),
                QStringLiteral("device"), QStringLiteral("wifi"), QStringLiteral("list")};
    if (system == QLatin1String("Windows"))
        return {QStringLiteral("netsh"), QStringLiteral("wlan"), QStringLiteral("show"), QStringLiteral("networks")};
    if (system == QLatin1String("Darwin"))
        return {QStringLiteral("/System/Library/PrivateFrameworks/Apple80211.framework/Versions/Current/Resources/airport"),
                QStringLiteral("-s")};
    return {};
}

QStringList parse_nmcli_ssids(const QString& output) {
    QStringList list;
    for (const QString& line : split_lines(output)) {
        const QString stripped = line.trimmed();
        QString name;
        for (qsizetype i = 0; i < stripped.size(); ++i) {
            // The character after a backslash is taken as it is, so Cafe\: Nord becomes Cafe:
            // Nord. A lone backslash at the end stays.
            if (stripped[i] == QLatin1Char('\\') && i + 1 < stripped.size()) ++i;
            name += stripped[i];
        }
        add_unique(list, name);
    }
    return list;
}

QStringList parse_netsh_ssids(const QString& output, QString* error) {
    QStringList list;
    for (const QString& line : split_lines(output)) {
        const QString stripped = line.trimmed();
        if (!stripped.startsWith(QLatin1String("SSID"))) continue;
        // Only the first colon separates, so "SSID 1 : a:b" gives a:b. BSSID lines do not start
        // with SSID and were skipped above.
        const qsizetype colon = stripped.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            if (error) *error = QStringLiteral("no ':' in the line \"") + stripped + QLatin1Char('"');
            return list;
        }
        add_unique(list, stripped.mid(colon + 1).trimmed());
    }
    return list;
}

QStringList parse_airport_ssids(const QString& output) {
    QStringList list;
    const QStringList lines = split_lines(output);
    // Index 0 is the header, and empty output never enters the loop. The name column is read as 32
    // characters, the longest an SSID can be, and trimming removes its padding.
    for (qsizetype i = 1; i < lines.size(); ++i) add_unique(list, lines[i].left(32).trimmed());
    return list;
}

QStringList scan_wifi_for(const QString& system) {
    const QStringList command = wifi_scan_command(system);
    if (command.isEmpty()) return {};
    const StopToken stop = this_job_stop();
    QProcess proc;
    proc.setProcessChannelMode(QProcess::SeparateChannels);
    prepare_child(proc);
    proc.start(command.first(), command.mid(1));
    QString error;
    if (!proc.waitForStarted(kScanTimeoutMs)) {
        error = proc.errorString();
    } else if (!wait_for_scan(proc, stop)) {
        end_child(proc);
        if (stop.stop_requested()) return {};  // the job ends: nobody reads the list
        error = QStringLiteral("no answer within 30 s");
    } else if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        error = QStringLiteral("exit status %1").arg(proc.exitCode());
    }
    if (!error.isEmpty()) {
        console_line(failure_text(system) + QLatin1Char(' ') + error);
        return {};
    }
    const QByteArray out = proc.readAllStandardOutput();
    if (system == QLatin1String("Windows")) {
        QString text = QString::fromUtf8(out);
        // Bytes that are not valid UTF-8 decode to the replacement character and are dropped: Café
        // with é as the single byte 0x82 becomes Caf.
        text.remove(QChar::ReplacementCharacter);
        QStringList list = parse_netsh_ssids(text, &error);
        if (!error.isEmpty()) console_line(failure_text(system) + QLatin1Char(' ') + error);
        return list;
    }
    const QString text = QString::fromLocal8Bit(out);
    return system == QLatin1String("Darwin") ? parse_airport_ssids(text) : parse_nmcli_ssids(text);
}

QStringList HardwareNetworkManager::scan_wifi_networks() { return scan_wifi_for(platform_system()); }
// The fixed variants try their command on whatever system this is; where the program is absent,
// the start fails, a line goes to the console and the list is empty.
QStringList HardwareNetworkManager::scan_wifi_linux() { return scan_wifi_for(QStringLiteral("Linux")); }
QStringList HardwareNetworkManager::scan_wifi_windows() { return scan_wifi_for(QStringLiteral("Windows")); }
QStringList HardwareNetworkManager::scan_wifi_macos() { return scan_wifi_for(QStringLiteral("Darwin")); }

}  // namespace rc
