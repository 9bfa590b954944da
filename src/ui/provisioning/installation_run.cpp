/*
 * Runs one board setup from the chosen port to the program's restart. start_installation() checks
 * and prepares on the UI thread, then starts a job that binds hooks for the flash stage and, once
 * an image is written, for the stage after it. Both leave their results in a shared Outcome, from
 * which the completion on the UI thread reports a failure or schedules the restart. ask_wifi()
 * holds the job's thread while the pop-up is open. installer.run is taken at the start, so one run
 * goes at a time.
 */
#include "ui/provisioning/installation_run.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <memory>

#include "analysis/command_runner.h"
#include "analysis/hardware_analyzer.h"
#include "common/console.h"
#include "common/jobs.h"
#include "ui/link/window_network_manager.h"
#include "provisioning/after_flash.h"
#include "provisioning/flash_stage.h"
#include "provisioning/hardware_detector.h"
#include "ui/provisioning/window_installer.h"
#include "provisioning/win_installer.h"
#include "ui/provisioning/flash_overlay.h"
#include "ui/theme/cyber_messagebox.h"
#include "ui/window_host.h"

namespace rc {
namespace {

// The Wi-Fi hand-over: a network manager of the run's own, its pop-up in installer mode; the run
// waits for the credentials, the pop-up's close or its stop. The manager goes into *keep (on the
// UI thread) and lives until the run's completion.
std::optional<WifiCredentials> ask_wifi(HostPointer app, WindowInstaller* installer,
                                        std::shared_ptr<std::shared_ptr<HardwareNetworkManager>> keep, const StopToken& stop) {
    using Answer = std::optional<WifiCredentials>;
    // The outer optional is empty when the wait ended without an answer, the inner one when the
    // user gave no credentials; the return folds both into nullopt.
    const std::optional<Answer> answer = ask_ui<Answer>(stop, [app, installer, keep](std::function<void(Answer)> answer) {
        if (!app) {
            answer(std::nullopt);
            return;
        }
        // The run's thread is waiting, so an exception has to become an answer too.
        try {
            auto manager = std::make_shared<WindowNetworkManager>(installer->link_parts());
            // The callbacks hold the installer and `answer` but not the manager, which would
            // otherwise own itself and never be freed.
            manager->installer_callback = [installer, answer](const std::string& ssid, const std::string& key) {
                installer->receive_wifi(QString::fromStdString(ssid), QString::fromStdString(key));
                answer(WifiCredentials{QString::fromStdString(ssid), QString::fromStdString(key)});
            };
            manager->installer_cancel_callback = [answer] { answer(std::nullopt); };
            *keep = manager;
            // Returns while the pop-up is still open; the manager must be in *keep by now, or it
            // would end with this lambda.
            manager->open_wifi_popup();
        } catch (const std::exception& e) {
            installer->log(QStringLiteral("❌ [INSTALLER] Wi-Fi pop-up failed: ") + QString::fromUtf8(e.what()));
            answer(std::nullopt);
        }
    });
    return answer.value_or(std::nullopt);
}

}  // namespace

void start_installation(WindowHost& app, WindowInstaller& installer, const QString& port) {
    const RunFlag running = installer.run;  // the run's state, kept by the installer
    // From here on, a way out that skipped running.end() would leave later presses refused as
    // already running.
    if (!running.start()) {
        installer.log(QStringLiteral("⚠️ [INSTALLER] Setup already running."));
        return;
    }
    const QStringList missing = installer.missing_controller_files();
    if (!missing.isEmpty()) {
        const QString folder = QDir::toNativeSeparators(installer.controller_files_dir);
        for (const QString& name : missing)
            installer.log(QStringLiteral("❌ [INSTALLER] Controller file missing: ") + QDir(installer.controller_files_dir).filePath(name));
        // Released before the box opens, so the time it stays on screen does not count as a run.
        running.end();
        showerror(QStringLiteral("Controller Files Missing"),
                  QStringLiteral("The controller program files are missing from the folder\n%1\n\nMissing: %2\n\n"
                                 "Put them there, or name their folder in the setting CONTROLLER_FILES_DIR "
                                 "(environment variable REEFCANVAS_CONTROLLER_FILES_DIR). The board was not touched.")
                      .arg(folder, missing.join(QStringLiteral(", "))));
        installer.reset_gui_status();
        return;
    }

    // The setup button stays busy for the whole run; reset_gui_status gives it back.
    if (QPushButton* setup = installer.setup_button) {
        setup->setEnabled(false);
        setup->setText(QStringLiteral("⚡ Richte ein..."));
    }
    // A child of the window, deleted with it or by deleteLater(); the QPointer then reads null,
    // which the queued steps test first.
    QPointer<FlashOverlay> overlay = new FlashOverlay(&app.host_widget());
    console_line(QStringLiteral("CREATED OVERLAY: %1").arg(reinterpret_cast<quintptr>(overlay.data())));
    overlay->phase(InstallPhase::Init);
    // Results of an earlier run go before the job starts, so they cannot pass for this one's.
    installer.port = port;
    installer.wifi_ssid.clear();
    installer.wifi_key.clear();
    installer.wifi_ready = false;
    installer.success = false;
    installer.selected_port = port;

    HostPointer window(&app);
    // The installer belongs to the window, whose end stops this run and waits for it.
    WindowInstaller* inst = &installer;
    const auto log = [inst](const QString& line) { inst->log(line); };
    // base_dir, files and repair are copies taken on the UI thread; the job works on them, so a
    // setting changed during the run does not reach it.
    const QString base_dir = installer.base_dir;
    const std::vector<ControllerFile> files = files_to_upload(installer.boot_py_path, installer.effects_path, installer.preset_manager_path,
                                                              installer.controller_profiles_path, installer.main_path);
    const bool repair = installer.repair_mode;

    // What the run's phases leave for its completion on the UI thread.
    struct Outcome {
        FlashStageResult flashed;
        bool after_flash = false;  // the flash stage wrote the image and the run went on
        AfterFlashResult done;
        // The slot is made now and filled by ask_wifi() later; the hook and Outcome share it, so
        // the manager lasts as long as Outcome does.
        std::shared_ptr<std::shared_ptr<HardwareNetworkManager>> wifi_manager =
            std::make_shared<std::shared_ptr<HardwareNetworkManager>>();
    };
    auto outcome = std::make_shared<Outcome>();

    // A job: the board's serial port is opened and used on its thread; the window's end stops the
    // run's waits (catalogue, download, selector, Wi-Fi pop-up) and its esptool through its token.
    start_job(QStringLiteral("board setup"), [=](const StopToken& stop, const JobProgress& progress) {
        // The overlay is tested inside the posted step, since it can go between posting and
        // running. `status` comes after phase(), which would otherwise overwrite it with the
        // table's text; an empty one keeps that text.
        const auto phase = [overlay, progress](InstallPhase value, const QString& status) {
            progress([overlay, value, status] {
                if (!overlay) return;
                overlay->phase(value);
                if (!status.isEmpty()) overlay->set_status(status);
            });
        };
        // A run stopped by the window's end leaves no completion behind: the next window may run again.
        struct Ended {
            const StopToken& stop;
            const RunFlag& running;
            ~Ended() {
                // Without a stop request the completion ends the run; ending it here would admit a
                // second run before the first one's result is shown.
                if (stop.stop_requested()) running.end();
            }
        } ended{stop, running};
        const EsptoolJob esptool_job;  // detection, analysis, flash and reset share one launcher look-up
        FlashStageRun stage;
        stage.port = port;
        stage.log = log;
        stage.console = [](const QString& s) { console_line(s); };
        stage.phase = [phase](InstallPhase value) { phase(value, {}); };
        stage.detect = [log](const QString& p) -> std::optional<IdentifiedChip> {
            const auto hw = HardwareDetector(log).detect(p);
            if (!hw) return std::nullopt;
            return IdentifiedChip{hw->chip, hw->name};
        };
        stage.analyze = [](const QString& p) { return HardwareAnalyzer().analyze(p); };
        // Fills five hooks of the stage, so it has to come before run_until_flash().
        bind_firmware_catalogue(stage, base_dir, log, window.widget(), stop);
        // The AppImage runtime sets APPIMAGE to the image's path; unset or empty counts as not
        // running from one.
        stage.appimage_mode = !qEnvironmentVariable("APPIMAGE").isEmpty();
        stage.launcher = {QStringLiteral("esptool")};
        // `err` gets esptool's error text after each run, a successful one included, so it must
        // not be null.
        stage.flash = [log](const QStringList& arguments, QString* err) {
            const win_installer::EsptoolResult r = win_installer::run_esptool(arguments, log);
            *err = r.stderr_text;
            return r.returncode;
        };
        FlashStageResult flashed;
        try {
            flashed = run_until_flash(stage);
        } catch (const std::exception& e) {
            // The exception travels as an outcome, so the completion can log it on the UI thread.
            flashed.outcome = FlashStageOutcome::Error;
            flashed.error = QString::fromUtf8(e.what());
        }
        outcome->flashed = flashed;
        // after_flash stays false here, which sends the completion to its flash-stage branch.
        if (flashed.outcome != FlashStageOutcome::Flashed) return;
        outcome->after_flash = true;

        AfterFlashRun after;
        after.port = port;
        after.repair_mode = repair;
        after.base_dir = base_dir;
        after.files = files;
        // Log, console and status line; the last goes through `progress` because the overlay
        // belongs to the UI thread.
        after.report = {log, [](const QString& s) { console_line(s); },
                        [overlay, progress](const QString& s) { progress([overlay, s] { if (overlay) overlay->set_status(s); }); }};
        after.phase = phase;
        // `stop` may be held by reference: it is this function's argument, and `after` is a local
        // of the same function.
        after.ask_wifi = [window, inst, keep = outcome->wifi_manager, &stop] { return ask_wifi(window, inst, keep, stop); };
        after.open_port = [](const QString& p, QString* error) { return win_installer::open_serial(p, 115200, 3.0, 5.0, error); };
        after.reset = [log](const QString& p) { win_installer::reset_controller(p, log); };
        after.wait_for_port = [log](const QString& p, double timeout) { return win_installer::wait_for_port(p, timeout, 0.25, log); };
        outcome->done = finish_installation(after);
    }, [window, inst, overlay, port, outcome, log, running] {
        if (!outcome->after_flash) {
            const FlashStageResult& flashed = outcome->flashed;
            switch (flashed.outcome) {
            case FlashStageOutcome::NoBoard:
                if (overlay) {
                    overlay->set_status(QStringLiteral("Hardware detection failed"));
                    overlay->set_progress(0);
                }
                break;
            case FlashStageOutcome::Rejected:
            case FlashStageOutcome::FlashFailed:
                if (overlay) overlay->set_status(QStringLiteral("Firmware flash failed"));
                break;
            case FlashStageOutcome::Error:
                window->log_message(QStringLiteral("❌ Error in Setup: ") + flashed.error, QStringLiteral("err"));
                break;
            // Outcomes without a case end without a message of their own: the overlay goes and the
            // button comes back.
            default:
                break;
            }
            if (overlay) overlay->close();
            running.end();
            if (flashed.outcome == FlashStageOutcome::NoBoard)
                showerror(QStringLiteral("Connection Error"),
                          QStringLiteral("No supported ESP controller was detected on %1.").arg(port));
            inst->reset_gui_status();
            return;
        }
        const AfterFlashResult& done = outcome->done;
        if (done.outcome == AfterFlashOutcome::Completed) {
            inst->success = true;
            if (overlay) {
                overlay->phase(InstallPhase::Done);
                overlay->set_status(QStringLiteral("Installation completed"));
                QTimer::singleShot(1500, overlay.data(), [overlay] { if (overlay) overlay->deleteLater(); });
            }
            console_line("!!! RESTART IN PROGRESS !!!");
            // The run stays held for these 1500 ms and the button stays busy, so no second run can
            // start before the restart is tried. The window is the timer's context: if it is
            // destroyed first, the restart is dropped.
            QTimer::singleShot(1500, window.widget(), [log, running] {
                QString error;
                if (!win_installer::restart_application(log, &error)) log(QStringLiteral("❌ [RESTART] ") + error);
                // Still here: the start failed (or a test took the restart).
                running.end();
            });
            return;
        }
        if (overlay) overlay->deleteLater();
        running.end();
        // The box is for Failed alone; other outcomes end with the button given back.
        if (done.outcome == AfterFlashOutcome::Failed)
            showerror(QStringLiteral("Upload Error"),
                      QStringLiteral("The firmware was flashed successfully, but the scripts could not be uploaded:\n\n") + done.error,
                      window.widget());
        inst->reset_gui_status();
    });
}

}  // namespace rc
