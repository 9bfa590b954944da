#pragma once
// The six biotope quick templates: slot names, step tables, fifth-channel caps, peak light, and
// the real places their weather comes from.
#include <string>
#include <vector>

#include "effects/live_fade.h"
#include "model/model.h"

namespace rc {

// The six template ids in the right sidebar's order.
const std::vector<std::string>& biotope_template_ids();

// The slot name of a template id; "Template-PRO" for any other id.
std::string template_slot_name(const std::string& template_id);

// The template's steps (fresh Step objects, fade on); none for any other id.
std::vector<StepPtr> template_steps(const std::string& template_id);

// A new mode for the template: name, description, ids, steps (with the fifth-channel cap applied)
// and is_uploaded false.
ModePtr make_template_mode(const std::string& template_id);

// Caps the fifth value of every step holding more than four values (amazonas 20,
// asia_blackwater 15, aquascaping 100; no cap for the others).
void apply_fifth_channel_cap(const std::string& template_id, std::vector<StepPtr>& steps);

// Per channel the largest value over the steps (from 0), as "Channel 1" ... "Channel 5".
ChannelTargets peak_targets(const std::vector<StepPtr>& steps);

// A biotope's real place.
struct BiotopePlace {
    std::string name;
    double lat;
    double lon;
};

// The place table of the six template ids.
const std::vector<std::pair<std::string, BiotopePlace>>& biotope_gps_matrix();

}  // namespace rc
