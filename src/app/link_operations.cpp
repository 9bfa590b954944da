// The main window's side of the controller link: its host for the network manager (address field,
// status ring, log view, boxes), the UPLOAD button and the per-slot push.
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/main_window.h"
#include "app/slot_views.h"
#include "common/jobs.h"
#include "common/json.h"
#include "common/threading.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "common/console.h"
#include "link/clock.h"
#include "link/clock_sync.h"
#include "link/discovery.h"
#include "ui/link/window_network_manager.h"
#include "ui/link/link_popups.h"
#include "ui/provisioning/window_installer.h"
#include "link/wire_formats.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/theme/cyber_messagebox.h"
#include "ui/theme/status_ring.h"
#include "link/controller_http.h"
#include "ui/theme/cyber_ui.h"

namespace rc {

// The window as the link sees it (a friend of the window: it reads the address field, the active
// mode and the project, and writes the status ring). The address field's text is mirrored for
// worker threads (live overrides read it there); the UI thread reads the field itself.
class AppLinkHost : public LinkHost, public std::enable_shared_from_this<AppLinkHost> {
public:
    explicit AppLinkHost(VuvoDIVApp& app) : app_(&app) {}

    // On the UI thread this reads the widget, refreshes the mirror and makes sure the field is
    // being watched. On other threads it returns the last mirrored text, because widgets may be
    // used on the UI thread only. The result is empty when there is no field, and on a worker also
    // while no UI read has filled the mirror yet.
    std::optional<QString> address_field_text() const override {
        if (on_ui_thread()) {
            QLineEdit* field = entry();
            if (!field) return std::nullopt;
            const QString text = field->text();
            // The lock is still held while watch() runs. That works because watch() only makes the
            // connection; its handler takes the mutex later, when the text changes. A lock inside
            // watch() itself would block here, as std::mutex is not recursive.
            std::lock_guard lock(mutex_);
            mirror_ = text;
            watch(field);
            return text;
        }
        std::lock_guard lock(mutex_);
        return mirror_;
    }
    // With `lock` true the field ends up disabled. With false it returns to the state it had
    // before: a field that was disabled stays disabled, an enabled one stays enabled.
    void write_address_field(const QString& text, bool lock) override {
        QLineEdit* field = entry();
        if (!field) return;
        const bool enabled = field->isEnabled();
        field->setEnabled(true);
        // Both edits can fire textChanged at once, and its handler takes mutex_ to update the
        // mirror. This method must therefore not hold the mutex itself.
        field->clear();
        field->insert(text);
        field->setEnabled(lock ? false : enabled);
    }
    // Without a window or a project the answer is a null Json.
    Json project_voltage() const override { return app_ && app_->project ? app_->project->voltage : Json(); }
    // The ring may not exist yet, since the manager is built before the layout; a status sent that
    // early is dropped.
    void update_status(const QString& text, bool active) override {
        if (app_ && app_->cyber_ring) app_->cyber_ring->update_status(text, active);
    }
    void log(const QString& message, const QString& level) override {
        if (app_) app_->log_message(message, level);
    }
    void show_warning(const QString& title, const QString& message) override { showwarning(title, message, app_); }
    void show_error(const QString& title, const QString& message) override { showerror(title, message, app_); }

    // Starts mirroring the field as soon as it exists (the manager is built before the layout).
    void watch_when_ready() {
        // weak_from_this works only on an object that a shared_ptr already owns, so this cannot be
        // called from the constructor; make_link_host calls it right after make_shared. The weak
        // pointer also keeps the posted call from extending the host's life.
        std::weak_ptr<AppLinkHost> self = weak_from_this();
        post_to_ui([self] {
            // Called for its side effects: it fills the mirror and connects the field. The text it
            // returns is not needed.
            if (auto h = self.lock()) h->address_field_text();
        });
    }

private:
    // Looked up afresh on each use, because the sidebar appears after the host. Null means there
    // is no window, no sidebar or no field.
    QLineEdit* entry() const { return app_ && app_->sidebar ? app_->sidebar->ip_entry : nullptr; }
    void watch(QLineEdit* field) const {
        // address_field_text comes here on each UI read, so without this check the connections
        // would pile up on the same field. A different field is connected anew.
        if (watched_ == field) return;
        watched_ = field;
        std::weak_ptr<const AppLinkHost> self = weak_from_this();
        // The field is the context object, so the connection ends with it. The handler holds the
        // host weakly: it does nothing once the host is gone and does not keep it alive.
        QObject::connect(field, &QLineEdit::textChanged, field, [self](const QString& text) {
            if (auto h = self.lock()) {
                std::lock_guard lock(h->mutex_);
                h->mirror_ = text;
            }
        });
    }

    // Turns null when the window is destroyed. Workers and posted calls can outlive the window, so
    // the methods here test it before they reach into the window.
    QPointer<VuvoDIVApp> app_;
    // Guards mirror_, which the UI thread writes and workers read.
    mutable std::mutex mutex_;
    // Empty means that no field has been read yet, which is different from a field holding an
    // empty text.
    mutable std::optional<QString> mirror_;
    mutable QPointer<QLineEdit> watched_;
};

namespace {

// A copy of `mode` whose steps are copies too, for work that builds from it later; none without a mode.
std::optional<Mode> mode_snapshot(const ModePtr& mode) {
    if (!mode) return std::nullopt;
    // This copies the list of steps but only the pointers in it, so both modes still share their
    // Step objects. The loop below replaces each pointer with one to a fresh copy; without it,
    // edits on the UI thread would reach into a worker's snapshot.
    Mode snapshot = *mode;
    for (StepPtr& step : snapshot.steps)
        if (step) step = std::make_shared<Step>(*step);
    return snapshot;
}

// The upload as the user asked for it now: the address field's text as `host` reads it (the
// manager's address rule) and the JSON text, or without one a copy of the active mode.
UploadOrder upload_order(const LinkHost* host, const ModePtr& active_mode, std::optional<std::string> payload) {
    UploadOrder order;
    order.address = target_address(host);
    // After the move only order.payload may be asked whether there is a text; the parameter has
    // been emptied of its value.
    order.payload = std::move(payload);
    // The mode is copied only when there is no ready text. An order from push_single_slot carries
    // its JSON and leaves `mode` empty.
    if (!order.payload) order.mode = mode_snapshot(active_mode);
    return order;
}

}  // namespace

// The main window's host for a network manager: address field, status ring, log view, boxes.
std::shared_ptr<LinkHost> VuvoDIVApp::make_link_host() {
    // The host must be owned by a shared_ptr before watch_when_ready is called, because that
    // method takes a weak pointer to it.
    auto host = std::make_shared<AppLinkHost>(*this);
    host->watch_when_ready();
    return host;
}

// The port is passed as a function, so the manager sees the installer's choice at the moment it
// asks. It gets an empty string while there is no installer or once the window is gone.
WindowLinkParts VuvoDIVApp::network_manager_parts() {
    QPointer<VuvoDIVApp> self(this);
    return {this, make_link_host(),
            [self] { return self && self->hardware_installer ? self->hardware_installer->selected_port : QString(); }};
}

void VuvoDIVApp::_create_network_manager() {
    network_manager = std::make_unique<WindowNetworkManager>(network_manager_parts());
}

// The UPLOAD button's way: no ready text is given, so the order carries a copy of the active mode.
// The job itself is the manager's.
void VuvoDIVApp::execute_hybrid_upload() {
    slot_views::show_active_slot(*this);
    if (network_manager) network_manager->execute_hybrid_upload(upload_order(network_manager->host().get(), active_mode, std::nullopt));
}

// This overload builds the body and posts it in a job of its own instead of handing the manager an
// order. A null Json means the multi-slot upload and anything else a single slot; the value and
// the mode copy both go to window_upload_payload.
void VuvoDIVApp::execute_hybrid_upload(const Json& json_payload_data) {
    if (!network_manager) return;
    const std::shared_ptr<LinkHost> host = network_manager->host();
    // Address, mode copy and JSON are all gathered on the UI thread, and the job receives them as
    // values. An edit made while it runs does not change what is sent or where.
    const std::string address = window_controller_address(host ? host->address_field_text() : std::nullopt);
    if (json_payload_data.is_null())
        log_message(QStringLiteral("📡 Pumping multi-slot JSON payload to hardware via WLAN-Pump..."), QStringLiteral("info"));
    else
        log_message(QStringLiteral("📤 Pumping isolated JSON Single-Slot payload to hardware..."), QStringLiteral("warn"));
    if (cyber_ring) cyber_ring->update_status(QStringLiteral("UPLOADING"), true);
    // The worker builds from its own copy of the mode.
    const std::optional<Mode> snapshot = mode_snapshot(active_mode);
    // The job holds the host weakly, so a slow request does not keep it alive.
    const std::weak_ptr<LinkHost> weak = host;
    start_job(HardwareNetworkManager::REQUEST_JOB, network_manager->request_jobs(),
              [address, snapshot, json_payload_data, weak](const StopToken&, const JobProgress&) {
        // Capturing `weak` by reference is fine here because this helper lives no longer than the
        // job's own call. The function sent to the UI thread may run later, so it gets its own
        // copies of the line and the level.
        const auto log = [&weak](QString line, const char* level) {
            with_host_on_ui(weak, [line = std::move(line), lvl = QString::fromLatin1(level)](LinkHost& h) { h.log(line, lvl); });
        };
        const QString where = QString::fromStdString(address);
        try {
            log(QStringLiteral("Compiling native Reefcanvas JSON Profile..."), "info");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // A missing mode is passed on as a null pointer, next to the JSON from the caller.
            const std::string body = compact_json(window_upload_payload(snapshot ? &*snapshot : nullptr, json_payload_data), false);
            console_line("📦 FINAL UPLOAD JSON SIZE: " + std::to_string(body.size()));
            log(QStringLiteral("Connecting to ESP32 Network Node (") + where + QStringLiteral(")..."), "info");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const HttpResponse res = controller_http("POST", address, "/api/presets", body, 5.0);
            console_line("[⚙️ Penta-Core-Network] HTTP Response Status: " + std::to_string(res.status));
            // Only 200 counts as success. Another non-zero status is reported by its number, so
            // 404 gives "HTTP code 404", while 0 means no HTTP answer came and the error text is
            // shown instead.
            if (res.status == 200) log(QStringLiteral("✓ Node established via WiFi on ") + where + QStringLiteral("."), "ok");
            else
                log(QStringLiteral("❌ Connection timeout to ESP32 (") + where + QStringLiteral("): ") +
                        (res.status ? QStringLiteral("HTTP code %1").arg(res.status) : QString::fromStdString(res.error)),
                    "err");
        } catch (const std::exception& e) {
            log(QStringLiteral("❌ JSON Payload compiler error: ") + QString::fromUtf8(e.what()), "err");
        }
        // Stands behind the try block so that the ring leaves UPLOADING after a success, an HTTP
        // error and a caught exception alike.
        with_host_on_ui(weak, [](LinkHost& h) { h.update_status(QStringLiteral("READY"), false); });
    });
}

// Sends the payload for slot `index` built from `mode`, which need not be the active mode.
// active_mode is passed along as well, but upload_order ignores it because a text is present.
void VuvoDIVApp::push_single_slot(int index, const ModePtr& mode) {
    slot_views::show_active_slot(*this);
    try {
        // The ring is decoration for this step: whatever it throws is swallowed, so the slot is
        // still sent.
        if (cyber_ring) cyber_ring->update_status(QStringLiteral("UPLOADING"), true);
    } catch (...) {
    }
    const std::string text = compact_json(single_slot_payload(mode.get(), index, project ? project->voltage : Json()), false);
    if (network_manager) network_manager->execute_hybrid_upload(upload_order(network_manager->host().get(), active_mode, text));
}

std::string VuvoDIVApp::hardware_id() const {
    // The id is copied while the lock is held, so the caller's string is not touched by a later
    // set_hardware_id from another thread.
    std::lock_guard lock(shared_mutex_);
    return hardware_id_;
}
void VuvoDIVApp::set_hardware_id(std::string id) {
    std::lock_guard lock(shared_mutex_);
    hardware_id_ = std::move(id);
}

// ---- Start-up discovery -----------------------------------------------------------------------

namespace {

// Every left sidebar in the window's widget tree (the network labels live there).
QList<ModernModeSidebar*> network_label_holders(VuvoDIVApp& app) { return app.findChildren<ModernModeSidebar*>(); }

// Runs on the UI thread after a hit. It first stores the address, the found flag, the identity and
// the SSID in the window, then updates the address field, the network labels and the log.
void found_path(VuvoDIVApp& app, const HardwareIdHit& hit) {
    app.set_controller_ip(hit.ip);
    app.set_board_found(true);
    app.set_hardware_id(hit.identity);
    app.set_detected_board_ssid(hit.ssid);
    const QString ip = QString::fromStdString(hit.ip);
    try {
        const ModernModeSidebar* sidebar = app.findChild<ModernModeSidebar*>();
        if (sidebar && sidebar->ip_entry) {
            // Going through the host also updates the mirror that workers read. With `lock` false
            // the field keeps its enabled state.
            if (app.network() && app.network()->host()) app.network()->host()->write_address_field(ip, false);
            console_line("🔥 [RADAR] Sidebar-Feld erfolgreich auf Live-IP gezwungen: " + hit.ip);
        } else {
            // Fallback for a window whose sidebar has no address field: each line edit with "IP"
            // in its placeholder gets the address, with the same steps as write_address_field.
            for (QLineEdit* entry : app.findChildren<QLineEdit*>()) {
                if (!entry->placeholderText().contains(QStringLiteral("IP"))) continue;
                const bool enabled = entry->isEnabled();
                entry->setEnabled(true);
                entry->clear();
                entry->insert(ip);
                entry->setEnabled(enabled);
                console_line("🔥 [RADAR] Rekursives Entry erfolgreich auf Live-IP gezwungen: " + hit.ip);
            }
        }
    } catch (const std::exception& e) {
        console_line(std::string("💥 Fehler beim Sidebar-Direkt-Injekt: ") + e.what());
    }
    for (ModernModeSidebar* s : network_label_holders(app)) {
        // A sidebar counts only when it has both labels; one with a single label is left as it is.
        if (!s->gui_network_title || !s->gui_network_ssid) continue;
        set_label_text(s->gui_network_title, QStringLiteral("Network:"));
        set_label_text(s->gui_network_ssid, QString::fromStdString(hit.ssid));
        app.set_real_ssid(hit.ssid);
    }
    app.update();
    console_line("📝 [RADAR] GUI-Feld erfolgreich auf " + hit.ip + " verriegelt!\n");
    app.log_message(QStringLiteral("📡 Wi-Fi Radar: VuvoDIV Mini successfully located at ") + ip, QStringLiteral("ok"));
    app.log_message(QStringLiteral("🔌 Interface Status: Connected via Wi-Fi Connection"), QStringLiteral("ok"));
    app.log_message(QStringLiteral("📝 Configuration address field locked to ") + ip, QStringLiteral("info"));
}

// Runs on the UI thread when the sweep gave no hit or failed. It empties the network labels and
// then picks the address to use: the board's access point address if a serial port is known, the
// general fallback if not. The found flag is not touched here.
void not_found_path(VuvoDIVApp& app) {
    for (ModernModeSidebar* s : network_label_holders(app)) {
        if (!s->gui_network_title || !s->gui_network_ssid) continue;
        set_label_text(s->gui_network_title, QString());
        set_label_text(s->gui_network_ssid, QString());
    }
    // A missing manager and a missing port both become an empty string, so the one test below
    // covers both.
    const std::string port = app.network() ? app.network()->serial_port().value_or(std::string()) : std::string();
    if (!port.empty()) {
        app.set_controller_ip(std::string(BOARD_AP_ADDRESS));
        // Keeps what follows the last slash: "/dev/ttyUSB0" has it at position 4, so the name
        // starts at 5 and is "ttyUSB0". A name without a slash, such as "COM3", is kept whole.
        const std::string short_name = port.substr(port.rfind('/') == std::string::npos ? 0 : port.rfind('/') + 1);
        app.log_message(QStringLiteral("📡 Wi-Fi Radar: Network connection unreachable."), QStringLiteral("warn"));
        app.log_message(QStringLiteral("🔌 Interface Status: Connected via USB-Serial Cable (") + QString::fromStdString(short_name) +
                            QStringLiteral(")"),
                        QStringLiteral("ok"));
        app.log_message(QStringLiteral("📝 Configuration address field locked to 192.168.4.1 (USB-REPL)"), QStringLiteral("info"));
    } else {
        app.set_controller_ip(fallback_controller_ip());
    }
}

}  // namespace

void VuvoDIVApp::auto_discover_board() {
    console_line("🚀 auto_discover_board wurde gestartet");
    // Set before the job starts, so that setup_lab_override_button can show the checking state for
    // the whole search. The job's last step clears it.
    set_discover_running(true);
    console_line("🛰 [RADAR-STATE] Hardware-Suche aktiv");
    QPointer<VuvoDIVApp> self(this);
    auto loop = [self](const StopToken&, const JobProgress& progress) {
        std::optional<HardwareIdHit> hit;
        try {
            console_line("🚀 discover_loop wurde gestartet");
            const std::optional<std::string> pc_ip = own_ipv4_address();
            // Without an own address there is no prefix either, so a prefix implies that pc_ip
            // holds a value. The two dereferences below rest on this.
            const std::optional<std::string> prefix = pc_ip ? subnet_prefix(*pc_ip) : std::nullopt;
            if (prefix) console_line("🌐 RADAR Interface IP: " + *pc_ip);
            // Without a prefix the sweep uses the fallback network and an empty own address.
            hit = sweep_for_hardware_id(sweep_addresses(prefix.value_or(lan_fallback_prefix()), prefix ? *pc_ip : std::string()));
            if (hit) {
                console_line("\n📡 [RADAR] VuvoDIV-Board erfolgreich geortet auf IP: " + hit->ip);
                console_line("✅ [RADAR] BOARD_FOUND gesetzt");
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        } catch (const std::exception& e) {
            console_line(std::string("💥 [RADAR-CRITICAL] Fehler im Loop: ") + e.what());
            // An exception counts as no hit, even if one was already stored, so the window takes
            // the not-found path.
            hit.reset();
        }
        // Each path's window work, then the end step, in this order on the UI thread.
        progress([self, hit] {
            if (!self) return;
            try {
                if (hit) found_path(*self, *hit);
                else not_found_path(*self);
            } catch (const std::exception& e) {
                console_line(std::string("💥 [RADAR] Schreibfehler in GUI: ") + e.what());
            }
        });
        progress([self] {
            if (!self) return;
            // The flag must be cleared first: setup_lab_override_button reads it and would
            // otherwise show the checking text again.
            self->set_discover_running(false);
            self->setup_lab_override_button();
        });
    };
    // With a manager the search joins its request jobs like the other controller calls in the
    // window; without one it is started on its own.
    if (network_manager) start_job(HardwareNetworkManager::REQUEST_JOB, network_manager->request_jobs(), std::move(loop));
    else start_job(HardwareNetworkManager::REQUEST_JOB, std::move(loop));
}

// Gives the one sidebar button its text and action for the current state. A found board comes
// before a running search, and setup is what remains: with both flags set the button reads "System
// Management". `force_setup` ignores both flags and brings back setup.
void VuvoDIVApp::setup_lab_override_button(bool force_setup) {
    try {
        QPushButton* button = sidebar ? sidebar->btn_hw_setup : nullptr;
        if (!button) return;
        const bool found = !force_setup && board_found();
        const bool running = !force_setup && discover_running();
        QString text;
        std::function<void()> command;
        if (found) {
            text = QStringLiteral("⚙️ System Management");
            command = [this] { open_system_management(); };
        } else if (running) {
            text = QStringLiteral("🔎 Board wird geprüft...");
            // The button stays enabled while the search runs, but a click does nothing.
            command = [] {};
        } else {
            text = QStringLiteral("🔌 VuvoDIV Setup");
            command = [this] { start_hardware_setup_process(); };
        }
        // Removes the handlers of earlier calls, whoever made them. Without this each call would
        // add one more, and a single click would run the old commands as well as the new one. It
        // must come before the connect below.
        QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
        button->setText(text);
        connect(button, &QPushButton::clicked, this, guarded(command));
        set_button_look(button, theme::board_button_look());
        button->setEnabled(true);
        set_consolas(button, 11, true);
        button->setFixedHeight(26 + 6);
        set_button_text_color(button, theme::board_button_look().text);
    } catch (const std::exception& e) {
        console_line(std::string("💥 Button Transformation fehlgeschlagen: ") + e.what());
    }
}

// ---- Clock sync -----------------------------------------------------------------------------------

namespace {

// Common end of both clock paths. Address and body are fixed on the UI thread before the job
// starts. Without a network manager nothing happens, and `on_synced` is then not called either.
void start_clock_sync(VuvoDIVApp& app, const Json& payload, std::function<void()> on_synced) {
    if (!app.network()) return;
    const std::string address =
        window_controller_address(app.network()->host() ? app.network()->host()->address_field_text() : std::nullopt);
    const std::string body = compact_json(payload, false);
    const std::weak_ptr<LinkHost> host = app.network()->host();
    start_job(HardwareNetworkManager::REQUEST_JOB, app.network()->request_jobs(),
              [address, body, host, on_synced](const StopToken&, const JobProgress&) { run_clock_sync(address, body, host, on_synced); });
}

}  // namespace

void VuvoDIVApp::_send_time_to_hardware(const Json& payload) {
    slot_views::show_active_slot(*this);
    // A time set by hand passes no callback, so the clock label does not flash as it does after
    // sync_time_auto.
    start_clock_sync(*this, payload, nullptr);
}

void VuvoDIVApp::sync_time_auto() {
    slot_views::show_active_slot(*this);
    // The clock is read once, and date, time and summer-time flag all come from this reading. Two
    // readings around midnight could pair the old date with the new time.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    // Rebuilt from hours, minutes and seconds to drop the milliseconds.
    const QTime time(now.time().hour(), now.time().minute(), now.time().second());
    const bool dst = is_central_european_dst(date, time);
    const Json payload = time_sync_payload(date, time);
    log_message(QStringLiteral("🕒 Synchronisiere Echtzeit-Uhr... ") + time.toString(QStringLiteral("HH:mm:ss")) +
                    QStringLiteral(" (Sommerzeit: ") + (dst ? QStringLiteral("Ja") : QStringLiteral("Nein")) + QStringLiteral(")"),
                QStringLiteral("info"));
    // Made before sending, so the label later shows the time that was sent: a sync begun at
    // 14:05:09 shows 14:05:09 however long the answer takes.
    const QString success_time = QStringLiteral("🕒 Board Time: ") + time.toString(QStringLiteral("HH:mm:ss")) +
                                 QStringLiteral(" | ") + date.toString(QStringLiteral("dd.MM.yyyy"));
    QPointer<VuvoDIVApp> self(this);
    // The label flashes once the board confirmed the new time.
    start_clock_sync(*this, payload, [self, success_time] {
        // The confirmation comes after a network call, by which time the window or the label may
        // be gone.
        if (!self || !self->lbl_board_clock) return;
        set_label_text(self->lbl_board_clock, QStringLiteral("⚡ TIME SYNCHRONIZED!"));
        style_label(self->lbl_board_clock, theme::GREEN_GLOW);
        // The delayed step needs a guarded pointer of its own, because the label can also vanish
        // while the flash is showing.
        QPointer<QLabel> label(self->lbl_board_clock);
        self->after(1200, [label, success_time] {
            if (!label) return;
            set_label_text(label, success_time);
            style_label(label, theme::AQUA);
        });
    });
}

void VuvoDIVApp::open_manual_time_popup() {
    auto* popup = new ManualTimePopup(*this, this);
    // The direct connection runs the send inside the popup's emit, while the payload it refers to
    // still exists.
    connect(popup, &ManualTimePopup::time_chosen, this, [this](const Json& payload) { _send_time_to_hardware(payload); },
            Qt::DirectConnection);
    popup->setWindowModality(Qt::ApplicationModal);
    popup->show();
    popup->raise();
}

// ---- Board templates and wipe ---------------------------------------------------------------------

void VuvoDIVApp::open_active_template_selector() {
    console_line("🟣 [ACTIVE TEMPLATE] Öffne Auswahl");
    if (!network_manager) return;
    const std::string address =
        window_controller_address(network_manager->host() ? network_manager->host()->address_field_text() : std::nullopt);
    console_line("🌐 TEMPLATE API IP: " + address);
    // Blocks a second request while this one is under way. The return for a missing manager comes
    // earlier, so the button is disabled only when a job follows that enables it again.
    if (btn_set_active) btn_set_active->setEnabled(false);
    QPointer<VuvoDIVApp> self(this);
    start_job(HardwareNetworkManager::REQUEST_JOB, network_manager->request_jobs(), [self, address](const StopToken&, const JobProgress& progress) {
        // The worker only fetches the answer. Reading the list and touching widgets happen in the
        // step posted to the UI thread.
        const HttpResponse res = controller_http("GET", address, "/api/templates", std::string(), 3.0);
        progress([self, address, res] {
            if (!self) return;
            // Done ahead of the checks below, so each of their early returns leaves the button
            // usable.
            if (self->btn_set_active) self->btn_set_active->setEnabled(true);
            QStringList names;
            std::optional<QString> active;
            // These two texts serve the console lines only; the decisions below use `names`,
            // `active` and `failure`.
            std::string list_text = "[]", active_text = "None";
            // Why there is no list to choose from, when it is not an empty list from the controller.
            QString failure_title, failure;
            const QString not_loaded = QStringLiteral("⚠️ Template list not loaded: ");
            if (res.status == 200) {
                try {
                    const TemplateListAnswer answer = read_template_list(res.body);
                    for (const std::string& name : answer.names) names << QString::fromStdString(name);
                    if (answer.active) active = QString::fromStdString(*answer.active);
                    list_text = answer.list_text;
                    if (active) active_text = active->toStdString();
                    console_line("📂 BOARD TEMPLATES: " + list_text);
                    console_line("⭐ ACTIVE TEMPLATE: " + active_text);
                } catch (const std::exception& e) {
                    // The answer may have been taken over in part before the exception, so what
                    // was gathered is dropped.
                    names.clear();
                    active.reset();
                    console_line(std::string("❌ TEMPLATE LOAD ERROR: ") + e.what());
                    failure_title = QStringLiteral("TEMPLATE ERROR");
                    failure = not_loaded + QStringLiteral("the controller's answer is no template list.");
                }
            } else if (res.status == 0) {
                console_line("❌ TEMPLATE LOAD ERROR: " + res.error);
                failure_title = QStringLiteral("CONNECTION ERROR");
                failure = not_loaded + QString::fromStdString(res.error);
            } else {
                failure_title = QStringLiteral("TEMPLATE ERROR");
                failure = not_loaded + QStringLiteral("the controller answered with status %1.").arg(res.status);
            }
            console_line("==============================");
            console_line("DEBUG BEFORE CHECK");
            console_line("templates = " + list_text);
            console_line("active_template = " + active_text);
            console_line("==============================");
            // Has to come before the empty-list test: a failed request leaves `names` empty too,
            // and the user would be told to upload a template when the controller was never
            // reached.
            if (!failure.isEmpty()) {
                showerror(failure_title, failure, self);
                return;
            }
            if (names.isEmpty()) {
                showwarning(QStringLiteral("NO TEMPLATES"), QStringLiteral("⚠️ Please upload a template first."), self);
                return;
            }
            auto* popup = new TemplateSelector(*self, self->network_manager.get(), self, address, names, active);
            popup->setWindowModality(Qt::ApplicationModal);
            popup->show();
            popup->raise();
            popup->setFocus();
        });
    });
}

void VuvoDIVApp::show_template_activated(const QString& template_name) { show_template_toast(*this, template_name); }

void VuvoDIVApp::confirm_delete_active_template() {
    // A box that goes with this window answers NO, after the window's end.
    QPointer<VuvoDIVApp> self(this);
    askyesno(QStringLiteral("⚠️ Delete Active Template"),
             QStringLiteral("Do you really want to delete the active template from the VuvoDIV board?\n\n"
                            "The current aquarium profile will be removed from the controller."),
             this, [self](bool yes) {
                 console_line(std::string("🔥 DELETE CONFIRM RESULT: ") + (yes ? "True" : "False"));
                 if (!yes) {
                     console_line("🔥 DELETE CANCELLED");
                     return;
                 }
                 console_line("🔥 DELETE YES BLOCK ENTERED");
                 console_line("🔥 CALLING NETWORK DELETE");
                 // The answer arrives through a callback, possibly after the window has gone, so
                 // both the window and its manager are tested before the delete.
                 if (self && self->network_manager) self->network_manager->delete_active_template();
                 console_line("🔥 NETWORK DELETE RETURNED");
             });
}

void VuvoDIVApp::clear_controller_hardware() {
    QPointer<VuvoDIVApp> self(this);
    // The wipe is handed to the dialog as a callback; this method itself sends nothing to the
    // controller.
    auto* dialog = new WipeDialog(this, [self] {
        if (!self || !self->network_manager) return;
        VuvoDIVApp& app = *self;
        const std::shared_ptr<LinkHost> host = app.network_manager->host();
        // The address is read when the callback runs, so it is the field's text at that moment and
        // not at the opening of the dialog.
        const std::string address = window_controller_address(host ? host->address_field_text() : std::nullopt);
        app.log_message(QStringLiteral("⚠️ Initializing factory reset sequence for target: ") + QString::fromStdString(address),
                        QStringLiteral("warn"));
        app.log_message(QStringLiteral("Sending silent clear payload to hardware..."), QStringLiteral("info"));
        console_line("[WIPE] Initializing for " + address);
        if (app.cyber_ring) app.cyber_ring->update_status(QStringLiteral("DELETING"), true);
        const std::weak_ptr<LinkHost> weak = host;
        start_job(HardwareNetworkManager::REQUEST_JOB, app.network_manager->request_jobs(), [address, weak](const StopToken&, const JobProgress&) {
            const HttpResponse res = controller_http("DELETE", address, "/api/delete_schedule", std::string(), 4.0);
            QString line;
            // The level starts as an error, and only status 200 changes it. Both failure branches
            // therefore set just their text: a code such as 500 for a refused request, the address
            // when no answer came.
            QString level = QStringLiteral("err");
            if (res.status == 200) {
                line = QStringLiteral("✓ Success: All slots successfully wiped from controller hardware.");
                level = QStringLiteral("ok");
            } else if (res.status != 0) {
                line = QStringLiteral("❌ Hardware error: Wipe packet rejected (Code: %1).").arg(res.status);
            } else {
                line = QStringLiteral("❌ Connection timeout to ESP32 (") + QString::fromStdString(address) +
                       QStringLiteral("): Node unreachable.");
            }
            // The three branches all meet here, so the result line and the return from DELETING to
            // READY go to the UI thread together, whatever the outcome.
            with_host_on_ui(weak, [line, level](LinkHost& h) {
                h.log(line, level);
                h.update_status(QStringLiteral("READY"), false);
            });
        });
    });
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

}  // namespace rc
