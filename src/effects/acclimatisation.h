#pragma once
// The acclimatisation dimming of the displayed light: half at switching on, back to full
// linearly over the chosen number of days of wall-clock time.
#include <optional>
#include <string>
#include <vector>

namespace rc {

// The period of a days text such as "7 Days" or "2.5 Days": its first blank-separated word read
// as a real number; nothing when that word is missing or not a finite number.
std::optional<double> acclim_days_of(const std::string& days_text);

struct AcclimDimming {
    enum Kind {
        Unchanged,   // the text gave no period: the values pass as they are
        Dimmed,      // `values` holds the dimmed values
        PeriodOver,  // the period has passed: acclimatisation ends, the values pass as they are
    };
    Kind kind = Unchanged;
    std::vector<double> values;
};

// Dimming of `values` for a running acclimatisation that started at `start_time` (seconds since
// the epoch) with the period in `days_text`, at the time `now`: each value times
// 0.5 + 0.5 x elapsed / period, cut to its integer part and limited to 0..100.
AcclimDimming acclim_dimming(const std::vector<double>& values, const std::string& days_text, double start_time,
                             double now);

}  // namespace rc
