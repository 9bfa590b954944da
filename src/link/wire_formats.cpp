/*
 * Builds the JSON bodies sent to the controller and interprets its replies. The payload builders
 * share effects_block and timeline_entries, while window_upload_payload writes its own all-off
 * effects and can take a ready timeline instead of a mode. Live values pass through
 * live_stream_packet, which checks them before stream_pwm_value turns them into integers. The
 * functions keep no state, so calls need no particular order.
 */
#include "link/wire_formats.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/numbers.h"

namespace rc {

namespace {

bool flag(const std::optional<bool>& value) { return value.value_or(false); }

}  // namespace

Json effects_block(const Mode& mode) {
    Json fx = Json::object();
    fx["fading"] = {{"enabled", flag(mode.smooth_fading)}};
    fx["weather"] = {{"enabled", flag(mode.weather_sync)},
                     {"cloud_drift", flag(mode.cloud_drift)},
                     {"thunderstorm", flag(mode.thunderstorm)}};
    fx["moon"] = {{"enabled", flag(mode.moon)}};
    fx["acclimation"] = {{"enabled", flag(mode.acclimation)}, {"days", 7.0}, {"start_time", 0.0}};
    fx["seasonal"] = {{"enabled", flag(mode.seasonal)}};
    fx["algae_guard"] = {{"enabled", flag(mode.algae_guard)}};
    return fx;
}

Json timeline_entries(const Mode& mode) {
    Json timeline = Json::array();
    for (const StepPtr& step : mode.sorted_steps()) {
        // Empty step pointers are passed over, so the timeline can hold fewer entries than the
        // mode has steps.
        if (!step) continue;
        Json values = Json::array();
        for (int i = 0; i < NUM_CH; ++i)
            values.push_back(i < static_cast<int>(step->brightness.size()) ? step->brightness[static_cast<std::size_t>(i)] : 0);
        Json entry = Json::object();
        entry["minute"] = step->time_min;
        entry["fade"] = step->fade;
        entry["values"] = std::move(values);
        timeline.push_back(std::move(entry));
    }
    return timeline;
}

Json preset_payload(const Mode& mode) {
    Json p = Json::object();
    p["software_version"] = SOFTWARE_VERSION;
    p["template_id"] = mode.name;
    p["profile_name"] = mode.name;
    p["timestamp"] = PRESET_TIMESTAMP;
    p["effects"] = effects_block(mode);
    p["timeline"] = timeline_entries(mode);
    return p;
}

Json single_slot_payload(const Mode* mode, int slot_idx, const Json& voltage) {
    Json p = Json::object();
    p["software_version"] = SOFTWARE_VERSION;
    p["profile_name"] = mode ? mode->name : "Slot_" + std::to_string(slot_idx);
    // Only a null voltage is replaced by 12; other values, texts included, go out as given.
    p["voltage"] = voltage.is_null() ? Json(12) : voltage;
    p["curves"] = Json::object();
    // Without a mode the slot is still sent, with the flags of a default Mode and an empty
    // timeline.
    p["effects"] = mode ? effects_block(*mode) : effects_block(Mode());
    p["timeline"] = mode ? timeline_entries(*mode) : Json::array();
    return p;
}

Json window_upload_payload(const Mode* mode, const Json& timeline_list) {
    // An empty array counts as given: it is sent as an empty timeline and the mode is not
    // consulted. A null or any other non-array falls back to the mode, which the next check
    // guarantees for the dereferences below.
    const bool given = timeline_list.is_array();
    if (!given && !mode) throw std::runtime_error("no active mode");
    Json p = Json::object();
    p["software_version"] = SOFTWARE_VERSION;
    p["profile_name"] = given ? std::string("Reefcanvas_Slot") : (mode->name.empty() ? std::string("Reefcanvas") : mode->name);
    p["timestamp"] = PRESET_TIMESTAMP;
    Json fx = Json::object();
    fx["fading"] = {{"enabled", false}};
    fx["weather"] = {{"enabled", false}, {"cloud_drift", false}, {"thunderstorm", false}};
    fx["moon"] = {{"enabled", false}};
    fx["acclimation"] = {{"enabled", false}};
    fx["seasonal"] = {{"enabled", false}};
    fx["algae_guard"] = {{"enabled", false}};
    p["effects"] = std::move(fx);
    p["timeline"] = given ? timeline_list : timeline_entries(*mode);
    return p;
}

Json live_control_payload(const Json& channel_values) {
    Json p = Json::object();
    p["channels"] = channel_values;
    return p;
}

Json time_stamp_payload(long long unix_seconds) {
    Json p = Json::object();
    p["timestamp"] = unix_seconds;
    return p;
}

long long stream_pwm_value(double percent) {
    // 50 percent gives 511.5, which ties to the even 512; 25 gives 255.75 and so 256; 120 gives
    // 1228, above the 10-bit top of 1023. NaN must be ruled out by the caller, because clamp
    // passes it on and the cast has no defined result for it.
    const double v = round_half_even(percent / 100.0 * 1023);
    // Far outside any real percentage; kept inside the integer range instead of overflowing.
    constexpr double lim = 9.0e18;
    return static_cast<long long>(std::clamp(v, -lim, lim));
}

std::optional<std::string> live_stream_packet(const std::vector<double>& percents) {
    Json ch = Json::array();
    for (std::size_t i = 0; i < 5; ++i) {
        if (i < percents.size()) {
            // One NaN or infinity among the first five drops the whole datagram; values past the
            // fifth are not looked at.
            if (!std::isfinite(percents[i])) return std::nullopt;
            ch.push_back(stream_pwm_value(percents[i]));
        } else {
            ch.push_back(0);
        }
    }
    Json p = Json::object();
    p["cmd"] = "live_stream";
    p["ch"] = std::move(ch);
    return compact_json(p, false);
}

UploadOutcome read_upload_answer(int status, const std::string& body) {
    // Status 200 alone decides success, and the body is not parsed. For other statuses the body
    // must be an object, whose message separates full slots from other refusals.
    if (status == 200) return {UploadOutcome::Stored, {}};
    const Json reply = parse_json_or_discarded(body);
    if (reply.is_discarded() || !reply.is_object()) return {UploadOutcome::Unreadable, {}};
    const auto it = reply.find("message");
    if (it == reply.end()) return {UploadOutcome::Refused, "Unbekannter Fehler"};
    if (it->is_string() && it->get<std::string>() == "no_free_slots") return {UploadOutcome::SlotsFull, {}};
    // A message that is not a text is passed on in its JSON form, so 42 becomes "42".
    return {UploadOutcome::Refused, it->is_string() ? it->get<std::string>() : compact_json(*it, false)};
}

TemplateListAnswer read_template_list(const std::string& body) {
    const Json data = parse_json(body);
    if (!data.is_object()) throw std::runtime_error("the answer is not a JSON object");
    // A missing list reads as empty, whereas a null one is present but no array and throws below.
    const Json templates = data.value("templates", Json::array());
    if (!templates.is_array()) throw std::runtime_error("templates is not a list");
    TemplateListAnswer out;
    out.names.reserve(templates.size());
    for (const Json& t : templates) out.names.push_back(t.is_string() ? t.get<std::string>() : compact_json(t, false));
    if (auto it = data.find("active"); it != data.end() && it->is_string()) out.active = it->get<std::string>();
    out.list_text = compact_json(templates, false);
    return out;
}

}  // namespace rc
