/*
 * Builds steps from numbers, JSON or clock text and works out a mode's brightness at a given
 * minute. Each of these forms ends in the Step constructor, which clamps minutes and percentages;
 * the number of brightness values is not fixed there, so code that needs NUM_CH of them checks.
 * Steps stay in stored order, and a lookup that needs time order sorts a copy. Bad input is
 * reported by throwing ModelError.
 */
#include "model/model.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/numbers.h"

namespace rc {

// Returned by mutable reference: a change made through it is seen by later callers for the rest of
// the run.
std::vector<std::string>& default_ch_names() {
    static std::vector<std::string> names{"Canal 1 \u2013 Cool White", "Canal 2 \u2013 Warm White",
                                          "Canal 3 \u2013 Red", "Canal 4 \u2013 Green",
                                          "Canal 5 \u2013 Blue"};
    return names;
}

const std::vector<std::string>& default_ch_colors() {
    static const std::vector<std::string> colors{"#E8F4FF", "#F4C17F", "#FF4422", "#00CC44", "#3399FF"};
    return colors;
}

static int clamp_percent(long long v) { return static_cast<int>(std::max(0LL, std::min(100LL, v))); }

static int clamp_minute(long long v) {
    // Minutes beyond the int range cannot be stored; keep them at the limit instead of wrapping.
    return static_cast<int>(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, v)));
}

// {-5, 40, 130} becomes {0, 40, 100}; the list keeps its length.
Step::Step(long long t, const std::vector<long long>& values, bool f) : time_min(clamp_minute(t)), fade(f) {
    brightness.reserve(values.size());
    for (long long v : values) brightness.push_back(clamp_percent(v));
}

Step Step::from_json(const Json& t, const Json& values, bool f) {
    auto minute = to_int(t);
    if (!minute) throw ModelError("invalid literal for int(): " + t.dump());
    if (!values.is_array()) throw ModelError("brightness is not a list");
    std::vector<long long> converted;
    converted.reserve(values.size());
    for (const auto& v : values) {
        auto iv = to_int(v);
        if (!iv) throw ModelError("invalid literal for int(): " + v.dump());
        converted.push_back(*iv);
    }
    return Step(*minute, converted, f);
}

Step Step::from_time_str(const std::string& t, const Json& values, bool f) {
    auto colon = t.find(':');
    if (colon == std::string::npos) throw ModelError("time text without ':'");
    // Text after a second colon is ignored, so "8:30:15" gives 8 * 60 + 30 = 510. Minutes may
    // exceed 59: "1:75" gives 135.
    auto next = t.find(':', colon + 1);
    std::string hs = t.substr(0, colon);
    std::string ms = t.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
    auto h = to_int_text(hs);
    auto m = to_int_text(ms);
    if (!h || !m) throw ModelError("invalid time text: " + t);
    // Hours from a text may be any size: the minute saturates instead of overflowing (the step
    // keeps minutes at the int range anyway).
    long long minute = 0;
    // An overflow in either operation goes towards the sign of the hours, so that sign picks the
    // limit.
    if (__builtin_mul_overflow(*h, 60LL, &minute) || __builtin_add_overflow(minute, *m, &minute))
        minute = *h < 0 ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    return from_json(Json(minute), values, f);
}

static std::string two_digits(long long v) {
    std::string s = std::to_string(v);
    if (s.size() < 2) s.insert(0, 2 - s.size(), '0');
    return s;
}

std::string Step::time_str() const {
    return two_digits(floor_div(time_min, 60)) + ":" + two_digits(floor_mod(time_min, 60));
}

std::vector<StepPtr> Mode::sorted_steps() const {
    std::vector<StepPtr> s = steps;
    // Stable, so steps at the same minute keep their stored order; only pointers are copied, and
    // the steps remain shared.
    std::stable_sort(s.begin(), s.end(), [](const StepPtr& a, const StepPtr& b) { return a->time_min < b->time_min; });
    return s;
}

// A minute already in the list takes the new values into its existing object, and the passed step
// is not stored. The size test comes first, so a full list refuses that case too.
bool Mode::add_step(const StepPtr& step) {
    if (steps.size() >= static_cast<size_t>(MAX_STEPS)) return false;
    for (auto& existing : steps) {
        if (existing->time_min == step->time_min) {
            existing->brightness = step->brightness;
            existing->fade = step->fade;
            return true;
        }
    }
    steps.push_back(step);
    return true;
}

std::map<int, std::vector<int>> Mode::as_timeline() const {
    std::map<int, std::vector<int>> out;
    // The length test keeps each row at NUM_CH values; of several steps at one minute, the last
    // stored wins.
    for (const auto& s : steps)
        if (s->brightness.size() == static_cast<size_t>(NUM_CH)) out[s->time_min] = s->brightness;
    return out;
}

std::vector<int> Mode::get_brightness_at(double t) const {
    // Steps are nearly always kept in time order: then they are read in place (a simulation asks
    // for every tick), and only a list out of order is copied and sorted.
    const auto by_time = [](const StepPtr& a, const StepPtr& b) { return a->time_min < b->time_min; };
    std::vector<StepPtr> sorted;
    if (!std::is_sorted(steps.begin(), steps.end(), by_time)) sorted = sorted_steps();
    // An empty copy means that the stored order is usable: a list out of order has at least two
    // steps.
    const std::vector<StepPtr>& s = sorted.empty() ? steps : sorted;
    if (s.empty()) return std::vector<int>(NUM_CH, 0);
    if (t <= s.front()->time_min) return s.front()->brightness;
    if (t >= s.back()->time_min) return s.back()->brightness;
    // The first pair (a, b) with a <= t <= b: b is the first step at or after t.
    const auto after = std::partition_point(s.begin() + 1, s.end(), [t](const StepPtr& x) { return x->time_min < t; });
    // The step before b lies strictly before t, so the first pair tried fits and its time
    // difference is above zero.
    for (size_t i = static_cast<size_t>(after - s.begin()) - 1; i + 1 < s.size(); ++i) {
        const Step& a = *s[i];
        const Step& b = *s[i + 1];
        if (a.time_min <= t && t <= b.time_min) {
            // The fade flag belongs to the step being reached. Without it a's values hold through
            // b's minute, unless that is the last one, which was answered above.
            if (!b.fade) return a.brightness;
            if (a.brightness.size() < static_cast<size_t>(NUM_CH) || b.brightness.size() < static_cast<size_t>(NUM_CH))
                throw ModelError("list index out of range");
            // Minutes from a file span the whole int range: their difference is taken in double.
            double f = (t - a.time_min) / (static_cast<double>(b.time_min) - a.time_min);
            // With 20 at minute 480 and 80 at 600, t = 510 gives f = 0.25 and 20 + 60 * 0.25 = 35.
            std::vector<int> out(NUM_CH);
            for (int c = 0; c < NUM_CH; ++c)
                out[c] = static_cast<int>(round_half_even(a.brightness[c] + (b.brightness[c] - a.brightness[c]) * f));
            return out;
        }
    }
    return s.back()->brightness;
}

ModePtr Project::mode() {
    // An index past the end is reset to 0 in the project itself, so the change lasts; a negative
    // one throws.
    if (active_mode >= static_cast<int>(modes.size())) active_mode = 0;
    if (modes.empty() || active_mode < 0) throw ModelError("list index out of range");
    return modes[static_cast<size_t>(active_mode)];
}

std::optional<std::string> color_for_name(const std::string& name) {
    // Order decides: the first row with a keyword anywhere in the name wins, so the specific
    // whites must precede plain "white". "Cold White" gives #E8F4FF, while "Cool White" matches
    // only the plain row and gives #FFFFFF.
    static const std::vector<std::pair<std::vector<const char*>, const char*>> table{
        {{"kaltwei\u00df", "kaltweiss", "cold white", "kw"}, "#E8F4FF"},
        {{"warmwei\u00df", "warmweiss", "warm white", "ww"}, "#FFB347"},
        {{"wei\u00df", "weiss", "white"}, "#FFFFFF"},
        {{"blau", "blue"}, "#3399FF"},
        {{"rot", "red"}, "#FF4422"},
        {{"gr\u00fcn", "gruen", "green"}, "#00CC44"},
        {{"uv", "ultraviolett"}, "#9933FF"},
        {{"cyan", "t\u00fcrkis", "tuerkis"}, "#00CCCC"},
        {{"gelb", "yellow"}, "#FFEE00"},
        {{"orange"}, "#FF8800"},
        {{"pink", "rosa"}, "#FF66AA"},
        {{"aqua"}, "#00FFCC"},
        {{"magenta"}, "#FF00CC"},
    };
    const QString n = QString::fromStdString(name).toLower().trimmed();
    for (const auto& [keywords, colour] : table)
        for (const char* k : keywords)
            if (n.contains(QString::fromUtf8(k))) return std::string(colour);
    return std::nullopt;
}

}  // namespace rc
