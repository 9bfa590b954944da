#pragma once
// The chip detector: runs esptool's chip-id on a port and tells which ESP32 answers, with its MAC
// address. Blocks its caller for the tool run (bounded by a time-out); call it off the UI thread.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace rc {

struct DetectedHardware {
    QString chip;                // "esp32c3", "esp32c5", "esp32s3", "esp32s2", "esp32h2" or "esp32"
    QString name;                // "ESP32-C3", ..., "ESP32-D0WD", "ESP32"
    std::optional<QString> mac;  // "AA:BB:CC:DD:EE:FF", or none
    QString port;                // as passed to detect
    QString raw_output;          // stdout, "\n", stderr
};

struct ChipIdentity {
    QString chip;
    QString name;
};

class HardwareDetector {
public:
    // The time-out of one chip-id run comes from the setting CHIP_DETECT_TIMEOUT_S (60 s).
    explicit HardwareDetector(std::function<void(const QString&)> logger = {});
    HardwareDetector(std::function<void(const QString&)> logger, double timeout_s);

    void log(const QString& message) const;
    // The command of this call (AppImage mode: `esptool` on PATH; otherwise the program's
    // esptool launcher), logging the mode.
    QStringList _get_esptool_command(const QString& port) const;
    static std::optional<ChipIdentity> _normalize_chip(const QString& output);
    static std::optional<QString> _extract_mac(const QString& output);
    // The chip on `port`, or nothing (every failure is logged).
    std::optional<DetectedHardware> detect(const QString& port) const;

    std::function<void(const QString&)> logger;
    double timeout_s = 60.0;
};

}  // namespace rc
