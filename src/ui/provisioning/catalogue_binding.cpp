// The firmware catalogue's part of a provisioning run: the catalogue entry of the chip, the
// selector over the main window, the download into the cache, the flash gate and the address.
#include "analysis/firmware_manager.h"
#include "provisioning/flash_stage.h"
#include "ui/analysis/firmware_windows.h"
#include "ui/provisioning/installation_run.h"

#include <memory>

namespace rc {

void bind_firmware_catalogue(FlashStageRun& stage, const QString& base_dir, const std::function<void(const QString&)>& log,
                             QWidget* window, const StopToken& stop) {
    // One catalogue object per run, made when the run first asks for the catalogue.
    auto manager = std::make_shared<std::unique_ptr<FirmwareManager>>();
    stage.get_online_firmware = [manager, base_dir, log, window, stop](const QString& chip) {
        *manager = std::make_unique<FirmwareManager>(base_dir, log, window, &qt_firmware_windows());
        (*manager)->stop = stop;
        return (*manager)->get_online_firmware(chip);
    };
    stage.choose_firmware = [manager](const Json& controller) { return (*manager)->open_firmware_selector(controller); };
    stage.download = [manager](const Json& firmware) { return (*manager)->download_firmware(firmware); };
    stage.refusal = [](const QString& image, const Json& firmware) { return flash_refusal(image, firmware); };
    stage.flash_address = [base_dir](const QString& chip, const QString& image, const Json& firmware,
                                     const std::function<void(const QString&)>& warn) {
        // The catalogue's own warning line names the file and the reason; the run's line quotes it.
        const auto reason = [&warn](const QString& line) {
            warn(QString(line).remove(QStringLiteral("⚠️ [FIRMWARE] ")));
        };
        return program_flash_address(base_dir, chip, image, reason, firmware);
    };
}

}  // namespace rc
