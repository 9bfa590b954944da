/*
 * Takes one board from port name to written image by calling the hooks of a FlashStageRun in a
 * fixed order. The chip from detect selects the catalogue entry, the user's choice narrows it to
 * one firmware record, and that record feeds the download, the refusal check and the address
 * lookup. The board analysis stands beside this chain: its lines are logged and no later step
 * reads them. Each early end returns a FlashStageResult with its own outcome, and errors derived
 * from std::exception are turned into one as well.
 */
#include "provisioning/flash_stage.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "analysis/firmware_manager.h"
#include "common/platform.h"
#include "provisioning/win_installer.h"

namespace rc {
namespace {

// An empty hook drops the line, so a run without a log still works.
void say(const std::function<void(const QString&)>& to, const QString& line) {
    if (to) to(line);
}

QString text_of(const Json& value) { return QString::fromStdString(printed_text(value)); }

}  // namespace

// Throws when `info` is not an object; run_until_flash calls it inside the analysis guard, so
// there the error costs only these lines and not the flash.
QStringList analysis_match_lines(const Json& info) {
    if (!info.is_object()) throw std::runtime_error("the analysis report's controller record is not an object");
    const auto named = [&info](const char* key) {
        return info.contains(key) ? text_of(info[key]) : QStringLiteral("UNKNOWN");
    };
    QString confidence = QStringLiteral("0.00");
    // A number is rounded to two decimals, 0.8734 giving "0.87"; a value of another type is
    // printed as it is.
    if (info.contains("confidence")) {
        const Json& c = info["confidence"];
        confidence = c.is_number() ? QString::number(c.get<double>(), 'f', 2) : text_of(c);
    }
    const QString mapping = info.contains("mapping") ? text_of(info["mapping"]) : QStringLiteral("{}");
    return {QStringLiteral("🧠 [HW-ANALYZER] Controller Match: ") + named("status"),
            QStringLiteral("🧠 [HW-ANALYZER] Controller: ") + named("display_name"),
            QStringLiteral("🧠 [HW-ANALYZER] Confidence: ") + confidence,
            QStringLiteral("🧠 [HW-ANALYZER] Mapping: ") + mapping};
}

// Used for the log line only: run.flash gets `arguments` without the launcher in front.
QStringList flash_command_line(bool appimage_mode, const QStringList& launcher, const QStringList& arguments) {
    return (appimage_mode ? QStringList{QStringLiteral("esptool")} : launcher) + arguments;
}

bool is_flash_address(const QString& address) {
    // \A and \z bind the whole string. With $ in place of \z, a trailing newline would still
    // match. "0x10000" passes; "0x", "0X10000", "10000" and "0x10000 " do not.
    static const QRegularExpression re(QStringLiteral("\\A0x[0-9A-Fa-f]+\\z"));
    return re.match(address).hasMatch();
}

// The hooks log, phase and get_online_firmware may be empty. The others are called unchecked, and
// an empty std::function throws std::bad_function_call, which the guards below turn into a logged
// analysis error, Error or FlashError, depending on the step.
FlashStageResult run_until_flash(const FlashStageRun& run) {
    const auto log = [&run](const QString& line) { say(run.log, line); };
    const auto phase = [&run](InstallPhase value) {
        if (run.phase) run.phase(value);
    };
    FlashStageResult result;
    try {
        phase(InstallPhase::Detect);
        log(QStringLiteral("🔌 [INSTALLER] Analysiere Verbindung auf %1...").arg(run.port));
        phase(InstallPhase::Detect);
        const std::optional<IdentifiedChip> hardware = run.detect(run.port);
        if (!hardware) {
            log(QStringLiteral("❌ [INSTALLER] Keine kompatible Hardware auf %1 erkannt.").arg(run.port));
            result.outcome = FlashStageOutcome::NoBoard;
            return result;
        }
        // Kept exactly as the detector gave it, because it is the catalogue key; the trimmed,
        // lower-case form is made further down for the flash itself.
        const QString chip_type = hardware->chip;
        result.chip = chip_type;
        log(QStringLiteral("🔍 [HARDWARE] Controller: ") + hardware->name);
        log(QStringLiteral("🔍 [HARDWARE] MCU-ID: ") + chip_type);

        log(QStringLiteral("🧠 [HW-ANALYZER] Starte Hardware-Analyse..."));
        // The analysis has a guard of its own so that a failing report is logged and the run goes
        // on to the catalogue.
        try {
            const Json analysis = run.analyze(run.port);
            log(QStringLiteral("🧠 [HW-ANALYZER] Analyse abgeschlossen."));
            // A report without a controller record becomes an empty object, which logs as
            // "UNKNOWN", "UNKNOWN", "0.00" and "{}" and does not throw.
            const Json info = analysis.is_object() && analysis.contains("controller") ? analysis["controller"] : Json::object();
            for (const QString& line : analysis_match_lines(info)) log(line);
        } catch (const std::exception& e) {
            log(QStringLiteral("❌ [HW-ANALYZER] Fehler: ") + QString::fromUtf8(e.what()));
        }

        log(QStringLiteral("📡 [CLOUD] Frage Firmware-Schnittstelle für MCU '%1' an...").arg(chip_type));
        phase(InstallPhase::Firmware);
        // Without the hook the null Json takes the same path as a chip that has no entry.
        const Json controller = run.get_online_firmware ? run.get_online_firmware(chip_type) : Json();
        if (!truthy(controller)) {
            log(QStringLiteral("❌ [INSTALLER] No firmware database entry for ") + chip_type);
            result.outcome = FlashStageOutcome::NoCatalogue;
            return result;
        }
        log(QStringLiteral("✅ [INSTALLER] Firmware database loaded for ") + chip_type);

        phase(InstallPhase::SelectFirmware);
        const Json selected = run.choose_firmware(controller);
        if (!truthy(selected)) {
            log(QStringLiteral("❌ [INSTALLER] No firmware selected."));
            result.outcome = FlashStageOutcome::NoChoice;
            return result;
        }

        phase(InstallPhase::Download);
        std::optional<QString> image;
        // Only FirmwareRefused is caught here and ends as Rejected. Any other download error
        // passes to the outer guard and ends as Error.
        try {
            image = run.download(selected);
        } catch (const FirmwareRefused& e) {
            log(QStringLiteral("❌ [FLASH] Firmware image rejected: ") + QString::fromUtf8(e.what()));
            result.outcome = FlashStageOutcome::Rejected;
            return result;
        }
        if (!image || image->isEmpty()) {
            log(QStringLiteral("[INSTALLER] No firmware selected."));
            result.outcome = FlashStageOutcome::InvalidFirmware;
            return result;
        }
        phase(InstallPhase::Download);
        // The check needs the downloaded image, and it must come before the address lookup and
        // esptool: a reason returned here ends the run with the board unwritten.
        if (const std::optional<QString> reason = run.refusal(*image, selected)) {
            log(QStringLiteral("❌ [FLASH] Firmware image rejected: ") + *reason);
            result.outcome = FlashStageOutcome::Rejected;
            return result;
        }

        // This inner guard separates FlashError from the outer Error. It also covers the steps
        // after esptool has returned, so FlashError alone does not tell whether the image was
        // written.
        try {
            const QString flash_chip = chip_type.trimmed().toLower();
            const QString file_name = QFileInfo(*image).fileName();
            log(QStringLiteral("🧩 [FLASH] Detected MCU: ") + flash_chip);
            log(QStringLiteral("🧩 [FLASH] Firmware: ") + file_name);
            bool warned = false;
            // The callback holds references to locals of this block, so flash_address must call it
            // before returning and must not keep it. A reported problem does not end the run: the
            // returned address is still used if it passes the check below.
            const QString address = run.flash_address(flash_chip, *image, selected, [&](const QString& problem) {
                warned = true;
                log(QStringLiteral("⚠️ [FLASH] Flash-Adresse konnte nicht aus DB gelesen werden: ") + problem);
            });
            if (!is_flash_address(address)) {
                // Only an address reaches esptool: a catalogue value such as "--erase-all" would be an option.
                log(QStringLiteral("❌ [FLASH] Invalid flash address \"%1\" (expected 0x and hex digits); nothing was written.")
                        .arg(address));
                result.outcome = FlashStageOutcome::Rejected;
                return result;
            }
            // Logged only without a warning, since after one the address cannot be said to come
            // from the database.
            if (!warned) log(QStringLiteral("📍 [FLASH] Flash-Adresse aus DB: ") + address);
            log(run.appimage_mode ? QStringLiteral("🧩 [FLASH] AppImage mode: using bundled esptool")
                                  : QStringLiteral("🧩 [FLASH] Program mode: using the esptool found for this program"));
            // One list serves both the logged command and run.flash, which keeps the log true to
            // what is run.
            const QStringList arguments = win_installer::flash_arguments(flash_chip, run.port, *image, address);
            log(QStringLiteral("🛠 [FLASH] Command: ") +
                flash_command_line(run.appimage_mode, run.launcher, arguments).join(QLatin1Char(' ')));
            phase(InstallPhase::Flash);
            log(QStringLiteral("🪟 [FLASH] Windows installer backend"));
            QString stderr_text;
            const int status = run.flash(arguments, &stderr_text);
            if (status != 0) {
                log(QStringLiteral("❌ [FLASH] Error:\n") + stderr_text);
                result.outcome = FlashStageOutcome::FlashFailed;
                return result;
            }
            log(QStringLiteral("✅ [FLASH] MicroPython Firmware written successfully"));
            phase(InstallPhase::Upload);
            // The pause belongs to this stage: the caller gets Flashed about five seconds after
            // the write, and the worker thread is blocked until then.
            pause_for(5.0);
        } catch (const std::exception& e) {
            result.error = QString::fromUtf8(e.what());
            log(QStringLiteral("❌ [FLASH] Critical Error: ") + result.error);
            result.outcome = FlashStageOutcome::FlashError;
            return result;
        }
    } catch (const std::exception& e) {
        // Reached by errors from detect, the catalogue, the choice, the download and the refusal
        // check. Nothing is logged here; the text travels in `error` for the caller to report.
        result.error = QString::fromUtf8(e.what());
        result.outcome = FlashStageOutcome::Error;
        return result;
    }
    result.outcome = FlashStageOutcome::Flashed;
    return result;
}

}  // namespace rc
