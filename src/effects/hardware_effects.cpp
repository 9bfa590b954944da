/*
 * Shapes the channel values of one minute by the effects switched on in a JSON block.
 * EffectsPipeline::apply copies the values and passes them through the effects in a fixed order,
 * each working on the result of the one before, so a later effect has the last word on a channel.
 * Settings are read through member, real_or and int_or, which turn missing or unreadable entries
 * into defaults instead of errors. The chain stores no light values between calls; time and chance
 * come in through the injected clock and random source.
 */
#include "effects/hardware_effects.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "common/numbers.h"
#include "common/random.h"

namespace rc {

namespace {

// The member of an effects object, or null when the object or the member is missing.
Json member(const Json& object, const char* key) {
    if (!object.is_object()) return Json();
    auto it = object.find(key);
    return it == object.end() ? Json() : *it;
}

double real_or(const Json& value, double fallback) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        // Numeric text is accepted like a number, but a result that is not finite takes the
        // fallback, so it cannot spread into the channel values.
        if (auto v = to_double_text(value.get<std::string>()); v && std::isfinite(*v)) return *v;
    }
    return fallback;
}

long long int_or(const Json& value, long long fallback) {
    // member() returns null for a missing key, so this is where an absent setting gets its
    // default.
    if (value.is_null()) return fallback;
    return to_int(value).value_or(fallback);
}

// Integer part, toward zero.
double whole(double v) { return std::trunc(v); }

}  // namespace

double system_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double CloudDriftEngine::calculate_cloud_factor(double current_minutes) const {
    const double time_factor1 = current_minutes * 0.12 * speed_modifier;
    const double time_factor2 = current_minutes * 0.05 * speed_modifier;
    // The weights add up to 1, so the wave stays within -1 and 1 and the glow within 0 and 1. At
    // minute 0 with the default fields the wave is 0.3, the glow 0.65 and the factor 1 - 0.65 x
    // 0.35 = 0.7725.
    const double wave = std::sin(time_factor1) * 0.7 + std::cos(time_factor2) * 0.3;
    const double normalized_glow = (wave + 1.0) / 2.0;
    return 1.0 - normalized_glow * cloud_density;
}

ThunderstormEngine::ThunderstormEngine(RandomSource random) : random_(random ? std::move(random) : RandomSource(random_unit)) {}

std::vector<double> ThunderstormEngine::inject_lightning_strobe(const std::vector<double>& base_channels) const {
    std::vector<double> mod_channels = base_channels;
    // Drawn before the size check, so a call uses up one number whatever the array size and a
    // replayed random sequence stays in step.
    const double dice = random_();
    if (mod_channels.size() < 2) return mod_channels;
    // With p = 0.06 a draw above 0.94 is a full flash, and one above 0.88 up to 0.94 a partial
    // one.
    if (dice > 1.0 - flash_probability) {
        mod_channels[0] = 100;
        mod_channels[1] = 100;
    } else if (dice > 1.0 - 2 * flash_probability) {
        // Taking the maximum keeps a partial flash from dimming a channel that is already
        // brighter.
        mod_channels[0] = std::max(mod_channels[0], 60.0);
        mod_channels[1] = std::max(mod_channels[1], 40.0);
    }
    return mod_channels;
}

const std::vector<Habitat>& HABITATS() {
    static const std::vector<Habitat> table{
        {"marine_reef_v1", 0.35, 0.15, 100, 20},  {"lake_malawi_v1", 0.15, 0.03, 90, 10},
        {"lake_tanganjika_v1", 0.2, 0.05, 95, 12}, {"asia_monsoon_v1", 0.55, 0.25, 85, 15},
        {"amazon_v1", 0.65, 0.2, 80, 8},           {"generic", 0.2, 0.05, 100, 10},
    };
    return table;
}

const Habitat& habitat_for(const std::string& template_id) {
    const auto& table = HABITATS();
    auto it = std::find_if(table.begin(), table.end(), [&](const Habitat& h) { return h.id == template_id; });
    // The fallback is whatever row stands last, so "generic" must stay at the end of the table.
    return it != table.end() ? *it : table.back();
}

std::vector<double> apply_acclimation(const std::vector<double>& values, const Json& data, double now) {
    if (!truthy(member(data, "enabled"))) return values;
    const double days = real_or(member(data, "days"), 1.0);
    const double start = real_or(member(data, "start_time"), now);
    const double elapsed = now - start;
    // A period of no length is over as soon as it starts.
    const double factor = days == 0.0 ? 1.0 : std::clamp(elapsed / (days * 86400.0), 0.0, 1.0);
    std::vector<double> out;
    out.reserve(values.size());
    // One day into a 4-day ramp the factor is 0.25, so 90 becomes 22.5 and is cut to 22.
    for (double v : values) out.push_back(whole(v * factor));
    return out;
}

std::vector<double> apply_moon(const std::vector<double>& values, const Json& data) {
    if (!truthy(member(data, "enabled"))) return values;
    const double strength = static_cast<double>(int_or(member(data, "strength"), 10));
    std::vector<double> out = values;
    // A strength of 10 lifts 4 to 10 and leaves 50 alone; arrays with fewer than five channels
    // pass unchanged.
    if (out.size() >= 5) out[4] = std::max(out[4], strength);
    return out;
}

std::vector<double> apply_algae_guard(const std::vector<double>& values, const Json& data) {
    if (!truthy(member(data, "enabled"))) return values;
    const double max_blue = static_cast<double>(int_or(member(data, "max_blue"), 90));
    std::vector<double> out = values;
    if (out.size() >= 3) out[2] = std::min(out[2], max_blue);
    if (out.size() >= 5) out[4] = std::min(out[4], max_blue);
    return out;
}

EffectsPipeline::EffectsPipeline(RandomSource random, WallClock clock)
    : storm_engine(std::move(random)), clock_(clock ? std::move(clock) : WallClock(system_seconds)) {}

std::vector<double> EffectsPipeline::apply(const std::vector<double>& values, const Json& effects,
                                           const std::string& template_id, double current_minutes) const {
    std::vector<double> output = values;
    const Habitat& habitat = habitat_for(template_id);
    output = apply_acclimation(output, member(effects, "acclimation"), clock_());
    if (output.size() >= 3) output[2] = std::min(output[2], static_cast<double>(habitat.blue_limit));
    const Json weather = member(effects, "weather");
    if (truthy(member(weather, "enabled")) && truthy(member(weather, "cloud_drift"))) {
        const double factor = cloud_engine.calculate_cloud_factor(current_minutes);
        // Shading comes before the lightning, so a full flash keeps its 100 instead of being
        // dimmed by the cloud.
        for (double& v : output) v = whole(v * factor);
    }
    if (truthy(member(weather, "thunderstorm"))) output = storm_engine.inject_lightning_strobe(output);
    output = apply_moon(output, member(effects, "moon"));
    // Runs after the moon floor so that the cap wins: strength 95 with max_blue 90 ends at 90.
    output = apply_algae_guard(output, member(effects, "algae_guard"));
    return output;
}

std::vector<double> apply_hardware_effects(const std::vector<double>& values, const Json& effects,
                                           const std::string& template_id, double current_minutes) {
    // Built on the first call and shared by all later ones; the default arguments select
    // random_unit and system_seconds.
    static const EffectsPipeline pipeline;
    return pipeline.apply(values, effects, template_id, current_minutes);
}

}  // namespace rc
