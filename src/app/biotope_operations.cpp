// Biotope quick templates, live fades, the weather sync and the template configurator on the
// main window.
#include <QPointer>

#include <exception>

#include "app/main_window.h"
#include "common/console.h"
#include "common/jobs.h"
#include "common/random.h"
#include "effects/biotope_templates.h"
#include "effects/live_fade.h"
#include "effects/weather_sync.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/editor/step_list.h"
#include "ui/effects/template_configurator_window.h"
#include "ui/sidebars/mode_sidebar.h"

namespace rc {

// Puts biotope templates into the project as slots, fades the lights to them, runs the weather
// sync as a job and opens the template configurator. A template and its slot are tied only by the
// name from template_slot_name: apply_quick_template looks for that name before it builds a slot,
// and open_template_config_popup finds the slot again by it. Fades go through live_fades; without
// it a fade request does nothing and the weather sync doesn't start.
void VuvoDIVApp::fade_led_channels(const std::vector<std::pair<std::string, double>>& target_channels, double duration_seconds) {
    if (live_fades) live_fades->fade(target_channels, duration_seconds);
}

bool VuvoDIVApp::apply_quick_template(const std::string& template_id) {
    const std::string slot_name = template_slot_name(template_id);
    // Fading is switched on only when it was never set. A stored false stays false, and the fade
    // at the end is then skipped.
    if (!profile_fading_enabled) profile_fading_enabled = true;

    // An existing slot of this template is only selected.
    for (std::size_t i = 0; project && i < project->modes.size(); ++i) {
        // The comparison is by name alone, so a template slot that has been renamed isn't found
        // and a new one is made.
        if (project->modes[i] && project->modes[i]->name == slot_name) {
            // Set before the selection, so the slot is the active one even if select_profile
            // throws.
            active_mode = project->modes[i];
            try {
                select_profile(project->modes, static_cast<int>(i));
            } catch (const std::exception&) {
            }
            return true;
        }
    }

    biotope_gps_matrix = true;
    ModePtr mode = make_template_mode(template_id);
    if (template_id == "amazonas") {
        console_line("🔥 PRESET DEBUG - erzeugte Steps:");
        for (const StepPtr& s : mode->steps) {
            std::string line = "   " + std::to_string(s->time_min) + ":";
            for (int v : s->brightness) line += " " + std::to_string(v);
            console_line(line);
        }
    }
    // Without a project there is no slot list to take the mode, so the selection, the redraws and
    // the fade are left out.
    if (!project) return true;
    // A fresh project's lone empty "Modus 1" makes room; otherwise the slot is added at the end.
    int index = 0;
    if (project->modes.size() == 1 && project->modes[0] && project->modes[0]->name == "Modus 1" &&
        project->modes[0]->steps.empty()) {
        project->modes[0] = mode;
    } else {
        project->modes.push_back(mode);
        // The new slot is the last one: with three slots before, the size is now four and the
        // index 3.
        index = static_cast<int>(project->modes.size()) - 1;
    }
    if (sidebar) sidebar->rebuild_profile_list(project);
    try {
        select_profile(project->modes, index);
    } catch (const std::exception&) {
    }
    if (curve_editor) curve_editor->redraw();
    if (step_list) step_list->refresh_steps(active_mode);
    handle_timeline_simulation_moved(0);

    // The fade lasts five seconds. If it throws, the error is logged and the new slot stays
    // selected.
    if (!mode->steps.empty() && profile_fading_enabled.value_or(true)) {
        try {
            fade_led_channels(peak_targets(mode->steps), 5.0);
        } catch (const std::exception& e) {
            console_line(std::string("[⚠️ Template-Fade Fail] ") + e.what());
        }
    }
    return true;
}

void VuvoDIVApp::sync_with_tropical_weather() {
    // The worker gets copies of what it reads; the fades and the log go through the fades' handle,
    // which goes quiet when the window goes.
    WeatherPress press;
    if (active_mode) {
        press.slot_name = active_mode->name;
        for (const StepPtr& s : active_mode->steps)
            if (s) press.steps.push_back(std::make_shared<Step>(*s));
    }
    press.matrix_set = biotope_gps_matrix;
    press.service_url = weather_service_url();
    if (!live_fades) return;
    LiveFades fades = *live_fades;
    start_job(QStringLiteral("Weather sync"), [press = std::move(press), fades](const StopToken& stop, const JobProgress&) mutable {
        WeatherHooks hooks;
        hooks.fetch = [](const std::string& url) { return run_curl(url, 4000); };
        // A reference is enough here, since the hooks are local to the job's body and the fades
        // copy lives in the closure around it.
        hooks.fade = [&fades](const ChannelTargets& targets, double seconds) { fades.fade(targets, seconds); };
        // The stop token goes along with each wait, so a long pause can notice that the job is to
        // end.
        hooks.sleep = [&fades, &stop](double seconds) { fades.sleep(seconds, stop); };
        hooks.random_unit = [] { return random_unit(); };
        hooks.random_int = [](long long lo, long long hi) { return random_int(lo, hi); };
        hooks.log = [&fades](const std::string& text, const std::string& level) { fades.log(text, level); };
        try {
            run_weather_sync(press, hooks);
        } catch (const std::exception& e) {
            console_line(std::string("Weather worker failed: ") + e.what());
        } catch (...) {
        }
    });
}

void VuvoDIVApp::open_template_config_popup(const std::string& template_key, const ModePtr& active_mode_override) {
    // A given slot is edited as it stands. With null the template is applied first, which may add
    // a slot and change the selection.
    ModePtr target = active_mode_override;
    if (target) {
        console_line("[📡 Context: Left Slot] Editing active instance: '" + target->name + "'");
    } else {
        apply_quick_template(template_key);
        const std::string slot_name = template_slot_name(template_key);
        if (project)
            for (const ModePtr& m : project->modes)
                if (m && m->name == slot_name) {
                    target = m;
                    break;
                }
        // If no slot bears the template's name, for instance without a project, the active mode is
        // taken instead.
        if (!target) target = active_mode;
        console_line("[📡 Context: Right Preset] Editing standard raw template: '" + slot_name + "'");
    }
    // The configurator needs at least one step. Ending here doesn't undo the template applied
    // above.
    if (!target || target->steps.empty()) return;
    auto* window = new TemplateConfiguratorWindow(*this, target, template_key);
    connect(
        window, &TemplateConfiguratorWindow::settings_applied, this,
        [this](const ModePtr& changed, bool fade, bool weather) { _template_settings_applied(changed, fade, weather); },
        Qt::DirectConnection);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
}

}  // namespace rc
