#pragma once
// The light schedule: steps, modes (slots) and the project with its five channels.
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json.h"

namespace rc {

inline constexpr int NUM_CH = 5;
inline constexpr int MAX_STEPS = 48;

// Channel names of a new project; the language switch may replace them at run time.
std::vector<std::string>& default_ch_names();
const std::vector<std::string>& default_ch_colors();

// Raised when a value has no integer conversion, a segment lacks values, or a project is empty.
struct ModelError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Step {
    int time_min = 0;
    std::vector<int> brightness;  // each 0..100; as many values as given
    bool fade = true;
    std::optional<bool> storm_fx_active;  // set only on the step the storm switch inserts

    Step() = default;
    // Values are clamped to 0..100.
    Step(long long time_min, const std::vector<long long>& values, bool fade = true);
    Step(long long time_min, std::initializer_list<long long> values, bool fade = true)
        : Step(time_min, std::vector<long long>(values), fade) {}
    // Conversion from stored values: numbers truncate toward zero, integer texts are parsed;
    // anything else (a fraction text, null, a list) throws ModelError.
    static Step from_json(const Json& time_min, const Json& values, bool fade = true);
    // "HH:MM" (further ":" parts ignored); throws ModelError on a malformed text.
    static Step from_time_str(const std::string& t, const Json& values, bool fade = true);

    // Hours by floor division and minutes modulo 60, each at least two digits: 75 -> "01:15".
    std::string time_str() const;
};

using StepPtr = std::shared_ptr<Step>;

struct Mode {
    std::string name = "Modus 1";
    std::vector<StepPtr> steps;  // insertion order

    // Attributes other parts attach; absent differs from false.
    std::optional<std::string> description;
    std::optional<std::string> template_id;
    std::optional<std::string> source_template;
    std::optional<bool> smooth_fading, weather_sync, has_weather, cloud_drift, thunderstorm, moon,
        acclimation, seasonal, algae_guard, fade, is_uploaded;
    // The profile document the slot was loaded from or last saved to, as the autoload list names
    // it; unset for a slot that has none yet (new, copied, from a template).
    std::optional<std::string> stored_file;

    Mode() = default;
    explicit Mode(std::string n) : name(std::move(n)) {}

    // The same step objects sorted by minute (stable); the mode's own list is untouched.
    std::vector<StepPtr> sorted_steps() const;
    // Refuses at MAX_STEPS; an existing step at the same minute takes the new values and flag.
    bool add_step(const StepPtr& step);
    // Minute -> values for every step with exactly five values (later steps win).
    std::map<int, std::vector<int>> as_timeline() const;
    // The channel values at minute t (no wrap over midnight).
    std::vector<int> get_brightness_at(double t) const;
};

using ModePtr = std::shared_ptr<Mode>;

struct Project {
    std::vector<std::string> ch_names = default_ch_names();
    std::vector<std::string> ch_colors = default_ch_colors();
    Json voltage = 12;  // supply voltage as stored (a loaded document may give another number kind)
    std::vector<ModePtr> modes{std::make_shared<Mode>("Modus 1")};
    int active_mode = 0;

    // The mode at active_mode (reset to 0 when past the end); throws ModelError without modes.
    ModePtr mode();
};

using ProjectPtr = std::shared_ptr<Project>;

// The default colour for a channel name by keyword, or nothing.
std::optional<std::string> color_for_name(const std::string& name);

}  // namespace rc
