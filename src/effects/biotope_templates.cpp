/*
 * Holds the built-in day curves of the aquarium presets and builds ready modes from them.
 * make_template_mode draws together the slot name, the steps made from the table and the cap on
 * the fifth channel, while peak_targets reduces a list of steps to the brightest value per
 * channel, in the form a live fade takes as its targets. The tables are function-local statics,
 * filled on first use and read-only afterwards. They are linked by the template id alone, so a new
 * template needs an entry in the id list, the step table, the slot names and the place table.
 */
#include "effects/biotope_templates.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

namespace rc {

namespace {

using Row = std::pair<int, std::array<int, 5>>;
constexpr std::array<int, 5> OFF{0, 0, 0, 0, 0};

// Each row pairs a minute of the day (750 is 12:30) with the values of channels 1 to 5. The rows
// stand in rising order, and template_steps passes that order on.
const std::map<std::string, std::vector<Row>>& step_tables() {
    static const std::map<std::string, std::vector<Row>> tables{
        {"amazonas",
         {{0, OFF}, {480, OFF}, {600, {90, 85, 40, 30, 20}}, {750, {30, 25, 10, 10, 15}}, {870, {90, 85, 40, 30, 20}},
          {1020, {40, 60, 80, 20, 10}}, {1260, {0, 0, 0, 0, 15}}, {1380, OFF}}},
        {"marine_coral",
         {{0, OFF}, {540, {0, 0, 0, 0, 50}}, {660, {100, 30, 10, 40, 100}}, {1140, {100, 30, 10, 40, 100}},
          {1200, {0, 0, 0, 0, 80}}, {1320, {0, 0, 0, 0, 10}}, {1380, OFF}}},
        {"malawi_cichlid",
         {{0, OFF}, {600, OFF}, {720, {85, 20, 5, 10, 60}}, {1140, {85, 20, 5, 10, 60}}, {1200, {20, 5, 0, 0, 35}}, {1260, OFF}}},
        {"tanganjika",
         {{0, OFF}, {600, OFF}, {720, {95, 10, 0, 5, 75}}, {1140, {95, 10, 0, 5, 75}}, {1200, {10, 0, 0, 0, 45}}, {1260, OFF}}},
        {"asia_blackwater",
         {{0, OFF}, {480, OFF}, {600, {35, 90, 65, 15, 10}}, {750, {15, 30, 20, 5, 5}}, {870, {35, 90, 65, 15, 10}},
          {1020, {10, 50, 75, 5, 0}}, {1260, {0, 5, 0, 0, 8}}, {1380, OFF}}},
        {"aquascaping",
         {{0, OFF}, {660, OFF}, {750, {100, 100, 100, 100, 100}}, {1170, {100, 100, 100, 100, 100}}, {1230, OFF}}},
    };
    return tables;
}

// No value means no limit, which is not the same as a cap of 0. The built-in rows already lie
// within these caps (amazonas peaks at 20, asia_blackwater at 10), so the caps matter for other
// steps passed in.
std::optional<int> fifth_channel_cap(const std::string& id) {
    if (id == "amazonas") return 20;
    if (id == "asia_blackwater") return 15;
    if (id == "aquascaping") return 100;
    return std::nullopt;
}

}  // namespace

const std::vector<std::string>& biotope_template_ids() {
    // The std::map tables iterate alphabetically, so the display order has to be kept here.
    static const std::vector<std::string> ids{"amazonas", "marine_coral", "malawi_cichlid", "tanganjika", "asia_blackwater", "aquascaping"};
    return ids;
}

std::string template_slot_name(const std::string& template_id) {
    static const std::map<std::string, std::string> names{
        {"amazonas", "Amazonas-Wildnis-PRO"},       {"marine_coral", "Marine-Coral-PRO"},
        {"malawi_cichlid", "Malawi-Cichlid-PRO"},   {"tanganjika", "Tanganjika-Rock-PRO"},
        {"asia_blackwater", "Asia-Blackwater-PRO"}, {"aquascaping", "High-Tech-Aquascape-PRO"},
    };
    auto it = names.find(template_id);
    return it == names.end() ? "Template-PRO" : it->second;
}

std::vector<StepPtr> template_steps(const std::string& template_id) {
    std::vector<StepPtr> steps;
    auto it = step_tables().find(template_id);
    if (it == step_tables().end()) return steps;
    // The row is copied into new objects, so changing a mode's steps leaves the table as it is.
    for (const auto& [minute, v] : it->second)
        steps.push_back(std::make_shared<Step>(minute, std::vector<long long>(v.begin(), v.end()), true));
    return steps;
}

void apply_fifth_channel_cap(const std::string& template_id, std::vector<StepPtr>& steps) {
    const std::optional<int> cap = fifth_channel_cap(template_id);
    if (!cap) return;
    // Lowers the value in the shared Step objects themselves, so every holder of these pointers
    // sees it. For amazonas 35 becomes 20 and 12 stays.
    for (const StepPtr& s : steps)
        if (s && s->brightness.size() > 4 && s->brightness[4] > *cap) s->brightness[4] = *cap;
}

// An unknown id is not refused: it gives a mode named "Template-PRO" without steps.
ModePtr make_template_mode(const std::string& template_id) {
    auto mode = std::make_shared<Mode>(template_slot_name(template_id));
    mode->description = "Preset template for " + template_id + " aquariums.";
    mode->template_id = template_id;
    mode->source_template = mode->name;
    mode->steps = template_steps(template_id);
    mode->is_uploaded = false;
    apply_fifth_channel_cap(template_id, mode->steps);
    return mode;
}

ChannelTargets peak_targets(const std::vector<StepPtr>& steps) {
    // Starting from 0 gives an empty list five targets of 0. Each channel peaks on its own:
    // amazonas yields 90, 85, 80, 30 and 20, a mix that no single step holds.
    std::array<double, 5> peaks{0, 0, 0, 0, 0};
    for (const StepPtr& s : steps) {
        if (!s) continue;
        for (std::size_t ch = 0; ch < 5 && ch < s->brightness.size(); ++ch)
            peaks[ch] = std::max(peaks[ch], static_cast<double>(s->brightness[ch]));
    }
    ChannelTargets out;
    // These names must match channel_keys in run_live_fade, which sends 0 for a channel it cannot
    // match.
    for (std::size_t ch = 0; ch < 5; ++ch) out.emplace_back("Channel " + std::to_string(ch + 1), peaks[ch]);
    return out;
}

const std::vector<std::pair<std::string, BiotopePlace>>& biotope_gps_matrix() {
    static const std::vector<std::pair<std::string, BiotopePlace>> matrix{
        {"amazonas", {"Manaus, Brazil", -3.119, -60.0217}},
        {"marine_coral", {"Great Barrier Reef", -18.2871, 147.6992}},
        {"malawi_cichlid", {"Nkhata Bay, Malawi", -11.6063, 34.2954}},
        {"tanganjika", {"Kigoma, Tanganyika", -4.8769, 29.6267}},
        {"asia_blackwater", {"Kapuas Stream, Borneo", -0.0022, 109.3414}},
        {"aquascaping", {"Kyoto, Japan", 35.0116, 135.7681}},
    };
    return matrix;
}

}  // namespace rc
