#include "app/main_window.h"

#include <QCloseEvent>
#include <QTimer>

#include <cstdio>
#include <exception>

#include "common/threading.h"

namespace rc {

AppPaths& app_paths() {
    static AppPaths paths;
    return paths;
}

VuvoDIVApp::VuvoDIVApp() {
    setWindowTitle(QStringLiteral("VuvoDIV Penta Reefcanvas Pro v3.1"));
    BASE_DIR = app_paths().base_dir;
    presets_dir = app_paths().presets_dir;
    project = std::make_shared<Project>();
    active_mode = project->mode();
    resize(1550, 1020);
    setMinimumSize(1400, 950);
}

VuvoDIVApp::~VuvoDIVApp() = default;

QTimer* VuvoDIVApp::after(int ms, std::function<void()> fn) {
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [timer, fn = std::move(fn)]() {
        timer->deleteLater();
        try {
            fn();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Timer callback failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "Timer callback failed\n");
        }
    });
    timer->start(ms);
    return timer;
}

void VuvoDIVApp::cancel_after(QTimer* timer) {
    if (!timer) return;
    timer->stop();
    timer->deleteLater();
}

QString VuvoDIVApp::speed_var() const { return QStringLiteral("x1"); }
void VuvoDIVApp::set_speed_var(const QString&) {}

std::optional<std::string> VuvoDIVApp::controller_ip() const {
    std::lock_guard lock(shared_mutex_);
    return controller_ip_;
}
void VuvoDIVApp::set_controller_ip(std::optional<std::string> ip) {
    std::lock_guard lock(shared_mutex_);
    controller_ip_ = std::move(ip);
}
std::string VuvoDIVApp::detected_board_ssid() const {
    std::lock_guard lock(shared_mutex_);
    return detected_board_ssid_;
}
void VuvoDIVApp::set_detected_board_ssid(std::string ssid) {
    std::lock_guard lock(shared_mutex_);
    detected_board_ssid_ = std::move(ssid);
}
std::string VuvoDIVApp::real_ssid() const {
    std::lock_guard lock(shared_mutex_);
    return real_ssid_;
}
void VuvoDIVApp::set_real_ssid(std::string ssid) {
    std::lock_guard lock(shared_mutex_);
    real_ssid_ = std::move(ssid);
}
std::vector<double> VuvoDIVApp::current_led_states() const {
    std::lock_guard lock(shared_mutex_);
    return current_led_states_;
}
void VuvoDIVApp::set_current_led_states(std::vector<double> values) {
    std::lock_guard lock(shared_mutex_);
    current_led_states_ = std::move(values);
}

void VuvoDIVApp::log_message(const QString& message, const LogLevel& level) {
    if (!on_ui_thread()) {
        post_to_ui([this, message, level]() { log_message(message, level); });
        return;
    }
    _write_log_line(message, level);
}
void VuvoDIVApp::log_message(const std::string& message, const std::string& level) {
    log_message(QString::fromStdString(message), QString::fromStdString(level));
}
void VuvoDIVApp::log_message(const char* message, const char* level) {
    log_message(QString::fromUtf8(message), QString::fromUtf8(level));
}
void VuvoDIVApp::_write_log_line(const QString& message, const QString&) {
    std::printf("%s\n", message.toUtf8().constData());
}

void VuvoDIVApp::_show_tooltip(const QPoint&, const QString&) {}
void VuvoDIVApp::_hide_tooltip() {}
QString VuvoDIVApp::tooltip_text(const std::string& key) const {
    auto it = active_tooltips.find(key);
    return it == active_tooltips.end() ? QString() : QString::fromStdString(it->second);
}
void VuvoDIVApp::update_global_status_indicators() {}
void VuvoDIVApp::_show_context_menu(const QPoint&) {}
QMenu* VuvoDIVApp::build_context_menu() { return nullptr; }
void VuvoDIVApp::switch_system_language(const QString&) {}
void VuvoDIVApp::_update_board_clock_loop() {}
void VuvoDIVApp::auto_repair_system_environment() {}
void VuvoDIVApp::on_app_close() {}
std::string VuvoDIVApp::lang_code_for(const QString&) { return "en"; }
void VuvoDIVApp::closeEvent(QCloseEvent* event) { event->accept(); }
void VuvoDIVApp::_build_layout() {}
void VuvoDIVApp::_build_toolbar() {}
void VuvoDIVApp::_build_workspace() {}
void VuvoDIVApp::_open_live_mix() {}

}  // namespace rc
