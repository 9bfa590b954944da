/*
 * Turns a RestartHandover into a JSON document and rebuilds one from it. The writer goes from the
 * project down to modes and steps, and the reader mirrors it key by key, so a key changed on one
 * side must change on the other. Both walk the same two tables of member pointers for the optional
 * fields of Mode, which keeps an unset field absent across the round trip. The reader compares the
 * mark before it looks at the slots, and it reports missing keys, wrong kinds and numbers outside
 * int as ModelError.
 */
#include "model/restart_handover.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace rc {
namespace {

using OptText = std::optional<std::string> Mode::*;
using OptFlag = std::optional<bool> Mode::*;

// Pairs each JSON key with the Mode member it belongs to. mode_json and mode_of both loop over
// this table, so a further optional text needs one entry here and no change in either function.
const std::vector<std::pair<const char*, OptText>>& mode_texts() {
    static const std::vector<std::pair<const char*, OptText>> table{
        {"description", &Mode::description},
        {"template_id", &Mode::template_id},
        {"source_template", &Mode::source_template},
        {"stored_file", &Mode::stored_file},
    };
    return table;
}

// The same pairing for the optional switches; is_uploaded travels here as well, next to the effect
// switches.
const std::vector<std::pair<const char*, OptFlag>>& mode_flags() {
    static const std::vector<std::pair<const char*, OptFlag>> table{
        {"smooth_fading", &Mode::smooth_fading}, {"weather_sync", &Mode::weather_sync},
        {"has_weather", &Mode::has_weather},     {"cloud_drift", &Mode::cloud_drift},
        {"thunderstorm", &Mode::thunderstorm},   {"moon", &Mode::moon},
        {"acclimation", &Mode::acclimation},     {"seasonal", &Mode::seasonal},
        {"algae_guard", &Mode::algae_guard},     {"fade", &Mode::fade},
        {"is_uploaded", &Mode::is_uploaded},
    };
    return table;
}

// The reference points into the object passed in, so it may be used only while that document
// lives. Something that is not an object counts as lacking the key.
const Json& member(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key)) throw ModelError(std::string("the hand-over lacks \"") + key + "\"");
    return object.at(key);
}

template <typename T>
T value_of(const Json& object, const char* key) {
    // Only the JSON library's own exceptions are reworded here. The ModelError that member()
    // throws for a missing key is no Json::exception and passes through with its own text.
    try {
        return member(object, key).get<T>();
    } catch (const Json::exception&) {
        throw ModelError(std::string("the hand-over's \"") + key + "\" has the wrong kind");
    }
}

// A whole number of int's range. A number outside it (1e18, -1e308) is refused here: converting
// it would be undefined.
int int_of(const Json& value, const char* key) {
    if (value.is_number_integer()) {
        // Unsigned numbers are compared as unsigned first: 18446744073709551615 read as a signed
        // 64-bit value would wrap to -1 and pass for a valid int.
        if (value.is_number_unsigned() ? value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max())
                                       : value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                             value.get<std::int64_t>() <= std::numeric_limits<int>::max())
            return static_cast<int>(value.get<std::int64_t>());
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        // The bounds are tested before the cast, which cuts the fraction toward zero: 719.9
        // becomes 719. A NaN fails both comparisons and ends in the range error below.
        if (d >= double(std::numeric_limits<int>::min()) && d <= double(std::numeric_limits<int>::max()))
            return static_cast<int>(d);
    } else {
        throw ModelError(std::string("the hand-over's \"") + key + "\" has the wrong kind");
    }
    // Reached by whole numbers and floating-point numbers alike when their bounds test fails;
    // other kinds have already thrown.
    throw ModelError(std::string("the hand-over's \"") + key + "\" is out of range");
}

int int_member(const Json& object, const char* key) { return int_of(member(object, key), key); }

// One unusable element refuses the whole list. The number of values is kept as stored, since a
// step may hold any count.
std::vector<int> int_list(const Json& object, const char* key) {
    const Json& list = member(object, key);
    if (!list.is_array()) throw ModelError(std::string("the hand-over's \"") + key + "\" has the wrong kind");
    std::vector<int> out;
    out.reserve(list.size());
    for (const Json& v : list) out.push_back(int_of(v, key));
    return out;
}

// The optional storm flag is written only when it is set, so its absence in the document means
// "not set" rather than false.
Json step_json(const Step& step) {
    Json j = Json::object();
    j["time_min"] = step.time_min;
    j["brightness"] = step.brightness;
    j["fade"] = step.fade;
    if (step.storm_fx_active) j["storm_fx_active"] = *step.storm_fx_active;
    return j;
}

// Fills a default-constructed step field by field instead of using the constructor that clamps, so
// the brightness values come back exactly as they were written.
StepPtr step_of(const Json& j) {
    auto step = std::make_shared<Step>();
    step->time_min = int_member(j, "time_min");
    step->brightness = int_list(j, "brightness");
    step->fade = value_of<bool>(j, "fade");
    if (j.contains("storm_fx_active")) step->storm_fx_active = value_of<bool>(j, "storm_fx_active");
    return step;
}

Json mode_json(const Mode& mode) {
    Json j = Json::object();
    j["name"] = mode.name;
    Json steps = Json::array();
    // Null entries are left out and the others keep their insertion order, which is the order
    // mode_of appends them in.
    for (const StepPtr& step : mode.steps)
        if (step) steps.push_back(step_json(*step));
    j["steps"] = std::move(steps);
    // Only what is set: an absent switch differs from one that is off.
    for (const auto& [key, field] : mode_texts())
        if (mode.*field) j[key] = *(mode.*field);
    for (const auto& [key, field] : mode_flags())
        if (mode.*field) j[key] = *(mode.*field);
    return j;
}

// Reverses mode_json: name and steps must be present, while a key missing from either table leaves
// its field unset. A key that is there with the wrong kind throws instead of being ignored.
ModePtr mode_of(const Json& j) {
    auto mode = std::make_shared<Mode>(value_of<std::string>(j, "name"));
    const Json& steps = member(j, "steps");
    if (!steps.is_array()) throw ModelError("the hand-over's steps are no list");
    for (const Json& step : steps) mode->steps.push_back(step_of(step));
    for (const auto& [key, field] : mode_texts())
        if (j.contains(key)) mode.get()->*field = value_of<std::string>(j, key);
    for (const auto& [key, field] : mode_flags())
        if (j.contains(key)) mode.get()->*field = value_of<bool>(j, key);
    return mode;
}

}  // namespace

Json restart_handover_document(const RestartHandover& handover, const std::string& mark) {
    Json doc = Json::object();
    doc["mark"] = mark;
    doc["ch_names"] = handover.project.ch_names;
    doc["ch_colors"] = handover.project.ch_colors;
    // The voltage is stored as the JSON value it already is, so 12 stays a whole number and 12.0 a
    // floating-point one.
    doc["voltage"] = handover.project.voltage;
    Json modes = Json::array();
    for (const ModePtr& mode : handover.project.modes)
        if (mode) modes.push_back(mode_json(*mode));
    doc["modes"] = std::move(modes);
    doc["active_mode"] = handover.project.active_mode;
    doc["active_slot"] = handover.active_slot;
    Json acclim = Json::object();
    acclim["active"] = handover.acclim_active;
    acclim["start_time"] = handover.acclim_start_time;
    acclim["total_days"] = handover.acclim_total_days;
    if (handover.acclim_days_stored) acclim["days_stored"] = *handover.acclim_days_stored;
    doc["acclimatisation"] = std::move(acclim);
    doc["autosave_failures_reported"] = handover.autosave_failures_reported;
    return doc;
}

RestartHandover read_restart_handover(const Json& document, const std::string& mark) {
    if (!document.is_object()) throw ModelError("the hand-over is not a JSON object");
    // An empty mark is refused outright; otherwise a document that also carries an empty mark
    // would count as a match.
    if (mark.empty() || value_of<std::string>(document, "mark") != mark)
        throw ModelError("the hand-over was written for another start");
    RestartHandover h;
    h.project.ch_names = value_of<std::vector<std::string>>(document, "ch_names");
    h.project.ch_colors = value_of<std::vector<std::string>>(document, "ch_colors");
    h.project.voltage = member(document, "voltage");
    const Json& modes = member(document, "modes");
    if (!modes.is_array() || modes.empty()) throw ModelError("the hand-over holds no slot");
    // A new Project already contains the mode "Modus 1". Without this call the restored slots
    // would follow it, and active_mode 0 would point at that default instead of the first restored
    // slot.
    h.project.modes.clear();
    for (const Json& mode : modes) h.project.modes.push_back(mode_of(mode));
    // The index is not compared with the number of slots here; Project::mode() deals with one past
    // the end.
    h.project.active_mode = int_member(document, "active_mode");
    h.active_slot = int_member(document, "active_slot");
    const Json& acclim = member(document, "acclimatisation");
    h.acclim_active = value_of<bool>(acclim, "active");
    h.acclim_start_time = value_of<double>(acclim, "start_time");
    h.acclim_total_days = value_of<double>(acclim, "total_days");
    // Taken over as raw JSON without a check of its kind. The reads above have already proved that
    // acclim is an object.
    if (acclim.contains("days_stored")) h.acclim_days_stored = acclim.at("days_stored");
    h.autosave_failures_reported = value_of<std::vector<std::string>>(document, "autosave_failures_reported");
    return h;
}

}  // namespace rc
