// Operations of the main window whose own subsystems are not in the program yet. Each one skips
// its step. When a subsystem adds its definitions in its own file, it deletes the matching
// definitions here (one per method), so that each method is defined exactly once.
#include "app/main_window.h"

namespace rc {

// Simulation and effects

// Managers and engines: left null until their subsystems exist.

}  // namespace rc
