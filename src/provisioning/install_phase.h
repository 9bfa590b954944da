#pragma once
// The named phases of a board setup run, in their order; the progress overlay shows each with its
// own target and text.
#include <QString>

namespace rc {

enum class InstallPhase { Init, Detect, Firmware, SelectFirmware, Download, Flash, Upload, Network, Boot, Done };

// The phase's name as the run's records and the console know it ("select_firmware", ...).
QString phase_name(InstallPhase phase);

}  // namespace rc
