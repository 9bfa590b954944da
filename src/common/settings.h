#pragma once
// Settings with a built-in default that the environment may override as REEFCANVAS_<NAME>.
#include <QString>

namespace rc {

// Value of setting `name`: the variable REEFCANVAS_<name> when it is set, else `fallback`.
QString setting(const char* name, const QString& fallback);
int setting_int(const char* name, int fallback);

// Whether the program runs against simulated hardware (the demo mode sets REEFCANVAS_SIMULATED_HARDWARE=1).
bool simulated_hardware();

}  // namespace rc
