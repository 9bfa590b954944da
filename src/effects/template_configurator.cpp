/*
 * Turns a mode's existing steps into slider start values, and the chosen sunrise, sunset and peaks
 * back into a six-point day that is saved into a mode. Both directions are pure calculations;
 * save_configuration alone changes modes passed to it.
 */
#include "effects/template_configurator.h"

#include <algorithm>

#include "common/numbers.h"

namespace rc {

int snap_to_grid(double value, int from, int to, int steps) {
    // Returning early keeps the divisions below from dividing by zero.
    if (steps <= 0 || to == from) return from;
    const double span = static_cast<double>(to - from);
    // On the peak slider (0 to 100 in 20 steps) a value of 37 gives 7.4, rounds to step 7 and ends
    // as 35.
    const double step = round_half_even((value - from) / span * steps);
    const double snapped = from + std::clamp(step, 0.0, static_cast<double>(steps)) * span / steps;
    return static_cast<int>(std::lround(snapped));
}

std::array<int, 5> starting_peaks(const Mode& mode) {
    std::array<int, 5> peaks{0, 0, 0, 0, 0};
    for (const StepPtr& s : mode.steps) {
        if (!s) continue;
        for (std::size_t ch = 0; ch < 5 && ch < s->brightness.size(); ++ch) peaks[ch] = std::max(peaks[ch], s->brightness[ch]);
    }
    // The 50 replaces a peak of exactly 0 before snapping; a peak of 2 snaps to step 0 and stays
    // 0.
    for (int& p : peaks) p = snap_to_grid(p == 0 ? 50 : p, PEAK_SLIDER.from, PEAK_SLIDER.to, PEAK_SLIDER.steps);
    return peaks;
}

bool is_moon_template(const std::string& template_type) {
    return template_type == "marine_coral" || template_type == "malawi_cichlid" || template_type == "tanganjika" ||
           template_type == "amazonas" || template_type == "asia_blackwater";
}

std::vector<StepPtr> configured_steps(int sunrise, int sunset, const std::array<int, 5>& peaks, bool fade,
                                      const std::string& template_type) {
    const long long moon = is_moon_template(template_type) ? std::min(25, peaks[4]) : 0;
    const std::vector<long long> dark(5, 0);
    const std::vector<long long> peak(peaks.begin(), peaks.end());
    // Sunrise 390 and sunset 1290 give the minutes 0, 390, 480, 1200, 1290 and 1350.
    std::vector<StepPtr> steps{
        std::make_shared<Step>(0, dark, fade),
        std::make_shared<Step>(sunrise, dark, fade),
        std::make_shared<Step>(sunrise + 90, peak, fade),
        std::make_shared<Step>(sunset - 90, peak, fade),
        std::make_shared<Step>(sunset, std::vector<long long>{0, 0, 0, 0, moon}, fade),
        std::make_shared<Step>(sunset + 60, dark, fade),
    };
    // On a short day sunrise + 90 can fall after sunset - 90, so the list order above is not
    // enough; points at the same minute keep that order.
    std::stable_sort(steps.begin(), steps.end(), [](const StepPtr& a, const StepPtr& b) { return a->time_min < b->time_min; });
    return steps;
}

void save_configuration(Mode& target, std::vector<StepPtr> points, bool fade, bool weather, const Project* project,
                        Mode* editor_mode) {
    target.steps = std::move(points);
    target.is_uploaded = false;
    auto set_flags = [&](Mode& m) {
        m.fade = fade;
        m.smooth_fading = fade;
        m.weather_sync = weather;
        m.has_weather = weather;
    };
    set_flags(target);
    const std::string name = target.name;
    // Modes are matched by name and receive the flags alone; their steps and upload state stay as
    // they were.
    if (project)
        for (const ModePtr& m : project->modes)
            if (m && m->name == name) set_flags(*m);
    if (editor_mode && editor_mode->name == name) set_flags(*editor_mode);
}

}  // namespace rc
