#pragma once
// Looks of the right sidebar's on/off switches.
#include "app/shell_widgets.h"

namespace rc {

enum class SwitchLook {
    Off,        // "OFF": dark face, lime border and text
    CloudOn,    // the cloud switch's "ON"
    HabitatOn,  // "ON" of the algae, moon and seasonal switches
};

inline ButtonLook switch_look(SwitchLook look) {
    switch (look) {
    case SwitchLook::CloudOn:
        return {QStringLiteral("#00FF66"), QStringLiteral("#111F15"), QStringLiteral("#CCFF00"), QStringLiteral("#090A10"), 1, 6};
    case SwitchLook::HabitatOn:
        return {QStringLiteral("#00FF66"), QStringLiteral("#00DD55"), QStringLiteral("#CCFF00"), QStringLiteral("#090A10"), 1, 6};
    case SwitchLook::Off:
    default:
        return {QStringLiteral("#090A10"), QStringLiteral("#1F2211"), QStringLiteral("#CCFF00"), QStringLiteral("#CCFF00"), 1, 6};
    }
}

}  // namespace rc
