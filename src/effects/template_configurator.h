#pragma once
// The template configurator's rules: slider grids, the starting peaks, the six points of the
// saved photoperiod with the moon light, and where the fade and weather flags go.
#include <array>
#include <string>
#include <vector>

#include "effects/simulation_clock.h"
#include "model/model.h"

namespace rc {

// A slider from `from` to `to` in `steps` equal steps: the value snapped to the nearest grid
// value (halfway cases to the even step), limited to the range.
int snap_to_grid(double value, int from, int to, int steps);

// The sliders of the window.
struct SliderSpec {
    int from, to, steps;
};
inline constexpr SliderSpec SUNRISE_SLIDER{240, 660, 28};
inline constexpr SliderSpec SUNSET_SLIDER{1080, 1410, 22};
inline constexpr SliderSpec PEAK_SLIDER{0, 100, 20};
inline constexpr int SUNRISE_START = 390;  // 06:30, every opening
inline constexpr int SUNSET_START = 1290;  // 21:30, every opening

// The starting peak of each channel: its highest value over the steps, 50 for 0, on the 5 % grid.
std::array<int, 5> starting_peaks(const Mode& mode);

// The template ids whose night keeps a blue moon light.
bool is_moon_template(const std::string& template_type);

// The six points (0, S, S+90, E-90, E, E+60), all with the fade flag F, sorted by minute; point
// 5 holds M = min(25, P5) on channel 5 for a moon template id, else 0.
std::vector<StepPtr> configured_steps(int sunrise, int sunset, const std::array<int, 5>& peaks, bool fade,
                                      const std::string& template_type);

// Saves into the target: the points, is_uploaded false, and the four flags (fade, smooth_fading =
// F; weather_sync, has_weather = W) on the target, on every mode of the project with its name and
// on the editor's mode when it has that name.
void save_configuration(Mode& target, std::vector<StepPtr> points, bool fade, bool weather, const Project* project,
                        Mode* editor_mode);

}  // namespace rc
