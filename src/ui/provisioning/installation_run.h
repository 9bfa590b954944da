#pragma once
// One provisioning run from the port to the restart: the blocking steps on a worker thread of its
// own (identification, analysis, catalogue, download, flash, upload, reset, boot wait), everything
// the user sees on the UI thread (overlay, selector, Wi-Fi pop-up, boxes). One run at a time.
#include <QString>

#include <functional>

class QWidget;

namespace rc {

class WindowInstaller;
class VuvoDIVApp;
struct FlashStageRun;

// Fills the run's catalogue steps (catalogue entry, selector, download, image check, flash
// address) with the firmware catalogue, its windows over `window` and the run's log.
void bind_firmware_catalogue(FlashStageRun& stage, const QString& base_dir, const std::function<void(const QString&)>& log,
                             QWidget* window);

// True from the start of a run until it has ended (after a completed run: until the restart).
bool installation_running();

// Starts a run on `port` (UI thread). Refused while one runs; a run whose controller files are
// missing ends before the board is touched.
void start_installation(VuvoDIVApp& app, WindowInstaller& installer, const QString& port);

}  // namespace rc
