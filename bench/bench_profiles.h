#pragma once
// The day the play benchmarks load at start: a bright reef day of N evenly spread steps (sunrise
// 06:00, noon at full power, sunset 20:00, moonlight at night), cloud drift on, listed in the
// data folder's autoload list so the program loads it as a keeper's saved profile.
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace rc::bench {

// The five channel levels (white, blue, royal blue, red, UV) of the bright day at `minute`, unrounded.
inline std::array<double, 5> bright_day_levels(double minute) {
    const double sun = std::max(0.0, std::sin(M_PI * (minute - 360) / 840.0));
    return {100 * sun, 100 * std::sqrt(sun), 85 * std::sqrt(sun), 40 * sun * sun, sun > 0 ? 60 * sun : 3.0};
}

inline std::string bright_day_document(int steps) {
    std::string timeline;
    for (int i = 0; i < steps; ++i) {
        const int minute = static_cast<int>(static_cast<long long>(i) * 1440 / steps);
        const std::array<double, 5> level = bright_day_levels(minute);
        const auto [white, blue, royal, red, uv] = std::array<long, 5>{std::lround(level[0]), std::lround(level[1]),
                                                                       std::lround(level[2]), std::lround(level[3]),
                                                                       std::lround(level[4])};
        if (i) timeline += ",\n";
        timeline += "        {\"minute\": " + std::to_string(minute) + ", \"fade\": true, \"values\": [" +
                    std::to_string(white) + ", " + std::to_string(blue) + ", " + std::to_string(royal) + ", " +
                    std::to_string(red) + ", " + std::to_string(uv) + "]}";
    }
    return "{\n    \"software_version\": \"v3.1-FINAL\",\n    \"profile_name\": \"Bright Reef " + std::to_string(steps) +
           "\",\n    \"template_id\": \"generic\",\n    \"effects\": {\n"
           "        \"fading\": {\"enabled\": true},\n"
           "        \"weather\": {\"enabled\": false, \"cloud_drift\": true, \"thunderstorm\": false},\n"
           "        \"moon\": {\"enabled\": false},\n"
           "        \"acclimation\": {\"enabled\": false, \"days\": 7.0, \"start_time\": 0.0},\n"
           "        \"seasonal\": {\"enabled\": false},\n"
           "        \"algae_guard\": {\"enabled\": false}\n    },\n    \"timeline\": [\n" +
           timeline + "\n    ]\n}\n";
}

// Writes the profile and an autoload list naming it under <data_home>/Reefcanvas; false on failure.
inline bool write_bright_day(const QString& data_home, int steps) {
    const QDir data(QDir(data_home).filePath(QStringLiteral("Reefcanvas")));
    if (!QDir().mkpath(data.filePath(QStringLiteral("json-presets")))) return false;
    const QString profile = data.filePath(QStringLiteral("json-presets/bright_reef.json"));
    QFile p(profile);
    if (!p.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    p.write(QByteArray::fromStdString(bright_day_document(steps)));
    p.close();
    QFile list(data.filePath(QStringLiteral("autoload_slots.json")));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    list.write("{\n    \"slots\": [\n        {\"slot\": 1, \"name\": \"Bright Reef\", \"file\": \"" + profile.toUtf8() +
               "\"}\n    ]\n}\n");
    return true;
}

}  // namespace rc::bench
