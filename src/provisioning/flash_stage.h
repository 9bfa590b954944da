#pragma once
// The provisioning run up to the flash, on the run's worker thread: identify the chip, analyse the
// board read-only (logged only), fetch the catalogue entry, let the user choose an image, download
// it, check it may be flashed, find its address, flash it. The pieces it calls come as hooks (the
// installer fills them with the detector, analyser, catalogue and platform layer); what the window
// shows for each early end is the caller's business.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "common/json.h"
#include "provisioning/install_phase.h"

namespace rc {

// The four lines that report the analysis's controller match: status and name ("UNKNOWN" when
// absent), the confidence with two decimals ("0.00" when absent), the mapping ("{}" when absent);
// a null value reads "None".
QStringList analysis_match_lines(const Json& controller_info);

// The flash command as logged: `esptool` in AppImage mode, else the program's own esptool
// launcher `launcher`, then esptool's `arguments` (win_installer::flash_arguments).
QStringList flash_command_line(bool appimage_mode, const QStringList& launcher, const QStringList& arguments);

// True when `address` may be given to esptool as the flash address: "0x" and one or more hex
// digits, nothing else.
bool is_flash_address(const QString& address);

struct IdentifiedChip {
    QString chip;  // as the detector gives it (the catalogue key)
    QString name;  // display name
};

struct FlashStageRun {
    QString port;
    std::function<void(const QString&)> log;
    std::function<void(const QString&)> console;
    std::function<void(InstallPhase phase)> phase;  // overlay phase (posted to the UI by the filler)

    std::function<std::optional<IdentifiedChip>(const QString& port)> detect;
    std::function<Json(const QString& port)> analyze;                   // the report; may throw
    std::function<Json(const QString& chip)> get_online_firmware;      // null or {} when none
    std::function<Json(const Json& controller)> choose_firmware;       // null when none was chosen
    // None: unusable entry. Throws on failure; FirmwareRefused (the bytes may not be flashed) ends
    // the run as Rejected.
    std::function<std::optional<QString>(const Json& firmware)> download;
    // Why the image must not be flashed, or none.
    std::function<std::optional<QString>(const QString& image, const Json& firmware)> refusal;
    // The flash address of the image for the (lower-cased, trimmed) chip; `warn` gets a reading problem.
    // An address that is not "0x" and hex digits ends the run (Rejected) before esptool is started.
    std::function<QString(const QString& chip, const QString& image, const Json& firmware,
                          const std::function<void(const QString&)>& warn)>
        flash_address;
    bool appimage_mode = false;
    QStringList launcher;  // the program's esptool command (program mode), for the logged command
    // Runs esptool with `arguments` (the same list the logged command shows); the exit status, with
    // the tool's standard error in *stderr_text.
    std::function<int(const QStringList& arguments, QString* stderr_text)> flash;
};

enum class FlashStageOutcome {
    Flashed,          // written; the run goes on after the pause
    NoBoard,          // the detector found nothing
    NoCatalogue,      // no catalogue entry for the chip
    NoChoice,         // the selector was closed without a choice
    InvalidFirmware,  // the chosen entry lacks its address or file name
    Rejected,         // the image or its flash address failed the flash check; nothing was written
    FlashFailed,      // esptool ended with a non-zero status
    FlashError,       // an error inside the flash stage (logged as critical)
    Error,            // an error of a called piece outside the stage's guards (`error`, not logged yet)
};

struct FlashStageResult {
    FlashStageOutcome outcome = FlashStageOutcome::Error;
    QString chip;
    QString error;
};

FlashStageResult run_until_flash(const FlashStageRun& run);

}  // namespace rc
