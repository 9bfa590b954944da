#pragma once
// Read-only analysis of the ESP32 board on a serial port: port identity and holder, chip and flash
// identity (esptool), partition table, installed firmware, a WLED board's JSON interface, PWM
// capability of the chip family, and the match against the known controller profiles. The report
// is written as hardware_analysis.json. Every call blocks (esptool runs, HTTP): run it on a worker.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "analysis/command_runner.h"
#include "analysis/serial_ports.h"
#include "common/json.h"

namespace rc {

// Where the WLED probe looks (the access point of a WLED board); setting WLED_HOST.
QString wled_host();

// Decodes the 3 KiB partition-table region: every 32-byte slot with the magic AA 50 becomes one
// entry {label, type, subtype, offset, size, offset_int, size_int}; other slots are skipped.
Json decode_partition_table(const QByteArray& region);
// Firmware signatures found in `data`, by family ("wled", "reefcanvas", "esphome") in table order.
Json scan_firmware_signatures(const QByteArray& data);

class HardwareAnalyzer {
public:
    // LEDC channel count by chip family.
    static const std::vector<std::pair<QString, int>>& PWM_CHANNELS();

    // `timeout` is raised to at least 3 s. An empty `profile_path` means: look for the file.
    explicit HardwareAnalyzer(double timeout = 15.0, const QString& profile_path = QString());
    virtual ~HardwareAnalyzer() = default;

    double timeout = 15.0;
    std::optional<QString> profile_path;
    Json profiles = Json::object();
    bool profiles_loaded = false;

    // One console line (standard output).
    static void log(const QString& message);

    // The whole run; writes the report file beside the profiles file (else in the working folder)
    // and returns the report. A failed esptool run (time-out, not startable) throws.
    Json analyze(const QString& port);
    // Where the report of this analyzer goes.
    QString report_path() const;

    // Controller profiles.
    static std::optional<QString> find_profiles();
    void load_profiles();
    static Json extract_mapping(const Json& profile);
    static QString normalize(const Json& value);
    Json match_controller(const Json& parsed, const Json& usb) const;

    // Ports and child commands. `run` logs the command line; without a time-out it uses `timeout`.
    virtual CommandResult run(const QStringList& command, std::optional<double> timeout_s = std::nullopt);
    static std::vector<SerialPortInfo> get_ports();
    SerialPortInfo get_port_info(const QString& port) const;
    PortUsage get_port_usage(const QString& port);
    static QStringList get_esptool_command();

    // Chip and flash identification.
    static std::optional<QString> first_match(const QString& text, const QStringList& patterns);
    Json analyze_esptool(const QString& port);

    // Partition table and firmware.
    Json read_partition_table(const QString& port);
    std::optional<QByteArray> read_flash_region(const QString& port, qint64 offset, qint64 size);
    Json detect_firmware(const QString& port, const Json& partitions);

    // WLED probe. query_json/post_json give a JSON object or null, never throw, never log.
    static Json query_json(const QString& url, double timeout_s = 2.0);
    static Json post_json(const QString& url, const Json& payload, double timeout_s = 2.0);
    Json analyze_wled(const QString& host = QStringLiteral("4.3.2.1"), int retries = 5, double retry_delay = 1.0);

    // Chip family and PWM capability.
    static std::optional<QString> get_esp_family(const std::optional<QString>& chip_name);
    Json analyze_pwm(const std::optional<QString>& chip_name) const;
};

}  // namespace rc
