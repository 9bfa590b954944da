// The right panel's own upload: the active mode's timeline alone, to the address discovery found.
#include <QPointer>

#include "common/console.h"
#include "common/jobs.h"
#include "common/json.h"
#include "link/controller_http.h"
#include "link/discovery.h"
#include "ui/link/window_network_manager.h"
#include "link/wire_formats.h"
#include "ui/sidebars/right_sidebar.h"
#include "ui/window_host.h"

namespace rc {

// Checks run in order: project, selected mode, non-empty timeline, then link; the first three
// failures are written to the log. The request itself runs in a job, so a return of true says
// nothing yet about whether the controller accepted the data.
bool RightProControlSidebar::execute_hardware_upload() {
    if (!app.current_project()) {
        app.log_message(QStringLiteral("❌ Upload failed: No profile loaded in RAM."), QStringLiteral("err"));
        return false;
    }
    const ModePtr mode = app.current_mode();
    if (!mode) {
        app.log_message(QStringLiteral("❌ Upload failed: No active profile slot selected."), QStringLiteral("err"));
        return false;
    }
    const QString name = mode->name.empty() ? QStringLiteral("Preset") : QString::fromStdString(mode->name);
    app.log_message(QStringLiteral("📡 Exporting Slot '") + name + QStringLiteral("' to native JSON Matrix..."),
                    QStringLiteral("info"));
    const Json timeline = timeline_entries(*mode);
    if (timeline.empty()) {
        app.log_message(QStringLiteral("❌ Upload failed: Selected slot contains no time steps."), QStringLiteral("err"));
        return false;
    }
    // A panel built without a link stops here without an error line, although the export message
    // is already in the log.
    if (!link_) return false;
    // The address and the body are fixed here, before the job starts, so the worker does not read
    // the window or the mode.
    const std::string address = app.controller_ip().value_or(fallback_controller_ip());
    const std::string body = compact_json(timeline, false);
    HostPointer window(&app);
    // The job captures copies and the window pointer but not this, so it does not depend on the
    // panel still existing.
    start_job(HardwareNetworkManager::REQUEST_JOB, link_->request_jobs(),
              [address, body, name, window](const StopToken&, const JobProgress& progress) {
        const HttpResponse res = controller_http("POST", address, "/api/presets", body, 0.4);
        if (res.status) console_line("[⚙️ Penta-API] Haupt-Upload HTTP Status: " + std::to_string(res.status));
        std::string error;
        // Only 200 counts as success. A 404 gives "Board responded with status code 404", while
        // status 0 takes the text from res.error.
        if (res.status != 200) {
            error = res.status ? "Board responded with status code " + std::to_string(res.status) : res.error;
            console_line("[❌ Penta-Main-Upload Error] " + error);
        }
        progress([window, name, ok = res.status == 200, error] {
            // The window may be gone by the time the result arrives; the log line is then dropped.
            if (!window) return;
            if (ok)
                window->log_message(QStringLiteral("🚀 JSON Upload successful! '") + name +
                                        QStringLiteral("' is running live on hardware."),
                                    QStringLiteral("ok"));
            else
                window->log_message(QStringLiteral("❌ Hardware Upload failed: ") + QString::fromStdString(error),
                                    QStringLiteral("err"));
        });
    });
    return true;
}

}  // namespace rc
