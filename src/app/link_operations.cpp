// The main window's side of the controller link: its host for the network manager (address field,
// status ring, log view, boxes), the UPLOAD button and the per-slot push.
#include <QLineEdit>
#include <QPointer>

#include <mutex>

#include "app/main_window.h"
#include "common/json.h"
#include "common/threading.h"
#include "link/hardware_network.h"
#include "link/wire_formats.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/theme/cyber_messagebox.h"
#include "ui/theme/status_ring.h"

namespace rc {

namespace {

// The window as the link sees it. The address field's text is mirrored for worker threads (live
// overrides read it there); the UI thread reads the field itself.
class AppLinkHost : public LinkHost, public std::enable_shared_from_this<AppLinkHost> {
public:
    explicit AppLinkHost(VuvoDIVApp& app) : app_(&app) {}

    std::optional<QString> address_field_text() const override {
        if (on_ui_thread()) {
            QLineEdit* field = entry();
            if (!field) return std::nullopt;
            const QString text = field->text();
            std::lock_guard lock(mutex_);
            mirror_ = text;
            watch(field);
            return text;
        }
        std::lock_guard lock(mutex_);
        return mirror_;
    }
    void set_address_field_text(const QString& text) override {
        if (QLineEdit* field = entry()) {
            field->clear();
            field->insert(text);
        }
    }
    ModePtr active_mode() const override { return app_ ? app_->active_mode : nullptr; }
    Json project_voltage() const override { return app_ && app_->project ? app_->project->voltage : Json(); }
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
        std::weak_ptr<AppLinkHost> self = weak_from_this();
        post_to_ui([self] {
            if (auto h = self.lock()) h->address_field_text();
        });
    }

private:
    QLineEdit* entry() const { return app_ && app_->sidebar ? app_->sidebar->ip_entry : nullptr; }
    void watch(QLineEdit* field) const {
        if (watched_ == field) return;
        watched_ = field;
        std::weak_ptr<const AppLinkHost> self = weak_from_this();
        QObject::connect(field, &QLineEdit::textChanged, field, [self](const QString& text) {
            if (auto h = self.lock()) {
                std::lock_guard lock(h->mutex_);
                h->mirror_ = text;
            }
        });
    }

    QPointer<VuvoDIVApp> app_;
    mutable std::mutex mutex_;
    mutable std::optional<QString> mirror_;
    mutable QPointer<QLineEdit> watched_;
};

std::shared_ptr<LinkHost> make_app_link_host(VuvoDIVApp& app) {
    auto host = std::make_shared<AppLinkHost>(app);
    host->watch_when_ready();
    return host;
}

}  // namespace

void VuvoDIVApp::_create_network_manager() {
    set_link_host_factory(&make_app_link_host);
    network_manager = new HardwareNetworkManager(*this);
    HardwareNetworkManager* manager = network_manager;
    connect(this, &QObject::destroyed, [manager]() { delete manager; });
}

void VuvoDIVApp::execute_hybrid_upload() {
    if (network_manager) network_manager->execute_hybrid_upload();
}

void VuvoDIVApp::push_single_slot(int index, const ModePtr& mode) {
    try {
        if (cyber_ring) cyber_ring->update_status(QStringLiteral("UPLOADING"), true);
    } catch (...) {
    }
    const std::string text = compact_json(single_slot_payload(mode.get(), index, project ? project->voltage : Json()), false);
    if (network_manager) network_manager->execute_hybrid_upload(text);
}

}  // namespace rc
