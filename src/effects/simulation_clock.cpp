/*
 * Stateless arithmetic: a fractional minute is advanced, cut to a whole minute and formatted, and
 * a list is averaged. Nothing here wraps the advancing time, so ending the day is left to the
 * caller.
 */
#include "effects/simulation_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

#include "common/numbers.h"

namespace rc {

double sim_advance(double sim_float, int speed) { return sim_float + 0.1 * speed; }

int sim_minute(double sim_float) {
    if (std::isnan(sim_float)) return 0;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    // Clamping comes first because converting a double outside the range of int is undefined.
    return static_cast<int>(std::clamp(sim_float, lowest, highest));
}

std::string hh_mm(int minute) {
    char buf[32];
    // Hours are not wrapped: 1500 gives 25:00.
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", floor_div(minute, 60), floor_mod(minute, 60));
    return buf;
}

QString sim_time_label(int minute) { return QString::fromStdString(hh_mm(minute)); }

std::optional<double> led_load(const std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    return round_half_even(mean * 10.0) / 10.0;
}

}  // namespace rc
