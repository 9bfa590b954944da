/*
 * Handles one weather press from slot name to light change. run_weather_sync maps the name to a
 * biotope and place, has the fetch hook request the current weather, and parses the reply; if that
 * yields nothing, random draws stand in, so the second half has a cover and a code to work with.
 * Those two numbers select a storm, shaded or clear-sky sequence built on the slot's own peak
 * light. State is passed in through the press and the hooks, and the calls block the calling
 * thread.
 */
#include "effects/weather_sync.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "common/child_process.h"
#include "common/jobs.h"
#include "common/json.h"
#include "common/numbers.h"
#include "common/settings.h"

namespace rc {

namespace {

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(b, e - b + 1);
}

// Whole part of a reply number, first limited to lo … hi (a reading far out of range must not turn
// into a huge or negative figure); a missing value is 0, anything else that is not a number (null
// included) fails.
std::optional<int> whole_field(const Json& object, const char* key, double lo, double hi) {
    auto it = object.find(key);
    if (it == object.end()) return 0;
    if (!it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    // NaN has to be caught before the clamp, which would pass it through unchanged.
    if (std::isnan(v)) return std::nullopt;
    const std::optional<long long> whole = to_int(std::clamp(v, lo, hi));
    if (!whole) return std::nullopt;
    return static_cast<int>(*whole);
}

}  // namespace

std::string first_code_points(const std::string& utf8, std::size_t count) {
    // Cutting happens on whole code points because a cut in UTF-8 bytes or UTF-16 units could
    // split a character in two.
    const QList<uint> points = QString::fromUtf8(utf8).toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()),
                             qsizetype(std::min<std::size_t>(count, std::size_t(points.size()))))
        .toStdString();
}

std::string biotope_for_slot_name(const std::optional<std::string>& slot_name) {
    static const std::pair<const char*, const char*> keywords[] = {
        {"Amazonas", "amazonas"}, {"Marine", "marine_coral"},       {"Malawi", "malawi_cichlid"},
        {"Tanganjika", "tanganjika"}, {"Asia", "asia_blackwater"}, {"Aquascape", "aquascaping"},
    };
    // Table order decides when a name holds several keywords: "Asia Marine" gives marine_coral, as
    // Marine is listed earlier.
    if (slot_name)
        for (const auto& [word, id] : keywords)
            if (slot_name->find(word) != std::string::npos) return id;
    return "amazonas";
}

BiotopePlace biotope_place(const std::string& biotope, bool matrix_set) {
    const auto& matrix = biotope_gps_matrix();
    // An id that is not in the table falls through to the first entry, just as an unset matrix
    // does.
    if (matrix_set)
        for (const auto& [id, place] : matrix)
            if (id == biotope) return place;
    return matrix.front().second;  // amazonas: Manaus
}

std::string weather_query_url(const std::string& base_url, const BiotopePlace& place) {
    return base_url + "?latitude=" + num_text(place.lat) + "&longitude=" + num_text(place.lon) +
           "&current=cloud_cover,weather_code";
}

std::string weather_service_url() {
    return setting("WEATHER_SERVICE_URL", QStringLiteral("https://api.open-meteo.com/v1/forecast")).toStdString();
}

std::optional<WeatherReading> parse_weather_reply(int exit_status, const std::string& output) {
    // The size is tested before trimming and parsing, so an oversized reply costs no further work.
    if (exit_status != 0 || output.size() > kWeatherReplyCap) return std::nullopt;
    const std::string text = trimmed(output);
    // An empty body, an HTML error page or a top-level array is turned away here without starting
    // the parser.
    if (text.empty() || text.front() != '{') return std::nullopt;
    try {
        const Json doc = parse_json(text);
        if (!doc.is_object()) return std::nullopt;
        // A reply without "current" keeps this empty object, so both fields read as 0. That counts
        // as a real reading, which run_weather_sync treats as clear sky, and does not trigger the
        // random fallback.
        Json current = Json::object();
        if (doc.contains("current")) current = doc["current"];
        if (!current.is_object()) return std::nullopt;
        const std::optional<int> c = whole_field(current, "cloud_cover", 0.0, 100.0);  // percent
        const std::optional<int> w = whole_field(current, "weather_code", -1'000'000.0, 1'000'000.0);
        if (!c || !w) return std::nullopt;
        return WeatherReading{*c, *w};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QStringList curl_arguments(const std::string& url) {
    return {QStringLiteral("-s"),
            QStringLiteral("-L"),
            QStringLiteral("--proto"),
            QStringLiteral("=http,https"),
            QStringLiteral("--proto-redir"),
            QStringLiteral("=http,https"),
            QStringLiteral("--max-filesize"),
            QString::number(kWeatherReplyCap),
            QStringLiteral("--"),
            QString::fromStdString(url)};
}

// Each early return hands back the default result with exit status -1, which parse_weather_reply
// rejects; a caller therefore needs no separate check for time-out, stop, overflow or a failed
// start.
CurlResult run_curl(const std::string& url, int timeout_ms) {
    CurlResult result;
    QProcess curl;
    curl.setProcessChannelMode(QProcess::SeparateChannels);
    // Error text is discarded, so standard output carries nothing but the reply.
    curl.setStandardErrorFile(QProcess::nullDevice());
    prepare_child(curl);
    QElapsedTimer clock;
    // The clock starts before the process does, so the time spent waiting for the start counts
    // against the same limit.
    clock.start();
    curl.start(QStringLiteral("curl"), curl_arguments(url));
    if (!curl.waitForStarted(timeout_ms)) return result;
    // Read as it comes: curl cannot cap a reply of unknown length, so the cap is checked here too.
    QByteArray out;
    const auto stop = [&curl] { end_child(curl); };
    const StopToken job_stop = this_job_stop();  // inside a job, its stop ends curl as a time-out does
    for (;;) {
        const qint64 left = timeout_ms - clock.elapsed();
        if (left <= 0 || job_stop.stop_requested()) {
            stop();
            return result;
        }
        // Waiting in slices of at most 50 ms lets the loop notice a job stop, the deadline or an
        // oversized reply soon, even while curl is silent.
        const bool finished = curl.waitForFinished(int(std::min<qint64>(left, 50)));
        // Reading comes after the wait and before the exit test, so the last bytes of a finished
        // curl are still collected.
        out += curl.readAllStandardOutput();
        if (out.size() > qsizetype(kWeatherReplyCap)) {
            stop();
            return result;
        }
        // waitForFinished also returns false when the process is already over, hence the second
        // test on its state.
        if (finished || curl.state() == QProcess::NotRunning) break;
    }
    // After a crash the exit code means nothing, so the result stays at -1. A normal exit with a
    // non-zero code is passed on together with its output.
    if (curl.exitStatus() != QProcess::NormalExit) return result;
    result.exit_status = curl.exitCode();
    result.output = out.toStdString();
    return result;
}

ChannelTargets weather_base_light(const std::vector<StepPtr>& steps) {
    // Starting at 50 makes it a floor: a channel peaking at 30 gives 50, one peaking at 80 gives
    // 80. With no usable step all five stay at 50.
    std::array<double, 5> base{50, 50, 50, 50, 50};
    for (const StepPtr& s : steps) {
        if (!s || s->brightness.size() < 5) continue;
        for (std::size_t ch = 0; ch < 5; ++ch) base[ch] = std::max(base[ch], static_cast<double>(s->brightness[ch]));
    }
    ChannelTargets out;
    for (std::size_t ch = 0; ch < 5; ++ch) out.emplace_back("Channel " + std::to_string(ch + 1), base[ch]);
    return out;
}

// A cover of 25 gives 0.9 and full cover 0.6, so clouds take away at most 40 percent of the light.
double cloud_dim(int cloud_cover) { return 1.0 - cloud_cover / 250.0; }

ChannelTargets shaded_light(const ChannelTargets& base, double dim) {
    ChannelTargets out;
    // A base of 55 under 30 percent cover is 55 x 0.88 = 48.4, cut to 48.
    for (const auto& [key, value] : base) out.emplace_back(key, std::clamp(std::trunc(value * dim), 0.0, 100.0));
    return out;
}

void run_weather_sync(const WeatherPress& press, const WeatherHooks& hooks) {
    auto log = [&](const std::string& text, const char* level) {
        if (hooks.log) hooks.log(text, level);
    };
    const std::string biotope = biotope_for_slot_name(press.slot_name);
    const BiotopePlace place = biotope_place(biotope, press.matrix_set);
    log("📡 Requesting real-time satellite data for " + place.name + "...", "info");

    std::optional<WeatherReading> reading;
    try {
        const CurlResult r = hooks.fetch(weather_query_url(press.service_url, place));
        reading = parse_weather_reply(r.exit_status, r.output);
    } catch (...) {
        // Whatever the fetch throws is treated like an unusable reply, so a failed request leads
        // to the fallback rather than ending the press.
        reading.reset();
    }
    int c = 0, w = 0;
    if (reading) {
        c = reading->cloud_cover;
        w = reading->weather_code;
    } else {
        log("🌦️ Station busy. Simulating real-time micro-climate for " + place.name + "...", "info");
        c = static_cast<int>(hooks.random_int(10, 85));
        // About 12 percent of the fallback runs become a storm. The others get code 0, so the
        // drawn cover decides: 10 to 25 is clear sky, 26 to 85 is shaded.
        w = hooks.random_unit() < 0.12 ? 95 : 0;
    }

    try {
        log("🌦️ " + place.name + " Cloud Coverage: " + std::to_string(c) + "% | WMO-Code: " + std::to_string(w), "ok");
        const ChannelTargets base = weather_base_light(press.steps);
        // These are the WMO thunderstorm codes. They are tested before the cover, which plays no
        // part in a storm.
        if (w == 95 || w == 96 || w == 99) {
            log("⛈️ Warning: Thunderstorm active in " + place.name + "! Starting Plasma Sequence...", "warn");
            hooks.fade({{"Channel 1", 12.0}, {"Channel 2", 0.0}, {"Channel 3", 0.0}, {"Channel 4", 0.0}, {"Channel 5", 20.0}}, 2.0);
            // LiveFades::fade returns at once, so with it behind the hook this wait lets the
            // two-second dimming end before the sequence goes on.
            hooks.sleep(2.0);
            const long long flashes = hooks.random_int(4, 9);
            // Each pass waits from 0.4 s to just under 2.2 s, so 4 to 9 passes put off the return
            // to the base light by 1.6 s to just under 19.8 s.
            for (long long i = 0; i < flashes; ++i) hooks.sleep(0.4 + hooks.random_unit() * 1.8);
            hooks.fade(base, 3.0);
        } else if (c > 25) {
            const double dim = cloud_dim(c);
            const long long percent = to_int(dim * 100).value_or(0);
            log("☁️ Cloud coverage shading applied: " + std::to_string(percent) + "% light intensity in " + place.name + ".", "info");
            hooks.fade(shaded_light(base, dim), 6.0);
        } else {
            log("☀️ Clear tropical sun over " + place.name + ". Applying peak spectrum.", "info");
            hooks.fade(base, 5.0);
        }
    } catch (const std::exception& e) {
        log("❌ Weather Process Error: " + first_code_points(e.what(), 40), "err");
    }
}

}  // namespace rc
