/*
 * Identifies the chip on a port by reading the text that esptool prints. detect builds the
 * command, runs it under one or both spellings of the subcommand, joins the two output streams and
 * searches them for a chip name and a MAC address. The chip comes from a fixed table whose order
 * matters, because the plain "esp32" is part of every longer name. A failure at any step is logged
 * and comes back as an empty optional, so callers need no guard for std::exception.
 */
#include "provisioning/hardware_detector.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <array>

#include "analysis/command_runner.h"
#include "common/settings.h"

namespace rc {
namespace {

// One table row: up to two spellings to look for, then the chip key and the display name. The
// spellings must be lower case, as the output is lowered before the search; an unused second one
// is nullptr.
struct ChipRow {
    std::array<const char*, 2> tests;
    const char* chip;
    const char* name;
};
// First matching row wins; the last catches any ESP32.
constexpr std::array<ChipRow, 7> kChipRows{{
    {{"esp32-c3", "esp32c3"}, "esp32c3", "ESP32-C3"},
    {{"esp32-c5", "esp32c5"}, "esp32c5", "ESP32-C5"},
    {{"esp32-s3", "esp32s3"}, "esp32s3", "ESP32-S3"},
    {{"esp32-s2", "esp32s2"}, "esp32s2", "ESP32-S2"},
    {{"esp32-h2", "esp32h2"}, "esp32h2", "ESP32-H2"},
    {{"esp32-d0wd", nullptr}, "esp32", "ESP32-D0WD"},
    {{"esp32", nullptr}, "esp32", "ESP32"},
}};

}  // namespace

// The setting is read once, here; changing it later does not affect a detector that already
// exists.
HardwareDetector::HardwareDetector(std::function<void(const QString&)> log_fn)
    : HardwareDetector(std::move(log_fn), setting_int("CHIP_DETECT_TIMEOUT_S", 60)) {}

HardwareDetector::HardwareDetector(std::function<void(const QString&)> log_fn, double timeout)
    : logger(std::move(log_fn)), timeout_s(timeout) {}

void HardwareDetector::log(const QString& message) const {
    if (logger) logger(message);
}

// The subcommand must stay last: detect logs the last element as the spelling in use. A
// program-mode result is the launcher followed by, for example, "--port /dev/ttyUSB0 chip-id".
QStringList HardwareDetector::_get_esptool_command(const QString& port) const {
    const QStringList args{QStringLiteral("--port"), port, QStringLiteral("chip-id")};
    // A program path that does not exist on disk also counts as AppImage mode, even with APPIMAGE
    // unset.
    const bool appimage = !qEnvironmentVariable("APPIMAGE").isEmpty() ||
                          !QFileInfo::exists(QCoreApplication::applicationFilePath());
    if (appimage) {
        log(QStringLiteral("🧩 [ESPSCAN] AppImage-Modus: benutze eingebettetes esptool"));
        // When PATH has no esptool the bare name is kept, so the failure shows up when detect runs
        // the command and is logged there.
        const QString found = find_on_path(QStringLiteral("esptool"));
        return QStringList{found.isEmpty() ? QStringLiteral("esptool") : found} + args;
    }
    const QStringList launcher = esptool_command();
    log(QStringLiteral("🧩 [ESPSCAN] Programm-Modus: esptool über ") + launcher.join(QLatin1Char(' ')));
    return launcher + args;
}

// The outer loop runs over the table, so row order decides and not the position in the text:
// output naming both ESP32-S3 and ESP32-C3 gives "esp32c3".
std::optional<ChipIdentity> HardwareDetector::_normalize_chip(const QString& output) {
    const QString lower = output.toLower();
    for (const ChipRow& row : kChipRows)
        for (const char* test : row.tests)
            if (test && lower.contains(QLatin1String(test)))
                return ChipIdentity{QString::fromLatin1(row.chip), QString::fromLatin1(row.name)};
    return std::nullopt;
}

// Takes the first "MAC:" followed by six hex pairs, so "MAC: aa:bb:cc:dd:ee:ff" gives
// "AA:BB:CC:DD:EE:FF". The label is matched in upper case only.
std::optional<QString> HardwareDetector::_extract_mac(const QString& output) {
    static const QRegularExpression mac(QStringLiteral("MAC:\\s*([0-9A-Fa-f]{2}(?::[0-9A-Fa-f]{2}){5})"));
    const QRegularExpressionMatch m = mac.match(output);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toUpper();
}

std::optional<DetectedHardware> HardwareDetector::detect(const QString& port) const {
    log(QStringLiteral("🔌 [ESPSCAN] Analysiere Verbindung auf %1...").arg(port));
    try {
        const QStringList command = _get_esptool_command(port);
        // esptool 4 refuses "chip-id" and knows only "chip_id": the second spelling gets its own
        // command line in the log.
        bool first = true;
        // The callback runs once per spelling tried, and `first` keeps the notice about the other
        // spelling out of the first run. The time-out applies to each run, so with 60 s a
        // detection needing both can take about 120 s.
        const CommandResult run = run_esptool_either_spelling(
            [this, &first](const QStringList& c) {
                if (!first) log(QStringLiteral("🧩 [ESPSCAN] esptool kennt den Befehl nur als ") + c.last());
                first = false;
                log(QStringLiteral("🛠 [ESPSCAN] Command: ") + c.join(QLatin1Char(' ')));
                return run_command(c, timeout_s);
            },
            command, QStringLiteral("chip-id"));
        // Output of a failed run is logged but not searched, so a chip name inside an error
        // message does not count as a detection.
        if (run.returncode != 0) {
            log(QStringLiteral("❌ [ESPSCAN] Hardware-Abfrage fehlgeschlagen! Code: %1").arg(run.returncode));
            if (!run.stdout_text.isEmpty()) log(QStringLiteral("📤 [ESPSCAN] stdout:\n") + run.stdout_text);
            if (!run.stderr_text.isEmpty()) log(QStringLiteral("📥 [ESPSCAN] stderr:\n") + run.stderr_text);
            return std::nullopt;
        }
        // Both streams are searched. The newline keeps the end of stdout from running into the
        // start of stderr and forming a false match.
        const QString output = run.stdout_text + QLatin1Char('\n') + run.stderr_text;
        log(QStringLiteral("📝 [ESPSCAN] Erkennungs-Output:\n") + output);
        const std::optional<ChipIdentity> chip = _normalize_chip(output);
        if (!chip) {
            log(QStringLiteral("❌ [ESPSCAN] Unbekannter ESP-Chip."));
            return std::nullopt;
        }
        // A missing MAC address is no failure; the field just stays empty.
        DetectedHardware hw{chip->chip, chip->name, _extract_mac(output), port, output};
        log(QStringLiteral("✅ [HARDWARE] %1 erfolgreich erkannt").arg(hw.name));
        return hw;
    } catch (const std::exception& e) {
        log(QStringLiteral("❌ [ESPSCAN] Kritischer Fehler bei Hardware-Erkennung: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

}  // namespace rc
