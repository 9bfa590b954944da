/*
 * Derives a moon and a season factor from the current date and leaves them in runtime_adjustments
 * for others to read. tick() checks the enabled flag and then runs both checks; a check called
 * directly looks at its module switch alone. The algae check computes nothing itself but forwards
 * to the host.
 */
#include "effects/tankwarden_engine.h"

#include <cmath>
#include <numbers>

#include "common/console.h"
#include "common/numbers.h"

namespace rc {

double moon_factor_for(const QDate& date) {
    const double days = static_cast<double>(QDate(2024, 1, 11).daysTo(date));
    const double period = 29.53;
    // fmod keeps the sign of its first operand, so a date before the reference needs one period
    // added: -1 day becomes 28.53.
    double cycle = std::fmod(days, period);
    if (cycle < 0) cycle += period;
    // Runs from 0 at cycle 0 to 1 at half a period (14.765 days), where the result peaks at 0.15.
    const double moon = (1.0 - std::cos(cycle / period * 2.0 * std::numbers::pi)) / 2.0;
    return round_half_even(moon * 0.15 * 1000.0) / 1000.0;
}

double season_factor_for(int month) {
    switch (month) {
    case 12: case 1: case 2: return 0.85;
    case 3: case 4: case 5: return 0.95;
    case 6: case 7: case 8: return 1.0;
    default: return 0.9;
    }
}

TankWardenEngine::TankWardenEngine(Host host, std::function<QDate()> today)
    : host_(std::move(host)), today_(today ? std::move(today) : std::function<QDate()>([] { return QDate::currentDate(); })) {
    log("Engine geladen");
    console_line("ENGINE CREATED: " + modules_text());
}

bool TankWardenEngine::module(const std::string& key) const {
    auto it = modules.find(key);
    return it != modules.end() && it->second;
}

std::string TankWardenEngine::modules_text() const {
    std::string out = "{";
    for (const auto& [key, on] : modules) {
        if (out.size() > 1) out += ", ";
        out += "'" + key + "': " + (on ? "True" : "False");
    }
    return out + "}";
}

void TankWardenEngine::log(const std::string& text) {
    if (host_.log_message) host_.log_message("🌿 TankWarden: " + text, "ok");
}

void TankWardenEngine::tick() {
    if (!enabled) return;
    check_moon_cycle();
    check_seasonal_light();
}

void TankWardenEngine::check_algae() {
    if (module("algae_guard") && host_.apply_algae_guard) host_.apply_algae_guard();
}

void TankWardenEngine::check_moon_cycle() {
    runtime_adjustments.moon_factor = module("moon_cycle") ? moon_factor_for(today_()) : 0.0;
}

void TankWardenEngine::check_seasonal_light() {
    // Switched off, this leaves the last season factor standing, whereas check_moon_cycle writes
    // 0.0.
    if (!module("seasonal_light")) return;
    runtime_adjustments.season_factor = season_factor_for(today_().month());
}

}  // namespace rc
