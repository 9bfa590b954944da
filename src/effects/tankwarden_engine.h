#pragma once
// The habitat-care engine: the four module switches (moon cycle, seasonal light, algae guard,
// fish acclimation) and the moon and season factors it brings up to date on each tick while it
// is enabled. Widget-free: the main window hands it a log call, its algae cap and today's date.
#include <QDate>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace rc {

// Moon factor of a local date: whole days since the new moon of 2024-01-11, floored modulo 29.53,
// (1 - cos(2 pi c / 29.53)) / 2 x 0.15, to three decimals.
double moon_factor_for(const QDate& date);
// Season factor of a month (1..12), northern seasons: 0.85 winter, 0.95 spring, 1.0 summer, 0.9 autumn.
double season_factor_for(int month);

class TankWardenEngine {
public:
    struct Host {
        // log_message(text, level) of the main window; absent: nothing is logged.
        std::function<void(const std::string&, const std::string&)> log_message;
        // The main window's cap of the fifth channel in the active mode; absent: skipped.
        std::function<void()> apply_algae_guard;
    };
    struct RuntimeAdjustments {
        std::array<int, 5> channel_offsets{0, 0, 0, 0, 0};
        int time_shift = 0;
        std::optional<double> moon_factor;    // set by check_moon_cycle
        std::optional<double> season_factor;  // set by check_seasonal_light while it is on
    };

    explicit TankWardenEngine(Host host, std::function<QDate()> today = {});

    bool enabled = false;
    // Module switches; "algae_guard" and "fish_acclimation" join when first set, none is removed.
    std::map<std::string, bool> modules{{"moon_cycle", false}, {"seasonal_light", false}};
    RuntimeAdjustments runtime_adjustments;

    // A missing key counts as off.
    bool module(const std::string& key) const;
    // The modules as "{'moon_cycle': False, ...}" for the console.
    std::string modules_text() const;

    void log(const std::string& text);
    // Moon and season checks while enabled (the algae check is not part of the tick).
    void tick();
    void check_algae();
    void check_moon_cycle();
    void check_seasonal_light();

private:
    Host host_;
    std::function<QDate()> today_;
};

}  // namespace rc
