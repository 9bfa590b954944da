#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "common/console.h"
#include "common/child_process.h"
#include "common/restart.h"
#include "common/settings.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "app/startup.h"
#include "common/background_writer.h"
#include "common/jobs.h"
#include "common/threading.h"
#include "effects/hardware_effects.h"
#include "effects/live_fade.h"
#include "effects/tankwarden_engine.h"
#include "model/edit_history.h"
#include "ui/link/window_network_manager.h"
#include "ui/provisioning/window_installer.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/theme/cyber_messagebox.h"
#include "ui/theme/cyber_ui.h"

namespace rc {

namespace {

// Colour of a log level's lines; empty for the plain text colour.
QString level_color(const QString& level) {
    if (level == QLatin1String("ok")) return theme::ACCENT;
    if (level == QLatin1String("warn")) return theme::WARNING;
    if (level == QLatin1String("err")) return theme::DANGER;
    return QString();
}

}  // namespace

VuvoDIVApp::VuvoDIVApp() {
    jobs = std::make_unique<JobRunner>();
    jobs->make_current();
    // Message boxes shown without a parent of their own belong to this window.
    set_messagebox_parent(this);
    BASE_DIR = app_paths().base_dir;
    presets_dir = app_paths().presets_dir;
    if (!presets_dir.isEmpty()) QDir().mkpath(presets_dir);
    setWindowTitle(QStringLiteral("VuvoDIV Penta Reefcanvas Pro v3.1"));

    console_line(QStringLiteral("\n") + QString(50, QLatin1Char('=')));
    console_line(QStringLiteral("🚨 [DEEP-SYSTEM-LOG] VuvoDIVApp Klasse wurde initialisiert!"));
    console_line(QString(50, QLatin1Char('=')));

    after(startup_delay(10), [this]() { auto_discover_board(); });

    // Window icon: the logo beside the running program.
    try {
        const QString logo = logo_path();
        if (QFileInfo::exists(logo)) {
            QPixmap pix;
            if (!load_logo(logo, &pix)) throw std::runtime_error("the image cannot be read: " + logo.toStdString());
            setWindowIcon(QIcon(pix));
            QApplication::setWindowIcon(QIcon(pix));
            console_line(QStringLiteral("[System] Globales PNG-Icon erfolgreich geladen."));
        } else {
            console_line(QStringLiteral("[System] Hinweis: '") + logo + QStringLiteral("' wurde nicht gefunden."));
        }
    } catch (const std::exception& e) {
        console_line(QStringLiteral("[System] Icon-Ladefehler (wird übersprungen): ") + QString::fromUtf8(e.what()));
    }

    active_ch_var = 0;
    resize(1550, 1020);
    setMinimumSize(1400, 950);

    // Dark appearance; window background.
    QPalette pal = palette();
    const theme::WindowPalette& colours = theme::MAIN_PALETTE;
    pal.setColor(QPalette::Window, QColor(colours.window));
    pal.setColor(QPalette::WindowText, QColor(colours.window_text));
    pal.setColor(QPalette::Base, QColor(colours.base));
    pal.setColor(QPalette::Text, QColor(colours.text));
    pal.setColor(QPalette::Button, QColor(colours.button));
    pal.setColor(QPalette::ButtonText, QColor(colours.button_text));
    setPalette(pal);
    setAutoFillBackground(true);

    project = std::make_shared<Project>();
    active_slot_idx = 0;
    active_mode = project->mode();

    sim_running = false;
    sim_job = nullptr;
    sim_speed = 1;
    _sim_float = 0.0;

    _create_network_manager();
    _create_hardware_installer();
    _create_device_management();
    _create_cloud_engine();

    acclim_active = false;
    acclim_start_time = 0.0;
    acclim_total_days = 7.0;

    _update_board_clock_loop();

    active_tooltips.clear();
    current_lang = "en";
    after(startup_delay(1500), [this]() { switch_system_language(QStringLiteral("Englisch")); });

    _create_tankwarden();
    if (tankwarden) after(1000, [this]() { _tankwarden_tick(); });

    _build_layout();
    if (simulated_hardware())
        log_message(QStringLiteral("Demo mode: this program runs against simulated hardware, not a real controller or board."));
    _install_edit_shortcuts();

    if (sidebar) sidebar->rebuild_profile_list(project);
    _refresh_step_list();
    _update_right_sidebar();

    after(startup_delay(50), [this]() { _auto_load_at_start(); });

    // The program's own restart is made on the UI thread, where the slots are read.
    QPointer<VuvoDIVApp> self(this);
    set_restart_keeper(
        [self](const QString& mark) {
            if (!on_ui_thread()) {
                console_line(QStringLiteral("⚠️ [RESTART] Restart made off the UI thread: the slots were not handed over"));
                return;
            }
            if (self) self->hand_over_slots(mark);
        },
        []() { QFile::remove(app_paths().restart_handover_path); });
}

VuvoDIVApp::~VuvoDIVApp() {
    // Made first, ended first: the runner's end stops every job and waits for it, before any
    // manager or engine a job may use goes. The live fades then stop sending and logging. The
    // owned members go after this body, in reverse order of declaration; the widgets last, with
    // the window.
    jobs.reset();
    if (live_fades) live_fades->detach();
    set_restart_keeper({}, {});
    _hide_tooltip();
}

QTimer* VuvoDIVApp::after(int ms, std::function<void()> fn) {
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    pending_timers_.push_back(timer);
    connect(timer, &QTimer::timeout, this, [this, timer, fn = std::move(fn)]() {
        std::erase(pending_timers_, timer);
        timer->deleteLater();
        guarded_call(fn, "Timer callback");
    });
    timer->start(ms);
    return timer;
}

void VuvoDIVApp::cancel_after(QTimer* timer) {
    // Only a timer that is still pending is touched; a fired one may already be gone.
    if (!timer || std::find(pending_timers_.begin(), pending_timers_.end(), timer) == pending_timers_.end()) return;
    std::erase(pending_timers_, timer);
    timer->stop();
    timer->deleteLater();
}

QString VuvoDIVApp::speed_var() const { return speed_cb ? speed_cb->currentText() : QStringLiteral("x1"); }

void VuvoDIVApp::set_speed_var(const QString& text) {
    if (speed_cb) speed_cb->setCurrentText(text);
}

bool VuvoDIVApp::board_found() const { return board_found_.load(); }
void VuvoDIVApp::set_board_found(bool found) { board_found_ = found; }
bool VuvoDIVApp::discover_running() const { return discover_running_.load(); }
void VuvoDIVApp::set_discover_running(bool running) { discover_running_ = running; }

bool VuvoDIVApp::flush_autosaves(int timeout_ms) { return !autosave_writer || autosave_writer->flush(timeout_ms); }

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

// ---- Log view ---------------------------------------------------------------------------------

void VuvoDIVApp::log_message(const QString& message, const LogLevel& level) {
    if (!on_ui_thread()) {
        // The window outlives every worker in practice; a line arriving after it is gone is dropped.
        QPointer<VuvoDIVApp> self(this);
        post_to_ui([self, message, level]() {
            if (self) self->log_message(message, level);
        });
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

void VuvoDIVApp::_write_log_line(const QString& message, const QString& level) {
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("[HH:mm:ss] ")) + message;
    QTextEdit* box = sidebar ? sidebar->log_box : nullptr;
    if (!box) {
        console_line(line);
        return;
    }
    // The line in the level's colour (the view's text colour for "info" and unknown levels), its
    // emoji in the colour emoji font; blanks are kept as written.
    const QString color = level_color(level);
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(QColor(color.isEmpty() ? QString(theme::WHITE) : color));
    insert_plain_text(cursor, line + QLatin1Char('\n'), format);
    // Always scroll to the end, also when the user had scrolled up.
    box->setTextCursor(cursor);
    box->ensureCursorVisible();
    QScrollBar* bar = box->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// ---- Tooltips ---------------------------------------------------------------------------------

void VuvoDIVApp::_show_tooltip(const QPoint& global_pos, const QString& text) {
    _hide_tooltip();
    if (text.isEmpty()) return;
    auto* tip = new QLabel(text, this, Qt::ToolTip | Qt::FramelessWindowHint);
    tip->setTextFormat(Qt::PlainText);
    tip->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    tip->setStyleSheet(theme::tooltip_sheet());
    // A plain toolkit label: its size 9 is in points, not in the widget layer's pixels (the font
    // every tooltip uses).
    tip->setFont(tooltip_font());
    tip->adjustSize();
    // Below and right of the pointer, kept on the pointer's screen: a tip that would run off its
    // right or bottom edge moves left of or above the pointer, and one wider than the screen wraps.
    QPoint at = global_pos + QPoint(10, 20);
    if (QScreen* s = QGuiApplication::screenAt(global_pos) ? QGuiApplication::screenAt(global_pos) : screen()) {
        const QRect area = s->availableGeometry();
        if (tip->width() > area.width()) {
            tip->setWordWrap(true);
            tip->setFixedWidth(area.width());
            tip->setFixedHeight(tip->heightForWidth(area.width()));
        }
        if (at.x() + tip->width() > area.right() + 1) at.setX(global_pos.x() - 10 - tip->width());
        if (at.y() + tip->height() > area.bottom() + 1) at.setY(global_pos.y() - 5 - tip->height());
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - tip->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - tip->height())));
    }
    tip->move(at);
    tip->show();
    tooltip_win = tip;
}

void VuvoDIVApp::_hide_tooltip() {
    if (!tooltip_win) return;
    tooltip_win->hide();
    tooltip_win->deleteLater();
    tooltip_win = nullptr;
}

QString VuvoDIVApp::tooltip_text(const std::string& key) const {
    auto it = active_tooltips.find(key);
    return it == active_tooltips.end() ? QString() : QString::fromStdString(it->second);
}

// ---- Status indicators and the per-slot upload menu -------------------------------------------

void VuvoDIVApp::update_global_status_indicators() {
    if (!sidebar) {
        console_line(QStringLiteral("[STATUS] no left sidebar"));
        return;
    }
    QLabel* weather_lbl = sidebar->lbl_status_weather;
    QLabel* fade_lbl = sidebar->lbl_status_fade;
    if (!weather_lbl || !fade_lbl) {
        console_line(QStringLiteral("[STATUS] status labels missing"));
        return;
    }
    bool weather = false;
    bool fade = false;
    if (const Mode* mode = _editor_mode()) {
        weather = mode->weather_sync.value_or(false) || mode->has_weather.value_or(false);
        fade = mode->fade.value_or(false) || mode->smooth_fading.value_or(false);
    }
    console_line(QStringLiteral("[STATUS] weather=%1 fade=%2").arg(weather).arg(fade));
    set_label_text(weather_lbl, weather ? QStringLiteral("🛰️ WEATHER ON") : QStringLiteral("🛰️ WEATHER OFF"));
    style_label(weather_lbl, weather ? theme::AQUA : theme::TEXT_DISABLED);
    set_consolas(weather_lbl, 10, true);
    set_label_text(fade_lbl, fade ? QStringLiteral("🌓 FADE ON") : QStringLiteral("🌓 JUMP ACTIVE"));
    style_label(fade_lbl, fade ? theme::AQUA : theme::WARNING_AMBER);
    set_consolas(fade_lbl, 10, true);
    // Texts are set and repainted; pending events are not processed here.
    weather_lbl->update();
    fade_lbl->update();
}

QMenu* VuvoDIVApp::build_context_menu() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    menu->setStyleSheet(theme::menu_sheet());
    set_consolas(menu, 10, false);
    if (project) {
        const std::vector<ModePtr> modes = project->modes;
        for (std::size_t i = 0; i < modes.size(); ++i) {
            const ModePtr mode = modes[i];
            QString label = QStringLiteral("Push isolated Slot %1 (%2)")
                                .arg(i + 1)
                                .arg(QString::fromStdString(mode ? mode->name : std::string()));
            label.replace(QLatin1Char('&'), QLatin1String("&&"));
            QAction* action = menu->addAction(label);
            const int index = static_cast<int>(i);
            connect(action, &QAction::triggered, this, [this, index, mode]() {
                try {
                    push_single_slot(index, mode);
                } catch (const std::exception& e) {
                    log_message(QStringLiteral("❌ Slot upload failed: ") + QString::fromUtf8(e.what()), QStringLiteral("err"));
                }
            });
        }
    }
    // Leaving the menu with the pointer closes it without any action.
    add_hover_handlers(menu, nullptr, [menu]() { menu->close(); });
    return menu;
}

void VuvoDIVApp::_show_context_menu(const QPoint& global_pos) {
    // The menu takes the pointer: the button it was opened from never sees the pointer leave, so
    // its tooltip and glow end now.
    for (QPushButton* b : {btn_upload, btn_set_active})
        if (b) fire_leave(b);
    build_context_menu()->popup(global_pos);
}

// ---- Board clock ------------------------------------------------------------------------------

void VuvoDIVApp::_update_board_clock_loop() {
    try {
        if (lbl_board_clock) {
            const QString text = QDateTime::currentDateTime().toString(QStringLiteral("'🕒 Board Time: 'HH:mm:ss' | 'dd.MM.yyyy"));
            set_label_text(lbl_board_clock, text);
        }
    } catch (...) {
        if (lbl_board_clock) set_label_text(lbl_board_clock, QStringLiteral("🕒 Board Time: OFFLINE"));
    }
    if (!clock_timer_) {
        clock_timer_ = new QTimer(this);
        clock_timer_->setSingleShot(true);
        connect(clock_timer_, &QTimer::timeout, this, [this]() { _update_board_clock_loop(); });
    }
    clock_timer_->start(300);
}

// ---- Closing ----------------------------------------------------------------------------------

void VuvoDIVApp::on_app_close() {
    hide();
    // Closing ends the program at once: the jobs get their stop and are not waited for.
    if (jobs) jobs->request_stop();
    // The last edits' autosave files are on their way to disk; give them a moment, then end.
    if (autosave_writer) autosave_writer->flush(2000);
    // The children end with the program, whatever they were doing.
    end_child_processes();
    process_exit()(0);
}

void VuvoDIVApp::closeEvent(QCloseEvent* event) {
    event->accept();
    on_app_close();
}

}  // namespace rc
