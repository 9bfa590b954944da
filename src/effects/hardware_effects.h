#pragma once
// Natural light effects on one set of channel values: drifting clouds, lightning, and the chain
// that applies acclimatisation, the habitat's blue limit, clouds, lightning, a moon-light floor
// and the algae guard to the values of one minute. Widget-free; the clock and the random source
// are injected so that every result can be replayed.
#include <functional>
#include <string>
#include <vector>

#include "common/json.h"

namespace rc {

// A uniform draw from [0, 1); the program's own is random_unit() (common/random.h).
using RandomSource = std::function<double()>;
// Wall-clock time in seconds since the Unix epoch.
using WallClock = std::function<double()>;

// The wall-clock time of the system, in seconds since the epoch (with fractions).
double system_seconds();

// Two waves of different speed laid over each other shade the light between 1 - cloud_density
// (densest cloud) and 1.0 (clear sky).
class CloudDriftEngine {
public:
    double cloud_density = 0.35;
    double speed_modifier = 1.0;

    // The shading factor of a minute of the day; the minute is used as given (no wrap at 1440).
    double calculate_cloud_factor(double current_minutes) const;
};

// One random draw per call turns the two white channels into a full or a partial flash.
class ThunderstormEngine {
public:
    explicit ThunderstormEngine(RandomSource random = {});

    double flash_probability = 0.06;

    // A new array: channels 1 and 2 at 100 (draw above 1 - p), raised to at least 60 and 40
    // (draw above 1 - 2p), or an unchanged copy. The argument is never changed.
    std::vector<double> inject_lightning_strobe(const std::vector<double>& base_channels) const;

private:
    RandomSource random_;
};

// A habitat of the effect chain; only blue_limit takes part, the rest describes the habitat.
struct Habitat {
    std::string id;
    double cloud_chance;
    double storm_chance;
    int blue_limit;
    int moon_strength;
};

// The six habitats in table order, "generic" last.
const std::vector<Habitat>& HABITATS();
// The row of an id; an id the table lacks takes the "generic" row.
const Habitat& habitat_for(const std::string& template_id);

// Acclimatisation ramp of an "acclimation" effects object: dark at "start_time", full after
// "days" days (a period of 0 days or less than none counts as finished). Off: the values as given.
std::vector<double> apply_acclimation(const std::vector<double>& values, const Json& data, double now);
// Moon-light floor on channel 5 ("strength", 10 when absent). Off: the values as given.
std::vector<double> apply_moon(const std::vector<double>& values, const Json& data);
// Caps channels 3 and 5 at "max_blue" (90 when absent). Off: the values as given.
std::vector<double> apply_algae_guard(const std::vector<double>& values, const Json& data);

// The chain with its own pair of engines. `effects` has the shape of a profile's effects block;
// missing objects and keys take their defaults.
class EffectsPipeline {
public:
    explicit EffectsPipeline(RandomSource random = {}, WallClock clock = {});

    std::vector<double> apply(const std::vector<double>& values, const Json& effects, const std::string& template_id,
                              double current_minutes) const;

    CloudDriftEngine cloud_engine;
    ThunderstormEngine storm_engine;

private:
    WallClock clock_;
};

// The chain with the process-wide pair of engines, the program's random source and the system clock.
std::vector<double> apply_hardware_effects(const std::vector<double>& values, const Json& effects,
                                           const std::string& template_id, double current_minutes);

}  // namespace rc
