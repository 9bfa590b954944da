#pragma once
// One provisioning run from the port to the restart, as a job of the window's runner in named
// phases (the overlay shows them): the flash stage (identification, analysis, catalogue, choice,
// download, flash) and the stage after the flash (upload, Wi-Fi, reset, boot wait) run on the job's
// thread; what the user sees (overlay, selector, Wi-Fi pop-up, boxes) and the run's completion on
// the UI thread. The window's end stops the run's waits. One run at a time.
#include <QString>

#include <functional>

class QWidget;

namespace rc {

class StopToken;
class WindowInstaller;
class WindowHost;
struct FlashStageRun;

// Fills the run's catalogue steps (catalogue entry, selector, download, image check, flash
// address) with the firmware catalogue, its windows over `window`, the run's log and its stop.
void bind_firmware_catalogue(FlashStageRun& stage, const QString& base_dir, const std::function<void(const QString&)>& log,
                             QWidget* window, const StopToken& stop);

// Starts a run on `port` (UI thread). Refused while the installer's run goes (WindowInstaller::run);
// a run whose controller files are missing ends before the board is touched.
void start_installation(WindowHost& app, WindowInstaller& installer, const QString& port);

}  // namespace rc
