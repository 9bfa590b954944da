#pragma once
// Colours and fonts of the editor widgets (channel bars, day editor, inline bar, step list).
#include <QFont>
#include <QString>

namespace rc::editor_palette {

inline constexpr const char* BG_PANEL = "#252540";
inline constexpr const char* BG_CARD = "#2e2e50";
inline constexpr const char* BG_INPUT = "#1e1e38";
inline constexpr const char* BG_BAR = "#13131f";
inline constexpr const char* FG_MAIN = "#e8e8f0";
inline constexpr const char* FG_MUTED = "#7777aa";
inline constexpr const char* FG_ACCENT = "#00cc66";
inline constexpr const char* FG_WARN = "#ffbb22";
inline constexpr const char* BORDER = "#3a3a60";

// Consolas (with the program's fallbacks) at a size in points, as the plain widgets use it.
QFont consolas_pt(int points, bool bold = false);
// Consolas at a size in pixels, as the themed widgets use it.
QFont consolas_px(int pixels, bool bold = false);

}  // namespace rc::editor_palette
