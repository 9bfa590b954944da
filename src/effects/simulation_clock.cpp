#include "effects/simulation_clock.h"

#include <numeric>

#include "common/numbers.h"

namespace rc {

double sim_advance(double sim_float, int speed) { return sim_float + 0.1 * speed; }

QString sim_time_label(int minute) {
    return QStringLiteral("%1:%2")
        .arg(floor_div(minute, 60), 2, 10, QLatin1Char('0'))
        .arg(floor_mod(minute, 60), 2, 10, QLatin1Char('0'));
}

std::optional<double> led_load(const std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    return round_half_even(mean * 10.0) / 10.0;
}

}  // namespace rc
