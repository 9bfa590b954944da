/*
 * Turns a days text into a period and scales the light by the share of it that has passed.
 */
#include "effects/acclimatisation.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "common/numbers.h"

namespace rc {

std::optional<double> acclim_days_of(const std::string& days_text) {
    std::istringstream words(days_text);
    std::string first;
    if (!(words >> first)) return std::nullopt;
    const std::optional<double> days = to_double_text(first);
    if (!days || !std::isfinite(*days)) return std::nullopt;
    return days;
}

AcclimDimming acclim_dimming(const std::vector<double>& values, const std::string& days_text, double start_time,
                             double now) {
    const std::optional<double> total_days = acclim_days_of(days_text);
    if (!total_days) return {AcclimDimming::Unchanged, values};
    const double elapsed_days = (now - start_time) / 86400.0;
    // Tested before the division below, so a period of 0 days is over from its start time on.
    if (elapsed_days >= *total_days) return {AcclimDimming::PeriodOver, values};
    const double dimm_factor = 0.5 + 0.5 * (elapsed_days / *total_days);
    AcclimDimming out{AcclimDimming::Dimmed, {}};
    out.values.reserve(values.size());
    // Halfway through 7 days the factor is 0.75, so 81 becomes 60.75 and is cut to 60. The lower
    // limit catches a clock set back by more than the whole period, where the factor turns
    // negative.
    for (double v : values) out.values.push_back(std::clamp(std::trunc(v * dimm_factor), 0.0, 100.0));
    return out;
}

}  // namespace rc
