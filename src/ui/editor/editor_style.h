#pragma once
// Fonts of the editor widgets (channel bars, day editor, inline bar, step list); their colours are
// roles of the theme table (ui/theme/theme_table.h).
#include <QFont>

namespace rc::editor_palette {

// Consolas (with the program's fallbacks) at a size in points, as the plain widgets use it.
QFont consolas_pt(int points, bool bold = false);
// Consolas at a size in pixels, as the themed widgets use it.
QFont consolas_px(int pixels, bool bold = false);

}  // namespace rc::editor_palette
