// The right sidebar's effect switches on the main window: fish acclimatisation (with the dimming
// of the displayed light), drifting clouds and the thunderstorm step.
#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <exception>
#include <sstream>
#include <stdexcept>

#include "app/main_window.h"
#include "ui/theme/styling.h"
#include "app/slot_views.h"
#include "common/console.h"
#include "common/random.h"
#include "effects/acclimatisation.h"
#include "effects/hardware_effects.h"
#include "effects/tankwarden_engine.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/sidebars/right_sidebar.h"
#include "ui/theme/theme_table.h"

namespace rc {

namespace {

// Flips the right sidebar's effect switches and carries each change to the buttons, the step list
// and the day editor. Acclimatisation stores a start time, from which get_acclimatized_brightness
// dims the displayed values and switches the mode off once the period is over. Clouds change only
// their flag, button and the step count, while a storm puts a real step into the active mode.
// These are that step's channel levels. Removal also recognises a storm step by them, so changing
// them would leave unmarked steps with the old levels in place.
const std::vector<int> STORM_VALUES{15, 10, 5, 5, 40};

// The address as text tells in the log which engine object was switched.
std::string engine_identity(const TankWardenEngine* engine) {
    std::ostringstream s;
    s << static_cast<const void*>(engine);
    return s.str();
}

// "TIME STEPS (n)" with n the active mode's steps plus one per flag given as on.
void set_step_header(VuvoDIVApp& app, bool count_clouds, bool count_storm) {
    if (!app.active_slot_mode() || !slot_views::has_right_sidebar(app)) return;
    // Six steps with clouds on and count_clouds given read "TIME STEPS (7)", although the mode
    // still holds six.
    long long n = static_cast<long long>(app.active_slot_mode()->steps.size());
    if (count_clouds && slot_views::clouds_active(app)) ++n;
    if (count_storm && slot_views::storm_active(app)) ++n;
    slot_views::set_step_count_title(app, QStringLiteral("TIME STEPS (%1)").arg(n));
}

void restyle(QPushButton* button, const QString& text, const ButtonLook& look) {
    // Callers may pass a sidebar button without checking it, as the cloud switch does.
    if (!button) return;
    button->setText(text);
    set_button_look(button, look);
}

}  // namespace

void VuvoDIVApp::toggle_acclimatization_mode() {
    // Thrown before anything is flipped, so the sidebar's flag and the engine's module stay as
    // they were.
    if (!tankwarden) throw std::runtime_error("no habitat-care engine");
    console_line("FISH: " + tankwarden->modules_text() + " " + engine_identity(tankwarden.get()));
    if (!right_sidebar || !right_sidebar->btn_acclim_toggle) return;
    RightProControlSidebar& side = *right_sidebar;
    side.acclim_active = !side.acclim_active;
    acclim_active = side.acclim_active;

    console_line("DEBUG BEFORE FISH: " + tankwarden->modules_text());
    tankwarden->modules["fish_acclimation"] = side.acclim_active;
    console_line("DEBUG AFTER FISH: " + tankwarden->modules_text());
    side.update_bio_engine_status();

    if (side.acclim_active) {
        const QString days_str = side.acclim_days_cb ? side.acclim_days_cb->currentText() : QString();
        // A text from which no number of days can be read counts as seven days, as does a missing
        // selection box.
        const double days = acclim_days_of(days_str.toStdString()).value_or(7.0);
        // The button's present look is the base, so only its fill and text colours change.
        ButtonLook look = button_look(side.btn_acclim_toggle);
        look.fill = theme::EFFECT_ON.face;
        look.text = theme::EFFECT_ON.text;
        restyle(side.btn_acclim_toggle, QStringLiteral("🟢 ACTIVE"), look);
        log_message(QStringLiteral("[🐠 PRO] Acclimatization mode for ") + days_str + QStringLiteral(" started! Light is reduced."),
                    QStringLiteral("warn"));
        // Each switch-on starts the period anew; time from an earlier run isn't carried over.
        acclim_start_time = system_seconds();
        acclim_total_days = days;
    } else {
        ButtonLook look = button_look(side.btn_acclim_toggle);
        look.fill = theme::EFFECT_OFF.face;
        look.text = theme::EFFECT_OFF.text;
        restyle(side.btn_acclim_toggle, QStringLiteral("❌ Inactive"), look);
        log_message(QStringLiteral("[🐠 PRO] Acclimatization mode stopped. Full lighting power restored."), QStringLiteral("info"));
    }
    if (curve_editor) curve_editor->redraw();
}

// Values come back unchanged unless the mode is on and the result is Dimmed; an exception also
// yields the input. The period is read from the selection box at each call, so a new choice there
// counts at once, without a restart.
std::vector<double> VuvoDIVApp::get_acclimatized_brightness(const std::vector<double>& values) {
    if (!right_sidebar || !right_sidebar->acclim_active) return values;
    try {
        const QString days_text = right_sidebar->acclim_days_cb ? right_sidebar->acclim_days_cb->currentText() : QString();
        const AcclimDimming d = acclim_dimming(values, days_text.toStdString(), acclim_start_time, system_seconds());
        // The toggle clears acclim_active before it redraws the editor, so a call made during that
        // redraw returns at the first check instead of toggling again.
        if (d.kind == AcclimDimming::PeriodOver) toggle_acclimatization_mode();
        return d.kind == AcclimDimming::Dimmed ? d.values : values;
    } catch (const std::exception&) {
        return values;
    }
}

void VuvoDIVApp::toggle_clouds_simulation() {
    if (!right_sidebar) return;
    RightProControlSidebar& side = *right_sidebar;
    side.clouds_active = !side.clouds_active;
    if (side.clouds_active) restyle(side.btn_clouds_toggle, QStringLiteral("ON"), theme::switch_look(theme::SwitchLook::CloudOn));
    else restyle(side.btn_clouds_toggle, QStringLiteral("OFF"), theme::switch_look(theme::SwitchLook::Off));
    set_step_header(*this, true, true);
}

void VuvoDIVApp::toggle_storm_simulation() {
    if (!right_sidebar) return;
    RightProControlSidebar& side = *right_sidebar;
    side.storm_active = !side.storm_active;
    const ModePtr mode = active_mode;
    if (side.storm_active) {
        if (QPushButton* b = side.btn_storm_toggle) {
            ButtonLook look = button_look(b);
            look.fill = theme::EFFECT_ON.face;
            look.text = theme::EFFECT_ON.text;
            restyle(b, QStringLiteral("ON"), look);
        }
        // Minutes of the day: 780 is 13:00 and 1080 is 18:00, so the storm falls in the afternoon.
        const int minute = static_cast<int>(random_int(780, 1080));
        // A step already at the drawn minute is left alone and no storm step is put beside it, so
        // the storm never doubles a time.
        if (mode && std::none_of(mode->steps.begin(), mode->steps.end(),
                                 [minute](const StepPtr& s) { return s && s->time_min == minute; })) {
            auto step = std::make_shared<Step>(minute, std::vector<long long>(STORM_VALUES.begin(), STORM_VALUES.end()));
            step->fade = true;
            // This mark is what the switch-off looks for first.
            step->storm_fx_active = true;
            current_random_storm_time = minute;
            mode->steps.push_back(step);
            // The step was appended at the end, and the sort restores the order by time: 600,
            // 1200, 900 becomes 600, 900, 1200.
            std::stable_sort(mode->steps.begin(), mode->steps.end(),
                             [](const StepPtr& a, const StepPtr& b) { return a->time_min < b->time_min; });
        }
    } else {
        restyle(side.btn_storm_toggle, QStringLiteral("OFF"), theme::switch_look(theme::SwitchLook::Off));
        if (mode) {
            // Only the inserted step goes, or an unmarked copy of it at the stored storm minute (a
            // storm step saved and loaded again); the user's own steps there stay.
            std::erase_if(mode->steps, [this](const StepPtr& s) {
                if (!s) return false;
                if (s->storm_fx_active.value_or(false)) return true;
                // With 840 stored, an unmarked fading step at 840 with the levels 15, 10, 5, 5, 40
                // goes; one with 20 as its first level stays.
                return current_random_storm_time && s->time_min == *current_random_storm_time &&
                       s->brightness == STORM_VALUES && s->fade;
            });
        }
    }
    slot_views::refresh_step_list(*this, active_mode);
    if (curve_editor) {
        curve_editor->project = project;
        curve_editor->redraw();
    }
    // The storm flag isn't counted here, because the inserted step is already among the mode's
    // steps.
    set_step_header(*this, true, false);
    // Shows the storm at its minute. 900, or 15:00, is used when no storm minute has been stored,
    // and switching off returns to minute 0.
    handle_timeline_simulation_moved(side.storm_active ? current_random_storm_time.value_or(900) : 0);
}

}  // namespace rc
