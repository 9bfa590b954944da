#pragma once
// The provisioning run after the flash, on the run's worker thread: the controller files and the
// Wi-Fi credentials over the raw REPL, the board's reset, the wait for its port and for its boot
// banner. The caller (the installer) finishes on the UI thread: completion and restart, or the
// "Upload Error" path. Every fixed pause goes through pause_for().
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "provisioning/install_phase.h"
#include "provisioning/raw_repl_upload.h"

class QSerialPort;

namespace rc {

struct WifiCredentials {
    QString ssid;
    QString key;
};

// What the run after the flash needs. Hooks marked (UI) are posted to the UI thread by whoever
// fills them; the run itself never touches a widget.
struct AfterFlashRun {
    QString port;
    bool repair_mode = false;
    QString base_dir;                   // for the console's upload summary
    std::vector<ControllerFile> files;  // files_to_upload, in order
    UploadReport report;                // log, console, overlay status line
    // (UI) an overlay phase with a status text of its own (empty: the phase's text).
    std::function<void(InstallPhase phase, const QString& status)> phase;
    // Asks the user for the Wi-Fi credentials and waits for them; none when the pop-up was closed.
    std::function<std::optional<WifiCredentials>()> ask_wifi;
    // The board's port for the raw REPL (115200 baud, 3 s read, 5 s write); null with *error.
    std::function<std::unique_ptr<QSerialPort>(const QString& port, QString* error)> open_port;
    // machine.reset() through the friendly REPL.
    std::function<void(const QString& port)> reset;
    // Waits until the port is listed again; false after `timeout` seconds.
    std::function<bool(const QString& port, double timeout)> wait_for_port;
    double banner_seconds = 40.0;       // how long the boot banner is listened for
};

enum class AfterFlashOutcome {
    Completed,  // files and credentials written, board reset
    Cancelled,  // the Wi-Fi pop-up was closed; the port is closed, the board left in normal mode
    Failed,     // an error: `error` says which (never a secret)
};

struct AfterFlashResult {
    AfterFlashOutcome outcome = AfterFlashOutcome::Failed;
    QString error;
    bool boot_detected = false;
};

AfterFlashResult finish_installation(const AfterFlashRun& run);

// Opens the rebooting board's port (throws UploadError when it cannot), calls `opened`, and reads
// until a read holds the boot banner (true) or `seconds` have passed (false). Each read gathers up
// to 500 bytes within its 1 s time-out; reads are 0.1 s apart.
bool wait_for_boot_banner(const QString& port, double seconds, const std::function<void()>& opened = {});

// True when one chunk read from the booting board holds its banner ("Reefcanvas" or "MicroPython",
// exact case; invalid UTF-8 dropped).
bool is_boot_banner(const QByteArray& chunk);

}  // namespace rc
