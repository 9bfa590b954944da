#pragma once
// Arithmetic of the simulation clock: the played minute, its label and the gauge's load.
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace rc {

inline constexpr int SIM_TICK_MS = 40;
inline constexpr double SIM_DAY_END = 1440.0;

// The played minute after one tick at `speed` (0.1 minute of the day per tick at x1).
double sim_advance(double sim_float, int speed);
// The whole minute of a played time (cut toward zero), held within the range of int; nothing
// readable (NaN) counts as minute 0.
int sim_minute(double sim_float);
// "HH:MM" of a whole minute: hours by floor division, minutes modulo 60, two digits each.
std::string hh_mm(int minute);
// The clock's label of a minute of the day (00:00 .. 23:59).
QString sim_time_label(int minute);
// Mean of the values to one decimal, halfway cases to the even digit; nothing for no values.
std::optional<double> led_load(const std::vector<double>& values);

}  // namespace rc
