#include "effects/simulation_clock.h"

#include <cstdio>
#include <numeric>

#include "common/numbers.h"

namespace rc {

double sim_advance(double sim_float, int speed) { return sim_float + 0.1 * speed; }

std::string hh_mm(int minute) {
    char buf[32];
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
