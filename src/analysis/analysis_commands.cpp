/*
 * Implements two console commands that return process exit codes and print German text. One lists
 * the serial ports or, given a port, prints a hardware report as JSON. The other loads the
 * firmware database, runs esptool on each image found locally, and puts the results back into the
 * same JSON file. That run works on one document in memory and saves it once at the end, so an
 * exception on the way leaves the file as it was.
 */
#include "analysis/analysis_commands.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <iostream>

#include "analysis/firmware_image.h"
#include "analysis/command_runner.h"
#include "analysis/hardware_analyzer.h"
#include "common/console.h"
#include "common/files.h"
#include "common/settings.h"

namespace rc {

namespace {

// Flushes stdout first, so that on a shared terminal the error appears after the output that led
// up to it.
void err_line(const QString& text) {
    std::fflush(stdout);
    const std::string line = text.toStdString() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// `absent` covers a missing key and an `obj` that is no object. A key that is present but null
// does not count as absent; its value goes through printed_text.
QString text_of(const Json& obj, const char* key, const char* absent) {
    if (!obj.is_object() || !obj.contains(key)) return QString::fromUtf8(absent);
    return QString::fromStdString(printed_text(obj.at(key)));
}

}  // namespace

// Returns 0 for a report, the help text or the port list, 1 when the analysis throws, 2 for wrong
// arguments and 130 when interrupted.
int hardware_analyzer_main(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reefcanvas read-only ESP32 Hardware Analyzer"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption profiles(QStringLiteral("profiles"), QStringLiteral("Pfad zu controller_profiles.json"),
                                      QStringLiteral("PROFILES"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("Timeout pro Kommando"), QStringLiteral("TIMEOUT"),
                                     QStringLiteral("15.0"));
    parser.addOption(profiles);
    parser.addOption(timeout);
    parser.addPositionalArgument(QStringLiteral("port"), QStringLiteral("Serieller Port, z.B. /dev/ttyACM0"), QStringLiteral("[port]"));

    const auto usage_error = [&](const QString& why) {
        err_line(parser.helpText().trimmed());
        err_line(QStringLiteral("hardware_analyzer: error: ") + why);
        return 2;
    };
    // parse() only reports a problem, where process() would print and exit by itself; that keeps
    // the exit codes in this function. Errors come before help, so an unknown option together with
    // --help still returns 2.
    if (!parser.parse(arguments)) return usage_error(parser.errorText());
    if (parser.isSet(help)) {
        console_line(parser.helpText().trimmed());
        return 0;
    }
    // Only the surplus is named: for `/dev/ttyACM0 a b` the message lists `a b`.
    if (parser.positionalArguments().size() > 1)
        return usage_error(QStringLiteral("unrecognized arguments: ") + parser.positionalArguments().mid(1).join(QLatin1Char(' ')));
    bool ok = false;
    const double timeout_s = parser.value(timeout).toDouble(&ok);
    if (!ok) return usage_error(QStringLiteral("argument --timeout: invalid float value: '%1'").arg(parser.value(timeout)));
    // value(0) yields an empty string when no port was given, which selects the port list below.
    const QString port = parser.positionalArguments().value(0);

    if (port.isEmpty()) {
        console_line("Reefcanvas Hardware Analyzer");
        console_line("");
        console_line("Verwendung:");
        console_line("  hardware_analyzer");
        console_line("  hardware_analyzer /dev/ttyACM0");
        console_line("");
        console_line("Erkannte serielle Ports:");
        const std::vector<SerialPortInfo> ports = HardwareAnalyzer::get_ports();
        if (ports.empty()) console_line("  Keine seriellen Ports gefunden.");
        for (const SerialPortInfo& p : ports)
            console_line(QStringLiteral("  %1: %2").arg(p.device, p.description.isEmpty() ? QStringLiteral("n/a") : p.description));
        return 0;
    }

    Json report;
    try {
        // Constructed inside the try, so an exception while setting up is reported like one from
        // the analysis itself.
        HardwareAnalyzer analyzer(timeout_s, parser.value(profiles));
        report = analyzer.analyze(port);
    } catch (const Interrupted&) {
        console_line("\nAbgebrochen.");
        // 128 plus 2, the number of SIGINT, as shells report a command ended by Ctrl+C.
        return 130;
    } catch (const std::exception& e) {
        err_line(QStringLiteral("❌ [HW-ANALYZER] Analyse fehlgeschlagen: ") + QString::fromUtf8(e.what()));
        return 1;
    }
    console_line("");
    console_line("================ HARDWARE ANALYSIS ================");
    console_line(report.dump(2, ' ', false));
    console_line(std::string(52, '='));
    return 0;
}

// An empty result means that no folder is configured; firmware_database_tool_main then ends with
// 1.
QString firmware_database_dir() { return setting("FIRMWARE_DATABASE_DIR", QString()); }

QString find_local_firmware(const QString& database_dir, const QString& controller, const QString& file) {
    if (file.isEmpty() || !is_safe_component(file) || !is_safe_component(controller)) return {};
    const QString path = QDir(database_dir).filePath(controller + QLatin1Char('/') + file);
    return QFileInfo(path).isFile() ? path : QString();
}

int firmware_database_tool_main() {
    const QString dir = firmware_database_dir();
    if (dir.isEmpty()) {
        err_line(QStringLiteral("❌ REEFCANVAS_FIRMWARE_DATABASE_DIR ist nicht gesetzt (Ordner der lokalen Firmware-Datenbank)."));
        return 1;
    }
    const QString file = QDir(dir).filePath(QStringLiteral("firmware_database.json"));
    if (!QFileInfo::exists(file)) {
        console_line(QStringLiteral("❌ Datei nicht gefunden: ") + file);
        return 1;
    }
    const QString rule_eq(70, QLatin1Char('='));
    const QString rule_dash(70, QLatin1Char('-'));
    try {
        QByteArray bytes;
        if (!read_file(file, &bytes)) throw std::runtime_error("cannot read " + file.toStdString());
        Json data;
        std::string error;
        if (!parse_json_text(bytes.toStdString(), &data, &error)) throw std::runtime_error(error);
        if (!data.is_object()) throw std::runtime_error("firmware_database.json: top level is not an object");
        // This is a copy used for checking; a missing key is treated as an empty object. An empty
        // database returns 0 without writing the file.
        const Json controllers = data.contains("controllers") ? data.at("controllers") : Json::object();
        if (!truthy(controllers)) {
            console_line("❌ Keine Controller in der Datenbank gefunden.");
            return 0;
        }
        // A non-empty list or string can pass the check above, but the loop below needs keys to
        // serve as chip names.
        if (!controllers.is_object()) throw std::runtime_error("controllers is not an object");

        console_line("");
        console_line(rule_eq);
        console_line("Reefcanvas Firmware Database Analyzer");
        console_line(rule_eq);
        console_line("");
        console_line(QStringLiteral("📦 Datenbank-Version: ") + text_of(data, "database_version", "unbekannt"));
        console_line(QStringLiteral("📅 Aktualisiert: ") + text_of(data, "updated", "unbekannt"));
        console_line("");

        int total = 0, analyzed = 0, missing = 0, failed = 0;
        const EsptoolJob esptool_job;  // one launcher look-up for every image
        // A reference into `data`, unlike the copy checked above: the changes made in the loop
        // must end up in the document that is saved.
        Json& ctrl_out = data["controllers"];
        for (auto& [chip_key, controller] : ctrl_out.items()) {
            if (!controller.is_object()) throw std::runtime_error("controller " + chip_key + " is not an object");
            const QString chip = QString::fromStdString(chip_key);
            // Looked up once per chip. Without a known address the images are still analyzed, and
            // their results just lack `flash_address`.
            const std::optional<QString> address = flash_address_for(chip);
            console_line("");
            console_line(rule_dash);
            console_line(QStringLiteral("🔌 Controller: ") + text_of(controller, "display_name", chip_key.c_str()));
            console_line(QStringLiteral("🧩 MCU-ID:    ") + chip);
            console_line(QStringLiteral("🎯 Target:    ") + text_of(controller, "micropython_target", ""));
            console_line(QStringLiteral("⭐ Recommended: ") + text_of(controller, "recommended", "n/a"));
            console_line(rule_dash);
            // contains() has to come first, because at() throws on a missing key. A controller
            // skipped here adds nothing to the counters.
            if (!controller.contains("firmwares") || !truthy(controller.at("firmwares"))) {
                console_line("⚠️ Keine Firmware-Einträge");
                continue;
            }
            Json& firmwares = controller.at("firmwares");
            if (!firmwares.is_array()) throw std::runtime_error("firmwares of " + chip_key + " is not a list");
            for (Json& fw : firmwares) {
                if (!fw.is_object()) throw std::runtime_error("a firmware entry of " + chip_key + " is not an object");
                // Each entry counted here goes on to exactly one of missing, analyzed or failed,
                // so after a full run total is their sum: 5 entries with 1 absent and 1 rejected
                // image leave 3 analyzed.
                ++total;
                console_line("");
                console_line(QStringLiteral("📦 ") + text_of(fw, "file", "<kein Dateiname>"));
                console_line(QStringLiteral("   Version: ") + text_of(fw, "version", "<unbekannt>"));
                console_line(QStringLiteral("   Datum:   ") + text_of(fw, "date", "<unbekannt>"));
                // A `file` that is missing or not a string leaves the name empty.
                // find_local_firmware refuses that, so the entry counts as missing and does not
                // abort the run.
                const QString name = fw.contains("file") && fw.at("file").is_string()
                                         ? QString::fromStdString(fw.at("file").get<std::string>())
                                         : QString();
                const QString image = find_local_firmware(dir, chip, name);
                if (image.isEmpty()) {
                    ++missing;
                    console_line("   ⚠️ BIN lokal nicht gefunden");
                    // Only the flag changes; an `analysis` stored by an earlier run stays in the
                    // entry.
                    fw["local_available"] = false;
                    continue;
                }
                console_line(QStringLiteral("   📁 BIN: ") + image);
                fw["local_available"] = true;
                // `info.output` serves both outcomes: on success it is parsed and echoed, on
                // failure it is stored as the error text.
                const ImageInfoResult info = inspect_with_esptool(image);
                if (info.success) {
                    ++analyzed;
                    console_line("   ✅ esptool image-info erfolgreich");
                    Json analysis = parse_esptool_output(info.output);
                    if (address) analysis["flash_address"] = address->toStdString();
                    // Replaces the whole object, so no field of an earlier run survives next to
                    // the new ones.
                    fw["analysis"] = std::move(analysis);
                    for (const QString& line : info.output.split(QLatin1Char('\n'))) {
                        const QString t = line.trimmed();
                        if (!t.isEmpty()) console_line(QStringLiteral("      ") + t);
                    }
                } else {
                    ++failed;
                    console_line("   ⚠️ esptool konnte BIN nicht analysieren");
                    console_line(QStringLiteral("      ") + info.output);
                    // Overwrites earlier results too, so an image that now fails does not keep the
                    // data of a run that succeeded.
                    Json e = Json::object();
                    e["error"] = info.output.toStdString();
                    fw["analysis"] = std::move(e);
                }
            }
        }

        Json summary = Json::object();
        // Local time without a UTC offset.
        summary["last_run"] = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
        summary["total_firmware"] = total;
        summary["analyzed"] = analyzed;
        summary["missing"] = missing;
        summary["failed"] = failed;
        // Sits at the top level of the document, separate from the `analysis` of each firmware
        // entry, and describes the latest run only.
        data["analysis"] = std::move(summary);

        QString write_error;
        // The only write of the run. A failure is thrown to reach the handler below, so the
        // closing summary is printed only once the file has been saved.
        if (!write_file_atomic(file, pretty_json(data, false), &write_error))
            throw std::runtime_error(write_error.toStdString());
        console_line("");
        console_line("💾 Firmware-Datenbank gespeichert:");
        console_line(QStringLiteral("   ") + file);

        console_line("");
        console_line(rule_eq);
        console_line("📊 ANALYSE ABGESCHLOSSEN");
        console_line(rule_eq);
        console_line(QStringLiteral("📦 Firmware gesamt: %1").arg(total));
        console_line(QStringLiteral("✅ Analysiert:      %1").arg(analyzed));
        console_line(QStringLiteral("⚠️ Nicht gefunden:  %1").arg(missing));
        console_line(QStringLiteral("❌ Fehler:          %1").arg(failed));
        console_line(rule_eq);
        // Missing or failed images do not change the exit code; they show up only in the counters
        // and in the file.
        return 0;
    } catch (const std::exception& e) {
        // Collects everything thrown above: an unreadable file, bad JSON, an entry of the wrong
        // type or a failed save. One malformed entry therefore discards the results already
        // gathered for the others.
        err_line(QStringLiteral("❌ Firmware-Datenbank konnte nicht bearbeitet werden: ") + QString::fromUtf8(e.what()));
        return 1;
    }
}

}  // namespace rc
