// The simulation clock (PLAY/PAUSE and the 40 ms tick), the effect engines the main window owns,
// and the habitat-care engine's 1 s loop.
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>

#include <exception>
#include <memory>

#include "app/main_window.h"
#include "ui/theme/styling.h"
#include "app/slot_views.h"
#include "common/console.h"
#include "common/jobs.h"
#include "effects/live_fade.h"
#include "effects/hardware_effects.h"
#include "effects/simulation_clock.h"
#include "effects/tankwarden_engine.h"
#include "ui/link/window_network_manager.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/sidebars/right_sidebar.h"
#include "ui/theme/status_ring.h"
#include "ui/theme/cyber_ui.h"
#include "ui/theme/widgets.h"

namespace rc {

namespace {

// A null button is ignored. The present look is read back first, so an empty `fill` keeps the
// colour the button already has, while the text colour is replaced on each call. _sim_tick relies
// on this at the end of the day.
void set_play_look(QPushButton* button, const QString& text, const QString& fill, const QString& text_color) {
    if (!button) return;
    button->setText(text);
    ButtonLook look = button_look(button);
    if (!fill.isEmpty()) look.fill = fill;
    look.text = text_color;
    set_button_look(button, look);
    button->setFixedWidth(80);
}

}  // namespace

// effects_engine only points into cloud_engine, which owns the object, so code that replaces or
// resets cloud_engine has to set effects_engine again as well.
void VuvoDIVApp::_create_cloud_engine() {
    cloud_engine = std::make_unique<CloudDriftEngine>();
    effects_engine = cloud_engine.get();
    thunder_engine = std::make_unique<ThunderstormEngine>();

    // The live fades send through the network manager and log through the window; both are cut off
    // when the window ends, before the manager goes.
    FadeHooks hooks;
    if (HardwareNetworkManager* manager = network_manager.get())
        hooks.send = [manager](const std::vector<int>& values) { manager->send_live_override(values); };
    // The log text travels through this_job_progress and may run later than the fade that sent it.
    // The QPointer turns null when the window is destroyed, so it is checked when the text arrives
    // and not when it is sent.
    QPointer<VuvoDIVApp> self(this);
    hooks.log = [self](const std::string& text, const std::string& level) {
        this_job_progress()([self, text, level]() {
            if (self) self->log_message(text, level);
        });
    };
    live_fades = std::make_unique<LiveFades>(std::move(hooks));
}

void VuvoDIVApp::_create_tankwarden() {
    TankWardenEngine::Host host;
    host.log_message = [this](const std::string& text, const std::string& level) { log_message(text, level); };
    host.apply_algae_guard = [this]() { apply_algae_guard(); };
    tankwarden = std::make_unique<TankWardenEngine>(std::move(host));
}

// The next run is scheduled only after this one has finished, so two ticks never overlap. An
// exception from the engine is printed and the loop goes on, because the scheduling stands outside
// the try block.
void VuvoDIVApp::_tankwarden_tick() {
    try {
        if (tankwarden) tankwarden->tick();
    } catch (const std::exception& e) {
        console_line(std::string("TankWarden ERROR: ") + e.what());
    }
    after(1000, [this]() { _tankwarden_tick(); });
}

// Caps the fifth channel (index 4) at 20 in each step of the active mode: {80, 60, 40, 30, 55}
// becomes {80, 60, 40, 30, 20}. Steps with fewer than five channels are passed over. The steps are
// changed in place, so a second call finds nothing above 20 and neither logs nor redraws.
void VuvoDIVApp::apply_algae_guard() {
    if (!active_mode) return;
    bool changed = false;
    for (const StepPtr& step : active_mode->steps) {
        if (step && step->brightness.size() >= 5 && step->brightness[4] > 20) {
            step->brightness[4] = 20;
            changed = true;
        }
    }
    if (!changed) return;
    log_message(QStringLiteral("🌿 Algae Guard: UV/RoyalBlue begrenzt"), QStringLiteral("info"));
    if (curve_editor) curve_editor->redraw();
}

void VuvoDIVApp::toggle_simulation() {
    if (sim_running) {
        sim_running = false;
        if (cyber_ring) cyber_ring->set_simulation_mode(false);
        set_play_look(btn_sim_play, QStringLiteral("▶ PLAY"), theme::PLAY_IDLE.face, theme::PLAY_IDLE.text);
        // The pending tick is cancelled and its handle cleared, so that a later PLAY starts one
        // chain of ticks and not a second one beside the old.
        if (sim_job) {
            cancel_after(sim_job);
            sim_job = nullptr;
        }
        log_message(QStringLiteral("Simulation paused."), QStringLiteral("info"));
        return;
    }
    // This has to be set before _sim_tick() is called below, as the tick returns at once while it
    // is false.
    sim_running = true;
    set_play_look(btn_sim_play, QStringLiteral("⏸ PAUSE"), theme::PLAY_RUNNING.face, theme::PLAY_RUNNING.text);
    if (cyber_ring) cyber_ring->set_simulation_mode(true);
    // The run starts where the editor's time cursor stands: a cursor at minute 600 starts at
    // 10:00. Without an editor or a cursor it starts at midnight.
    _sim_float = (curve_editor && curve_editor->_sim_x) ? static_cast<double>(curve_editor->_x_to_min(*curve_editor->_sim_x)) : 0.0;
    log_message(QStringLiteral("Simulation started (Speed: ") + speed_var() + QStringLiteral(")."), QStringLiteral("info"));
    _sim_tick();
}

// Each pass advances the clock, shows the new minute and, as its last act, schedules the next
// pass. A pass that throws or reaches the end of the day therefore schedules nothing, and the
// chain ends there.
void VuvoDIVApp::_sim_tick() {
    if (!sim_running) return;
    try {
        _sim_float = sim_advance(_sim_float, sim_speed);
        if (_sim_float >= SIM_DAY_END) {
            sim_running = false;
            // The background keeps the colour of the PAUSE state.
            set_play_look(btn_sim_play, QStringLiteral("▶ PLAY"), QString(), theme::PLAY_IDLE.text);
            if (sim_job) {
                cancel_after(sim_job);
                sim_job = nullptr;
            }
            _sim_float = 0.0;
            if (curve_editor) curve_editor->set_sim_position(0);
            handle_timeline_simulation_moved(0);
            if (lbl_sim_time) set_ticking_label_text(lbl_sim_time, QStringLiteral("00:00"));
            if (cyber_ring) {
                cyber_ring->set_simulation_mode(false);
                cyber_ring->update_status(QStringLiteral("READY"), false);
            }
            log_message(QStringLiteral("🏁 Daylight simulation completed. The 24-hour timeline has finished."),
                        QStringLiteral("info"));
            return;
        }

        const int current_min = sim_minute(_sim_float);
        if (lbl_sim_time) set_ticking_label_text(lbl_sim_time, sim_time_label(current_min));
        // The editor's time cursor moves with the live view below (handle_timeline_simulation_moved
        // on every path): moving it here as well redrew it twice per tick.

        if (active_mode) {
            // The curve is read at the fractional position, while the label and the cloud factor
            // use the whole minute.
            const std::vector<int> curve = active_mode->get_brightness_at(_sim_float);
            // Doubles keep the shaded values exact: 55 with a factor of 0.9 stays 49.5 and is not
            // cut to 49.
            std::vector<double> modified_brightness(curve.begin(), curve.end());

            // The gauge shows the unshaded load; its failure does not stop the tick.
            try {
                const std::optional<double> load = led_load(modified_brightness);
                if (!load) throw std::runtime_error("no channel values");
                if (right_aquaristik_widget) right_aquaristik_widget->update_hardware(38.0, -54, *load);
            } catch (const std::exception& e) {
                console_line(std::string("LED LOAD UPDATE ERROR: ") + e.what());
            } catch (...) {
                console_line("LED LOAD UPDATE ERROR: unknown error");
            }

            // One factor applies to all channels, so the clouds dim the light without shifting its
            // colour mix. The view and the hardware below both get these shaded values.
            if (right_sidebar && right_sidebar->clouds_active && cloud_engine) {
                const double cloud_factor = cloud_engine->calculate_cloud_factor(current_min);
                for (double& v : modified_brightness) v *= cloud_factor;
            }
            handle_timeline_simulation_moved(current_min, modified_brightness);
            if (network_manager) network_manager->_stream_sim_to_hardware(modified_brightness);
        } else {
            // No active mode: nothing to shade or send; the view shows its zeros.
            handle_timeline_simulation_moved(current_min);
        }
        sim_job = after(SIM_TICK_MS, [this]() { _sim_tick(); });
    } catch (const std::exception& e) {
        _stop_failed_simulation(QString::fromUtf8(e.what()));
    } catch (...) {
        _stop_failed_simulation(QStringLiteral("unknown error"));
    }
}

// Unlike the end of the day, this leaves _sim_float and the editor's cursor where the failing tick
// had them.
void VuvoDIVApp::_stop_failed_simulation(const QString& reason) {
    // A failing tick stops the clock cleanly instead of leaving it standing in PAUSE.
    sim_running = false;
    if (sim_job) {
        cancel_after(sim_job);
        sim_job = nullptr;
    }
    slot_views::set_play_idle(*this);
    if (cyber_ring) cyber_ring->set_simulation_mode(false);
    log_message(QStringLiteral("❌ Simulation stopped: ") + reason, QStringLiteral("err"));
}

}  // namespace rc
