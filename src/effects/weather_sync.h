#pragma once
// The biotope weather sync: the active slot's biotope and place, the current-weather request run
// through `curl`, the micro-climate fallback, and the storm, cloud or clear-sky fades it leads to.
// Widget-free: the request, the fades, the sleeps, the random draws and the log are injected.
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "effects/biotope_templates.h"
#include "effects/live_fade.h"

namespace rc {

// The biotope of a slot name: the first of "Amazonas", "Marine", "Malawi", "Tanganjika", "Asia",
// "Aquascape" it contains (case-sensitive); amazonas when none.
std::string biotope_for_slot_name(const std::optional<std::string>& slot_name);

// The place of a biotope: from the place table once a template slot exists in this run (the
// biotope's own entry, else amazonas), else Manaus for every biotope.
BiotopePlace biotope_place(const std::string& biotope, bool matrix_set);

// The request address: base + "?latitude=…&longitude=…&current=cloud_cover,weather_code", the
// coordinates in their shortest form.
std::string weather_query_url(const std::string& base_url, const BiotopePlace& place);

// The base URL of the weather service (setting WEATHER_SERVICE_URL; no host is built in).
std::string weather_service_url();

struct WeatherReading {
    int cloud_cover = 0;
    int weather_code = 0;
};

// The longest reply the weather sync reads (1 MiB); a longer one is no data.
inline constexpr std::size_t kWeatherReplyCap = 1024 * 1024;

// Data only for exit status 0 and an output of at most kWeatherReplyCap bytes that, trimmed,
// starts with "{" and parses as JSON; "current" and its fields count as 0 when missing. Anything
// else gives nothing: a "current" that is no object, a field that is present but no number. The
// cloud cover is a percentage: a reading outside 0 … 100 counts as the nearer end.
std::optional<WeatherReading> parse_weather_reply(int exit_status, const std::string& output);

// What a finished curl run gave: its exit status (-1 when it did not start or was stopped) and
// its standard output.
struct CurlResult {
    int exit_status = -1;
    std::string output;
};
// curl's arguments: silent, following redirects, http and https only (also for redirects), at most
// kWeatherReplyCap bytes, and the options ended before the address (an address starting with "-"
// stays an address).
QStringList curl_arguments(const std::string& url);
// Runs curl with those arguments (argument list, no shell; certificate checks in force), stopped
// after `timeout_ms` or once its output passes kWeatherReplyCap (both: exit status -1). Any thread.
CurlResult run_curl(const std::string& url, int timeout_ms = 4000);

// Per channel the larger of 50 and the channel's highest value over the steps with five values.
ChannelTargets weather_base_light(const std::vector<StepPtr>& steps);

// The cloud dimming 1 - C / 250 and the shaded light (whole part of base x dim, 0..100).
double cloud_dim(int cloud_cover);
ChannelTargets shaded_light(const ChannelTargets& base, double dim);

// Everything one press needs, taken on the UI thread when it starts.
struct WeatherPress {
    std::optional<std::string> slot_name;  // the active slot's name, none without one
    std::vector<StepPtr> steps;            // copies of its steps
    bool matrix_set = false;               // a template slot was created in this run
    std::string service_url;
};

struct WeatherHooks {
    std::function<CurlResult(const std::string& url)> fetch;
    std::function<void(const ChannelTargets&, double seconds)> fade;
    std::function<void(double seconds)> sleep;
    std::function<double()> random_unit;                    // [0, 1)
    std::function<long long(long long, long long)> random_int;  // both ends included
    std::function<void(const std::string&, const std::string&)> log;
};

// The first `count` code points of a UTF-8 text (a character outside the BMP counts once).
std::string first_code_points(const std::string& utf8, std::size_t count);

// One press, on the calling thread (the program runs it on a worker of its own).
void run_weather_sync(const WeatherPress& press, const WeatherHooks& hooks);

}  // namespace rc
