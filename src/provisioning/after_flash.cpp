/*
 * Carries an installation from the freshly flashed firmware to the restarted controller: it waits,
 * opens the serial port, uploads the files through the raw REPL, settles the Wi-Fi data, resets
 * the board and listens for its start message. The steps depend on this order, because the upload
 * port must be closed before the reset and before the listener opens the same port again. Opening,
 * resetting, waiting for the port and asking for Wi-Fi are callbacks in AfterFlashRun. Exceptions
 * from the upload onwards become a Failed result, whereas a start message that never comes is only
 * logged.
 */
#include "provisioning/after_flash.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <QFileInfo>
#include <QSerialPort>
#include <QStringDecoder>

#include "common/platform.h"
#include "link/raw_repl.h"

namespace rc {
namespace {

// One round of listening ends at this many bytes or at the time-out below, whichever comes first.
constexpr int kBannerReadBytes = 500;
constexpr qint64 kBannerReadMs = 1000;  // the banner port's read time-out

// A callback that is not set is skipped, so a caller may leave out the outputs it does not need.
void say(const std::function<void(const QString&)>& to, const QString& line) {
    if (to) to(line);
}

void show_phase(const AfterFlashRun& run, InstallPhase phase, const QString& status) {
    if (run.phase) run.phase(phase, status);
}

// The console's summary of what is about to be uploaded.
void upload_summary(const AfterFlashRun& run) {
    // Gives the local path of the first file with that board name, or an empty text when the list
    // has none. The summary then prints an empty path, and for main.mpy "MAIN EXISTS: False" with
    // no size line.
    const auto path_of = [&run](const char* board_name) {
        for (const ControllerFile& f : run.files)
            if (f.board_name == QLatin1String(board_name)) return f.local_path;
        return QString();
    };
    const QString main_path = path_of("main.mpy");
    const QFileInfo main_info(main_path);
    say(run.report.console, QStringLiteral("===== UPLOAD DEBUG ====="));
    say(run.report.console, QStringLiteral("BASE DIR: ") + run.base_dir);
    say(run.report.console, QStringLiteral("BOOT: ") + path_of("boot.py"));
    say(run.report.console, QStringLiteral("MAIN: ") + main_path);
    say(run.report.console, QStringLiteral("EFFECTS: ") + path_of("hardware_effects.mpy"));
    say(run.report.console, QStringLiteral("PRESET MANAGER: ") + path_of("preset_manager.mpy"));
    say(run.report.console, QStringLiteral("🔥 INSTALLER PROFILES: ") + path_of("controller_profiles.json"));
    say(run.report.console, QStringLiteral("MAIN EXISTS: ") + QLatin1String(main_info.isFile() ? "True" : "False"));
    if (main_info.isFile()) say(run.report.console, QStringLiteral("MAIN SIZE: %1").arg(main_info.size()));
    say(run.report.console, QStringLiteral("========================"));
}

// Listens on the rebooting board's port for its banner; false after `seconds`.
bool listen_for_banner(const AfterFlashRun& run) {
    // The phase text is handed over as the "opened" callback, so it appears only once the port is
    // really open.
    return wait_for_boot_banner(run.port, run.banner_seconds,
                                [&run] { show_phase(run, InstallPhase::Boot, QStringLiteral("Waiting for controller startup...")); });
}

}  // namespace

// Opens a port object of its own, so the caller must have released the port beforehand. A port
// that does not open throws UploadError, while silence until the deadline simply returns false.
bool wait_for_boot_banner(const QString& port_name, double seconds, const std::function<void()>& opened) {
    QSerialPort port;
    configure_serial_port(port, port_name);
    if (!port.open(QIODevice::ReadWrite)) throw UploadError(port_name + QStringLiteral(": ") + port.errorString());
    if (opened) opened();
    bool detected = false;
    const QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
    while (!deadline.hasExpired()) {
        // One read: up to 500 bytes within its 1 s time-out, so a banner that comes in pieces is
        // looked at whole.
        QByteArray chunk;
        // The read never outlasts the whole wait: with 300 ms left, it ends after 300 ms instead
        // of 1000.
        const QDeadlineTimer read_ends(std::min<qint64>(kBannerReadMs, deadline.remainingTime()));
        while (chunk.size() < kBannerReadBytes) {
            // What has already arrived is taken before the time is checked, so even a read that
            // starts with no time left looks at the buffer once.
            chunk += port.read(kBannerReadBytes - chunk.size());
            if (chunk.size() >= kBannerReadBytes || read_ends.hasExpired()) break;
            // At least 1 ms is waited, because the remaining time may round down to 0 and the loop
            // would then spin. The return value is not needed: after a time-out the next pass
            // reads nothing and ends the round.
            port.waitForReadyRead(static_cast<int>(std::max<qint64>(1, read_ends.remainingTime())));
        }
        if (!chunk.isEmpty() && is_boot_banner(chunk)) {
            detected = true;
            break;
        }
        pause_for(0.1);
    }
    port.close();
    return detected;
}

// Bytes that are not valid UTF-8, such as line noise during a reset, decode to replacement
// characters and are dropped. "Reef", a stray 0xFF and "canvas" are thus still recognised. Either
// word is enough, and letter case counts.
bool is_boot_banner(const QByteArray& chunk) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(chunk);
    text.remove(QChar::ReplacementCharacter);
    return text.contains(QLatin1String("Reefcanvas")) || text.contains(QLatin1String("MicroPython"));
}

AfterFlashResult finish_installation(const AfterFlashRun& run) {
    const UploadReport& report = run.report;
    say(report.log, QStringLiteral("📂 [SYSTEM] [SYSTEM] Starting automatic filesystem configuration..."));
    show_phase(run, InstallPhase::Upload, QStringLiteral("Preparing system files..."));

    // Declared outside the try block so that the handler can still close the port when a step
    // throws.
    std::unique_ptr<QSerialPort> port;
    AfterFlashResult result;
    try {
        upload_summary(run);
        say(report.log, QStringLiteral("⏳ [SYSTEM] Waiting for MicroPython REPL after firmware flash..."));
        show_phase(run, InstallPhase::Upload, QStringLiteral("Waiting for MicroPython REPL..."));
        pause_for(8.0);

        say(report.log, QStringLiteral("🔌 [SERIAL] Opening serial port for RAW-REPL upload..."));
        say(report.log, QStringLiteral("🪟 [SERIAL] Windows installer backend"));
        // This text is the error when no open_port callback is set, or when the callback fails
        // without writing a reason of its own.
        QString error = run.port + QStringLiteral(": the port could not be opened");
        if (run.open_port) port = run.open_port(run.port, &error);
        if (!port) throw UploadError(error);
        // On many ESP32 boards DTR and RTS drive the reset and boot-mode pins, so both are
        // released before talking to the running firmware.
        port->setDataTerminalReady(false);
        port->setRequestToSend(false);
        say(report.log, QStringLiteral("✅ [SERIAL] Port opened"));

        enter_raw_repl(*port, report);
        // A copy of the report whose status messages go to the phase display while the files are
        // sent; the log and the other outputs stay the same.
        UploadReport file_report = report;
        file_report.status = [&run](const QString& status) { show_phase(run, InstallPhase::Upload, status); };
        // Files go out in list order, and an exception on one of them skips the rest along with
        // the network step and the reset.
        for (const ControllerFile& file : run.files) upload_controller_file(*port, file, file_report);

        // A repair keeps the Wi-Fi data on the board and never asks for any; the other branch
        // needs an answer before it can go on.
        if (run.repair_mode) {
            leave_raw_repl_keeping_wifi(*port, report);
        } else {
            show_phase(run, InstallPhase::Network, QStringLiteral("Configuring network..."));
            say(report.log, QStringLiteral("📡 [INSTALLER] Import HardwareNetworkManager..."));
            say(report.log, QStringLiteral("📡 [INSTALLER] Initializing HardwareNetworkManager..."));
            say(report.log, QStringLiteral("📡 [INSTALLER] HardwareNetworkManager created"));
            say(report.log, QStringLiteral("📡 [INSTALLER] Open WLAN Provisioning..."));
            say(report.log, QStringLiteral("📡 [INSTALLER] Waiting for Wi-Fi input..."));
            // A missing ask_wifi callback counts as a cancelled input.
            const std::optional<WifiCredentials> wifi = run.ask_wifi ? run.ask_wifi() : std::nullopt;
            if (!wifi) {
                // Leave the board in its normal REPL with what it has; nothing more is written.
                write_paced(*port, QByteArray(1, kCtrlB));
                // Cancelling ends the run here with its own outcome: the uploaded files stay on
                // the board, and neither the reset nor the wait for the start message takes place.
                port->close();
                say(report.log, QStringLiteral("❌ [INSTALLER] Wi-Fi input cancelled."));
                return {AfterFlashOutcome::Cancelled, {}, false};
            }
            write_wifi_credentials(*port, wifi->ssid, wifi->key, report);
        }
        // QSerialPort holds a port exclusively, so it must be free before the reset callback and
        // the listener use the same name. Dropping the object also tells the handler below that
        // nothing is left to close.
        port->close();
        port.reset();

        say(report.log, QStringLiteral("🔄 [INSTALLER] Restarting ESP32 via machine.reset()..."));
        say(report.log, QStringLiteral("🪟 [RESET] Windows serial backend"));
        if (run.reset) run.reset(run.port);
        say(report.log, QStringLiteral("🪟 [RESET] Waiting for %1 to reconnect...").arg(run.port));
        // A port that is not back within 20 seconds only leaves a line in the log; the listener
        // tries to open it all the same.
        if (run.wait_for_port && !run.wait_for_port(run.port, 20.0))
            say(report.log, QStringLiteral("⚠️ [RESET] %1 did not reconnect immediately.").arg(run.port));

        say(report.log, QStringLiteral("📡 [DEBUG] Listening for boot output..."));
        // No message within the time still ends as Completed. If the port cannot be opened for
        // listening, the exception makes the run Failed, although the files are already on the
        // board.
        result.boot_detected = listen_for_banner(run);
        say(report.log, result.boot_detected ? QStringLiteral("✅ [BOOT] Controller startup detected")
                                             : QStringLiteral("⚠️ [BOOT] No startup message received, continuing..."));
        say(report.log, QStringLiteral("⚡ Reefcanvas Setup Complete"));
        say(report.log, QStringLiteral("🔄 Restarting Reefcanvas to synchronize hardware state..."));
        result.outcome = AfterFlashOutcome::Completed;
        return result;
    } catch (const std::exception& e) {
        // The pointer is null before the port is opened and again after the upload has released
        // it, hence both tests.
        if (port && port->isOpen()) port->close();
        result.outcome = AfterFlashOutcome::Failed;
        result.error = QString::fromUtf8(e.what());
    }
    // Only a failure gets this far, since the completed and cancelled runs return inside the try
    // block. The short status is shown first, and the log line with the reason follows a second
    // later.
    say(report.status, QStringLiteral("Installation failed"));
    pause_for(1.0);
    say(report.log, QStringLiteral("❌ [SYSTEM] Serial file upload failed: ") + result.error);
    return result;
}

}  // namespace rc
