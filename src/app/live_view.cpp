// The live channel view: one minute of the day shown on the channel bars, the monitor and the
// day editor's time cursor; plus the speed box and RESET of the simulation panel.
#include <QComboBox>
#include <QLabel>

#include <cmath>
#include <exception>
#include <limits>
#include <optional>

#include "app/main_window.h"
#include "app/slot_views.h"
#include "common/console.h"
#include "common/numbers.h"
#include "model/model.h"
#include "ui/editor/channel_bars.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/theme/cyber_ui.h"
#include "ui/theme/widgets.h"

namespace rc {

namespace {

void show_on_monitor(const std::vector<LevelBar*>& bars, const std::vector<QLabel*>& pct_labels, const std::vector<double>& values) {
    if (bars.empty() || pct_labels.empty()) return;
    const size_t n = std::min({values.size(), size_t{5}, bars.size(), pct_labels.size()});
    for (size_t i = 0; i < n; ++i) {
        LevelBar* bar = bars[i];
        // The bars run from 0 to 1000 so that a fraction keeps three decimals; the fraction itself
        // (above 1.0 for a value above 100) is kept on the bar.
        const double fraction = values[i] / 100.0;
        bar->setProperty("fraction", fraction);
        bar->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * bar->maximum())));
        const long long whole = to_int(values[i]).value_or(0);
        set_ticking_label_text(pct_labels[i], QString::number(whole) + QLatin1Char('%'));
    }
}

void move_cursor(DayScheduleEditor* editor, double minute) {
    if (!editor) return;
    editor->_sim_x = editor->_tx(minute);
    editor->redraw();
}

}  // namespace

void VuvoDIVApp::handle_timeline_simulation_moved(double current_minutes,
                                                  const std::optional<std::vector<double>>& brightness_override) {
    if (active_mode) {
        try {
            std::vector<double> values;
            if (brightness_override) {
                values.assign(brightness_override->begin(), brightness_override->end());
            } else {
                const std::vector<int> curve = active_mode->get_brightness_at(current_minutes);
                values.assign(curve.begin(), curve.end());
            }
            values = get_acclimatized_brightness(values);
            if (bars_widget) bars_widget->set_all_brightness(values);
            move_cursor(curve_editor, current_minutes);
            show_on_monitor(monitor_bars, monitor_pct_labels, values);
        } catch (const std::exception& e) {
            console_line(std::string("[DEBUG] Fehler beim Berechnen der Live-Helligkeit: ") + e.what());
        }
        return;
    }
    try {
        if (bars_widget) bars_widget->set_all_brightness(std::vector<double>(NUM_CH, 0.0));
    } catch (...) {
    }
    try {
        show_on_monitor(monitor_bars, monitor_pct_labels, std::vector<double>(NUM_CH, 0.0));
    } catch (...) {
    }
    move_cursor(curve_editor, current_minutes);
}

void VuvoDIVApp::change_sim_speed(const QString& choice) {
    QString digits = choice;
    digits.remove(QLatin1Char('x'));
    // A number the clock cannot hold counts as unreadable, as any other text does.
    const std::optional<long long> typed = to_int_text(digits.toStdString());
    const bool fits = typed && *typed >= std::numeric_limits<int>::min() && *typed <= std::numeric_limits<int>::max();
    sim_speed = fits ? static_cast<int>(*typed) : 1;
}

void VuvoDIVApp::reset_simulation() {
    sim_running = false;
    slot_views::set_play_idle(*this);
    if (sim_job) {
        cancel_after(sim_job);
        sim_job = nullptr;
    }
    _sim_float = 0.0;
    handle_timeline_simulation_moved(0);
    if (lbl_sim_time) set_ticking_label_text(lbl_sim_time, QStringLiteral("00:00"));
}

void VuvoDIVApp::seek_simulation(double minute) { _sim_float = minute; }

void VuvoDIVApp::step_simulation() {
    if (sim_job) {
        cancel_after(sim_job);
        sim_job = nullptr;
    }
    if (sim_running) {
        _sim_tick();
        return;
    }
    sim_running = true;
    _sim_tick();
    sim_running = false;
    if (sim_job) {
        cancel_after(sim_job);
        sim_job = nullptr;
    }
}

}  // namespace rc
