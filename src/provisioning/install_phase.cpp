/*
 * Turns a setup phase into its fixed lower-case name through one switch, keeping no state.
 */
#include "provisioning/install_phase.h"

namespace rc {

QString phase_name(InstallPhase phase) {
    switch (phase) {
    case InstallPhase::Init: return QStringLiteral("init");
    case InstallPhase::Detect: return QStringLiteral("detect");
    case InstallPhase::Firmware: return QStringLiteral("firmware");
    case InstallPhase::SelectFirmware: return QStringLiteral("select_firmware");
    case InstallPhase::Download: return QStringLiteral("download");
    case InstallPhase::Flash: return QStringLiteral("flash");
    case InstallPhase::Upload: return QStringLiteral("upload");
    case InstallPhase::Network: return QStringLiteral("network");
    case InstallPhase::Boot: return QStringLiteral("boot");
    case InstallPhase::Done: return QStringLiteral("done");
    }
    // Reached only by a value outside the enum: the switch has a case for each phase and no
    // default, so a new phase needs its own case here.
    return QString();
}

}  // namespace rc
