#pragma once
// The program's look in one table: every colour role of every widget, the named looks built from
// them (button states, switches, value boxes, panels, ...), and the functions that write the
// widgets' style sheets from those looks. No other file of the program spells a colour: a widget
// takes its role or look from here, so the look is changed here alone.
//
// A role is the colour's "#RRGGBB" text as the sheets write it. Several roles may share a value
// (the log's text and the toolbar's white, say): they are named for what they colour, so that one
// can change without the other. Canvases that compare colour names (the day editor's timeline,
// the live preview) keep roles in the lower-case form QColor::name() gives.
//
// Each widget keeps a sheet of its own, written once when it is built or when its state changes;
// there is deliberately no application-wide sheet (one measured on this window made start-up
// 15-17 % slower and saved nothing).
#include <QColor>
#include <QLatin1String>
#include <QString>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace rc::theme {

// "#RRGGBB". Converts to QString and QColor where a widget wants one.
using Colour = QLatin1String;
// A colour of a canvas that computes with its channels (the status ring).
struct Rgb {
    int r, g, b;
};

// ---- Surfaces of the main window and its dialogs ----------------------------------------------
inline constexpr Colour WINDOW_BG{"#1A1A2E"};      // central area, calendar bar, level-bar groove
inline constexpr Colour SIDEBAR_BG{"#141426"};     // toolbar, both sidebars, step list, MIX, menu
inline constexpr Colour PANEL_BG{"#252540"};       // simulation panel, tooltips, editor panels
inline constexpr Colour CARD_BG{"#2E2E50"};        // quiet buttons, editor cards
inline constexpr Colour CARD_HOVER{"#3A3A60"};     // a quiet button under the pointer
inline constexpr Colour BORDER{"#3A3A60"};         // frames and separators
inline constexpr Colour INPUT_BG{"#1E1E38"};       // combo boxes, value entries, file list
inline constexpr Colour DIALOG_BG{"#13131F"};      // dialogs and pop-ups
inline constexpr Colour BAR_GROOVE{"#13131f"};     // the channel bars' groove
inline constexpr Colour ON_ACCENT{"#13131F"};      // text on an accent-green face
inline constexpr Colour DEEP_BG{"#0F0F1E"};        // text entries, log, monitor, timeline ground
inline constexpr Colour SUBTLE_LINE{"#22223A"};    // entry borders, list frames, alternate rows
inline constexpr Colour ROW_BG{"#1A1A2E"};         // a list row (step list, AI table)
inline constexpr Colour ROW_ALT_BG{"#22223A"};     // every other list row
inline constexpr Colour POPUP_BG{"#131324"};       // slot pop-ups, the step delete question
inline constexpr Colour WIFI_FRAME_BG{"#18182d"};  // the sidebar's Wi-Fi settings frame
inline constexpr Colour SIDE_FRAME_BG{"#18182B"};  // acclimatisation and weather frames
inline constexpr Colour ENGINE_FRAME_LINE{"#1F2235"};  // frames of the template and bio engines
inline constexpr Colour SLIDER_GROOVE{"#2B2B3C"};  // sliders, separators, the prompt's border

// ---- Texts ------------------------------------------------------------------------------------
inline constexpr Colour FG_MAIN{"#E8E8F0"};
inline constexpr Colour FG_MUTED{"#7777AA"};       // headers and captions
inline constexpr Colour FG_ACCENT{"#00CC66"};      // the accent green: good states, main actions
inline constexpr Colour FG_WARN{"#FFBB22"};
inline constexpr Colour FG_DANGER{"#FF4444"};
inline constexpr Colour FG_DISABLED{"#555577"};
inline constexpr Colour FG_SOFT{"#D0D0E0"};        // questions and prompts in pop-ups
inline constexpr Colour FG_HINT{"#8888BB"};        // small captions (address field)
inline constexpr Colour FG_NETWORK{"#555588"};     // the sidebar's network title
inline constexpr Colour FG_STEP_HEADER{"#6A6A8A"};
inline constexpr Colour FG_WHITE{"#FFFFFF"};
inline constexpr Colour FG_BLUE{"#3399FF"};        // weather, Wi-Fi, blue channel fallback
inline constexpr Colour FG_ICON{"#DCE4EE"};        // read-out icons, bio engine rows
inline constexpr Colour FG_READOUT{"#a0a0b8"};     // read-out texts of the toolbar
inline constexpr Colour FG_BIO{"#55FFAA"};         // smart bio engine
inline constexpr Colour FG_FADE_OFF{"#FFAA00"};    // the sidebar's fade indicator when off
inline constexpr Colour TOOLTIP_LINE{"#000000"};
inline constexpr Colour TOOLTIP_TEXT{"#ffffff"};
inline constexpr Colour ACCENT_HOVER{"#009955"};   // an accent-green button under the pointer
inline constexpr Colour DANGER_HOVER{"#CC3333"};
inline constexpr Colour SEND_HOVER{"#144870"};     // the assistant's buttons under the pointer

// ---- The neon toolbar and sidebar buttons ----------------------------------------------------
inline constexpr Colour NEON_BLACK{"#090A10"};     // faces of neon buttons and switches
inline constexpr Colour NEON_FACE{"#0D0E15"};      // faces of the controller buttons
inline constexpr Colour NEON_DEEP{"#0A0A14"};      // the board-clock button, the FADE face
inline constexpr Colour NEON_AQUA{"#00FFCC"};
inline constexpr Colour NEON_GREEN{"#00FF66"};
inline constexpr Colour NEON_CYAN{"#00FFFF"};
inline constexpr Colour NEON_SKY{"#00CCFF"};
inline constexpr Colour NEON_LIME{"#CCFF00"};
inline constexpr Colour NEON_ORANGE{"#FF9900"};
inline constexpr Colour NEON_VIOLET{"#CC33FF"};
inline constexpr Colour NEON_VIOLET_TEXT{"#CC66FF"};
inline constexpr Colour NEON_PINK{"#FF0055"};
inline constexpr Colour NEON_RED{"#FF3333"};
inline constexpr Colour NEON_ROSE{"#FF3366"};
inline constexpr Colour NEON_YELLOW{"#FFFF00"};
inline constexpr Colour NEON_MAGENTA{"#FF00FF"};
// Texts of hovered (glowing) buttons.
inline constexpr Colour GLOW_GREEN{"#00FF00"};
inline constexpr Colour GLOW_CYAN{"#00FFFF"};
inline constexpr Colour GLOW_PINK{"#FF0077"};
inline constexpr Colour GLOW_RED{"#FF0000"};
inline constexpr Colour GLOW_VIOLET{"#FF66FF"};
inline constexpr Colour GLOW_ORANGE{"#FFBB33"};
inline constexpr Colour GLOW_AMBER{"#FFCC44"};
inline constexpr Colour GLOW_WHITE{"#FFFFFF"};
// Faces of hovered neon buttons, by the colour of their text.
inline constexpr Colour HOVER_GREEN{"#111F15"};
inline constexpr Colour HOVER_SKY{"#111A25"};
inline constexpr Colour HOVER_ORANGE{"#251A11"};
inline constexpr Colour HOVER_RED{"#1F1115"};
inline constexpr Colour HOVER_VIOLET{"#1A1025"};
inline constexpr Colour HOVER_LIME{"#1F2211"};
inline constexpr Colour HOVER_DANGER{"#251111"};
inline constexpr Colour HOVER_EMBER{"#2B1400"};
inline constexpr Colour HOVER_AQUA_DEEP{"#006655"};
inline constexpr Colour HOVER_GREEN_DEEP{"#00AA44"};
inline constexpr Colour HOVER_PINK_DEEP{"#AA0033"};
inline constexpr Colour HOVER_RED_DEEP{"#551111"};
inline constexpr Colour HOVER_VIOLET_DEEP{"#21102A"};
// The switches' "ON" faces under the pointer, and the language and effect buttons'.
inline constexpr Colour HOVER_MINT{"#00DD55"};
inline constexpr Colour HOVER_ACCENT_LIGHT{"#00DD77"};
inline constexpr Colour HOVER_ACCENT_MID{"#00AA55"};
// Texts of the quick-template buttons that have their own colour.
inline constexpr Colour TEMPLATE_ROCK{"#B0B0B0"};
inline constexpr Colour TEMPLATE_ROCK_HOVER{"#1A1A1A"};
inline constexpr Colour TEMPLATE_ASIA{"#FF8A65"};
inline constexpr Colour TEMPLATE_ASIA_HOVER{"#251511"};
inline constexpr Colour TEMPLATE_SCAPE{"#1DE9B6"};
inline constexpr Colour TEMPLATE_SCAPE_HOVER{"#111F1B"};

// ---- Answer buttons (YES / NO) and the step editor's buttons ---------------------------------
inline constexpr Colour YES_FACE{"#1F2E24"};
inline constexpr Colour YES_HOVER{"#2A4030"};
inline constexpr Colour YES_LINE{"#337744"};
inline constexpr Colour NO_FACE{"#2E1C24"};
inline constexpr Colour NO_HOVER{"#40242E"};
inline constexpr Colour NO_HOVER_STRONG{"#4A1D24"};
inline constexpr Colour NO_LINE{"#773333"};
inline constexpr Colour WIPE_YES_FACE{"#1A2E1A"};
inline constexpr Colour WIPE_YES_HOVER{"#224422"};
inline constexpr Colour WIPE_NO_FACE{"#2E1A1A"};
inline constexpr Colour WIPE_NO_HOVER{"#442222"};
inline constexpr Colour FADE_FACE{"#0D1F15"};
inline constexpr Colour JUMP_FACE{"#1F110A"};
inline constexpr Colour JUMP_HOVER{"#D44600"};
inline constexpr Colour JUMP_LINE{"#FF5500"};
inline constexpr Colour TOAST_BG{"#080A10"};
inline constexpr Colour CHANNEL_HIDDEN{"#444466"};  // a hidden channel's colour dot

// ---- System management, port selector, restart pop-up ----------------------------------------
inline constexpr Colour SYSTEM_BG{"#050505"};
inline constexpr Colour SYSTEM_BUTTON_BG{"#111111"};
inline constexpr Colour SYSTEM_CLOSE_BG{"#222222"};
inline constexpr Colour SYSTEM_CLOSE_HOVER{"#444444"};
inline constexpr Colour SYSTEM_CAPTION{"#666666"};
inline constexpr Colour HOVER_CYAN_DARK{"#003333"};
inline constexpr Colour HOVER_ORANGE_DARK{"#332200"};
inline constexpr Colour HOVER_MAGENTA_DARK{"#330033"};
inline constexpr Colour PORT_BUSY_TEXT{"#777777"};
inline constexpr Colour PORT_BUSY_BUTTON_BG{"#222222"};
inline constexpr Colour PORT_BUSY_BUTTON_TEXT{"#888888"};
inline constexpr Colour PORT_BUSY_BUTTON_LINE{"#666666"};
inline constexpr Colour RESTART_FRAME_BG{"#0A0A0F"};
inline constexpr Colour RESTART_TEXT{"#72FF00"};
inline constexpr Colour RESTART_BUTTON{"#FF9900"};
inline constexpr Colour RESTART_BUTTON_HOVER{"#FFCC00"};
inline constexpr Colour RESTART_BUTTON_TEXT{"#000000"};
inline constexpr Colour SCAN_BLUE{"#0066FF"};

// ---- The load browser ---------------------------------------------------------------------------
inline constexpr Colour LOAD_BG{"#0d0d1a"};
inline constexpr Colour LOAD_LINE{"#00ffcc"};
inline constexpr Colour LOAD_LIST_BG{"#1e1e38"};
inline constexpr Colour LOAD_LIST_LINE{"#3a3a60"};
inline constexpr Colour LOAD_PARENT{"#1a1a3a"};
inline constexpr Colour LOAD_PARENT_HOVER{"#252550"};
inline constexpr Colour LOAD_PARENT_TEXT{"#3399FF"};
inline constexpr Colour LOAD_PLACE{"#2a2a14"};
inline constexpr Colour LOAD_PLACE_HOVER{"#3a3a1c"};
inline constexpr Colour LOAD_PLACE_TEXT{"#FFD24D"};
inline constexpr Colour LOAD_FOLDER{"#223322"};
inline constexpr Colour LOAD_FOLDER_HOVER{"#2a442a"};
inline constexpr Colour LOAD_FILE{"#2e2e50"};
inline constexpr Colour LOAD_FILE_HOVER{"#3a3a60"};
inline constexpr Colour LOAD_FILE_TEXT{"#e8e8f0"};
inline constexpr Colour LOAD_CANCEL_BG{"#3a1515"};
inline constexpr Colour LOAD_CANCEL_TEXT{"#ff4444"};
inline constexpr Colour LOAD_CANCEL_HOVER{"#552020"};

// ---- Canvases (lower case: compared with QColor::name()) --------------------------------------
inline constexpr Colour TIMELINE_GROUND{"#0f0f1e"};
inline constexpr Colour TIMELINE_DAWN{"#1a1200"};      // stippled sunrise band
inline constexpr Colour TIMELINE_DUSK{"#1a0d00"};      // stippled sunset band
inline constexpr Colour TIMELINE_GRID_MAJOR{"#3a3a60"};
inline constexpr Colour TIMELINE_GRID_MINOR{"#22223a"};
inline constexpr Colour TIMELINE_HOUR_TEXT{"#8888bb"};
inline constexpr Colour TIMELINE_LANE_TEXT{"#8888AA"};
inline constexpr Colour TIMELINE_LANE_BG{"#15152A"};
inline constexpr Colour TIMELINE_LANE_LINE{"#22223A"};
inline constexpr Colour TIMELINE_NO_CHANNEL{"#000000"};
inline constexpr Colour TIMELINE_PCT_BRIGHT{"#ffffff"};
inline constexpr Colour TIMELINE_PCT_DIM{"#9999cc"};
inline constexpr Colour TIMELINE_SELECTED{"#ffffff"};
inline constexpr Colour TIMELINE_IDLE{"#aaaacc"};
inline constexpr Colour TIMELINE_FADE{"#00cc66"};
inline constexpr Colour TIMELINE_JUMP{"#ffbb22"};
inline constexpr Colour TIMELINE_CURSOR{"#ffdd00"};
inline constexpr Colour TIMELINE_CURSOR_BOX{"#0F0F1E"};
inline constexpr Colour CHANNEL_BAR_TEXT{"#FFFFFF"};
inline constexpr Colour CHANNEL_FALLBACK{"#FFFFFF"};  // a channel without a colour
inline constexpr Colour PREVIEW_BLACK{"#000000"};
inline constexpr Colour PREVIEW_WHITE{"#ffffff"};
inline constexpr Colour PREVIEW_TITLE{"#00cc66"};
inline constexpr Colour PREVIEW_CAPTION{"#7777aa"};
inline constexpr Colour PREVIEW_SWATCH_LINE{"#3a3a60"};
inline constexpr Colour PREVIEW_SWATCH_LIT{"#00cc66"};
inline constexpr Colour PREVIEW_SWATCH_OFF{"#7777aa"};
// The status ring: its dots from hot to cold, and the dim lines of the simulation's star.
inline constexpr Rgb RING_DOT_HOT{255, 245, 220};
inline constexpr Rgb RING_DOT_WARM{255, 120, 0};
inline constexpr Rgb RING_DOT_COLD{180, 15, 5};
inline constexpr Rgb RING_STAR_DIM{25, 25, 55};
inline constexpr Rgb RING_BACKGROUND{0x14, 0x14, 0x26};  // the toolbar behind the ring

// ---- Message boxes and the neon theme kit ------------------------------------------------------
// A box draws its colours from these pools.
inline constexpr std::array<const char*, 9> BOX_NEON{"#00FFCC", "#00FF66", "#FF3366", "#FF00FF", "#AA66FF",
                                                     "#00AAFF", "#FF6600", "#FFFF00", "#00FFFF"};
inline constexpr std::array<const char*, 7> BOX_BACKGROUND{"#090A10", "#0D1117", "#111827", "#12091A",
                                                           "#081411", "#0B0F1A", "#151020"};
inline constexpr std::array<const char*, 5> BOX_TEXT{"#FFFFFF", "#DDDDDD", "#B8F7FF", "#D8D8FF", "#CCFFEE"};
inline constexpr Colour BOX_BUTTON_TEXT{"#0B0B14"};
// The inks of a text that would vanish on its fill (readable_text_on): near-black or white.
inline constexpr Colour READABLE_DARK = BOX_BUTTON_TEXT;
inline constexpr Colour READABLE_LIGHT{"#FFFFFF"};
inline constexpr Colour BOX_NO{"#FF3366"};
inline constexpr Colour BOX_NO_HOVER{"#FF6600"};
// The kit's thirteen named colours, in table order.
struct NamedColour {
    const char* key;
    Colour value;
};
inline constexpr std::array<NamedColour, 13> KIT_COLOURS{{
    {"neon_green", Colour("#00CC66")},
    {"matrix_green", Colour("#00FF88")},
    {"aqua", Colour("#00FFCC")},
    {"cyan", Colour("#00CCFF")},
    {"blue", Colour("#0088FF")},
    {"violet", Colour("#AA55FF")},
    {"purple", Colour("#CC88FF")},
    {"orange", Colour("#FF9900")},
    {"red", Colour("#FF3355")},
    {"white", Colour("#E8FFF5")},
    {"black", Colour("#090A10")},
    {"dark", Colour("#11131C")},
    {"panel", Colour("#151824")},
}};
inline constexpr std::array<Colour, 5> KIT_PROGRESS_GRADIENT{Colour("#00FFFF"), Colour("#00FFAA"), Colour("#00FF55"),
                                                             Colour("#AAFF00"), Colour("#FFFF00")};
inline constexpr Colour KIT_PROGRESS_TEXT{"#FFFFFF"};
inline constexpr Colour KIT_STATUS_NORMAL{"#AAAAAA"};
inline constexpr Colour KIT_STATUS_SUCCESS{"#00FF66"};
inline constexpr Colour KIT_STATUS_WARNING{"#FFCC00"};
inline constexpr Colour KIT_STATUS_ERROR{"#FF3366"};

// ---- Named looks -----------------------------------------------------------------------------

// A button's look: face, face under the pointer (none: unchanged), border (none: the face),
// text, border width and corner radius.
struct ButtonLook {
    QString fill;
    QString hover;
    QString border;
    QString text;
    int border_width = 1;
    int radius = 4;
};

// The sheet of a button with `look`, for the id selector `selector` ("#name"): the face, text,
// border and radius, the hover face, and the disabled text.
QString button_sheet(const QString& selector, const ButtonLook& look);
// A frame's background, corner radius and border (none when `border` is empty or the width 0).
QString frame_sheet(const QString& selector, const QString& background, int radius, const QString& border,
                    int border_width);
// A label's text colour on a transparent background.
QString label_sheet(const QString& colour);
// The same as a bare declaration list ("color: ...; background: transparent;").
QString bare_label_sheet(const QString& colour);

// A neon button: dark face, text and border in one colour, the face of `hover` under the pointer.
inline ButtonLook neon_look(Colour face, Colour hover, Colour line, Colour text, int radius = 4) {
    return {QString(face), QString(hover), QString(line), QString(text), 1, radius};
}
// A quiet button: a card face without a border, its hover a shade lighter.
inline ButtonLook card_look(Colour text, Colour hover = CARD_HOVER) {
    return {QString(CARD_BG), QString(hover), QString(), QString(text), 0, 6};
}
// The accent-green main action of a dialog (dark text on green).
inline ButtonLook accent_look(Colour hover = ACCENT_HOVER) {
    return {QString(FG_ACCENT), QString(hover), QString(), QString(ON_ACCENT), 0, 6};
}
// A red action that destroys something (white text on red).
inline ButtonLook danger_look() { return {QString(FG_DANGER), QString(DANGER_HOVER), QString(), QString(FG_WHITE), 0, 6}; }

// The right sidebar's on/off switches.
enum class SwitchLook {
    Off,        // "OFF": dark face, lime border and text
    CloudOn,    // the cloud switch's "ON"
    HabitatOn,  // "ON" of the algae, moon and seasonal switches
};
ButtonLook switch_look(SwitchLook look);

// A flat button without a border in a face colour and a text colour (no hover face).
inline ButtonLook flat_look(Colour face, Colour text) { return {QString(face), QString(), QString(), QString(text), 0, 6}; }
// The sidebar's Wi-Fi settings button, closed and open.
inline ButtonLook wifi_toggle_look(bool open) { return open ? flat_look(CARD_HOVER, FG_WARN) : flat_look(CARD_BG, FG_BLUE); }

// A face and a text colour: the parts of a look that change with a state.
struct FaceText {
    Colour face, text;
};
// The switches with a look of their own (acclimatisation, thunderstorm), on and off.
inline constexpr FaceText EFFECT_ON{FG_ACCENT, ON_ACCENT};
inline constexpr FaceText EFFECT_OFF{CARD_BG, FG_DANGER};
inline ButtonLook effect_switch_look() { return card_look(FG_DANGER); }
// The simulation's play button, stopped and playing.
inline constexpr FaceText PLAY_IDLE{CARD_BG, FG_ACCENT};
inline constexpr FaceText PLAY_RUNNING{CARD_HOVER, FG_WARN};
// The right sidebar's quick-template buttons: a neon button in `accent` on black.
inline ButtonLook template_look(Colour hover, Colour accent) { return neon_look(NEON_BLACK, hover, accent, accent); }

// The toolbar's buttons: face, hover face, border, text as built, and text when glowing (hovered).
// A language switch restyles SAVE, LOAD, MIX and the controller buttons with the neon black face
// and the border colour as text.
enum class ToolbarButton { Save, Load, Mix, Upload, Sync, Delete, SetActive };
struct ToolbarLook {
    Colour face, hover, border, text, glow;
};
ToolbarLook toolbar_look(ToolbarButton button);

// The right sidebar after a language switch: the AI launcher (glowing when hovered), the
// acclimatisation switch and the cloud and storm switches, on and off; the day box.
inline ButtonLook language_ai_look() { return neon_look(NEON_BLACK, HOVER_ORANGE, NEON_ORANGE, NEON_ORANGE); }
inline constexpr Colour LANGUAGE_AI_GLOW = GLOW_ORANGE;
inline ButtonLook language_acclim_look(bool on) {
    return on ? ButtonLook{QString(FG_ACCENT), QString(HOVER_ACCENT_LIGHT), QString(NEON_AQUA), QString(ON_ACCENT), 1, 4}
              : ButtonLook{QString(CARD_BG), QString(CARD_HOVER), QString(FG_DANGER), QString(FG_DANGER), 1, 4};
}
inline ButtonLook language_switch_look(bool on) {
    return on ? ButtonLook{QString(FG_ACCENT), QString(HOVER_ACCENT_MID), QString(NEON_LIME), QString(ON_ACCENT), 1, 4}
              : ButtonLook{QString(NEON_BLACK), QString(HOVER_LIME), QString(NEON_LIME), QString(NEON_LIME), 1, 4};
}
QString day_box_sheet();
QString day_box_entry_sheet();

// The sidebar's board button once the program knows the board (setup, check, management).
inline ButtonLook board_button_look() { return {QString(NEON_DEEP), QString(HOVER_EMBER), QString(NEON_ORANGE), QString(NEON_ORANGE), 1}; }
// The board clock's label: just synchronised, then showing the board's time.
inline constexpr Colour CLOCK_SYNCED = GLOW_GREEN;
inline constexpr Colour CLOCK_TIME = NEON_AQUA;

// The left sidebar's slot list: the active slot, a slot with steps, an empty slot.
enum class SlotState { Active, Filled, Empty };
using SlotLook = FaceText;
SlotLook slot_look(SlotState state);
inline constexpr Colour SLOT_HOVER{"#3A3A60"};
inline constexpr Colour SLOT_EMPTY_FACE{"#19192E"};

// The four slot actions under the list: their hover face, border, text, and text when glowing.
enum class SlotAction { New, Rename, Delete, Copy };
struct SlotActionLook {
    Colour hover, border, text, glow;
};
SlotActionLook slot_action_look(SlotAction action);
inline constexpr Colour SLOT_ACTION_FACE{"#090A10"};

// The day editor's inline bar: the FADE switch as built, on (fade) and off (jump), DELETE STEP;
// and the YES / NO of its delete question.
inline ButtonLook fade_look_initial() { return {QString(NEON_DEEP), QString(FG_ACCENT), QString(NEON_AQUA), QString(NEON_AQUA)}; }
inline ButtonLook fade_look() { return {QString(FADE_FACE), QString(FG_ACCENT), QString(NEON_AQUA), QString(NEON_AQUA)}; }
inline ButtonLook jump_look() { return {QString(JUMP_FACE), QString(JUMP_HOVER), QString(JUMP_LINE), QString(JUMP_LINE)}; }
inline ButtonLook delete_step_look() { return {QString(NO_FACE), QString(NO_HOVER_STRONG), QString(NO_LINE), QString(FG_DANGER)}; }
inline ButtonLook answer_yes_look() { return {QString(YES_FACE), QString(), QString(YES_LINE), QString(FG_ACCENT)}; }
inline ButtonLook answer_no_look() { return {QString(NO_FACE), QString(), QString(NO_LINE), QString(FG_DANGER)}; }
// ---- Sheets of whole widgets -----------------------------------------------------------------

// The port selector's IDENTIFY button: on a free port, and on a busy one.
QString identify_sheet(bool busy);
// The port selector's identify result.
inline constexpr Colour IDENTIFIED = NEON_GREEN;
inline constexpr Colour NOT_IDENTIFIED = FG_DANGER;

// The board-setup windows' accent-green main button, its face set through `property`
// ("background-color" in the firmware selector, "background" in the port selector).
QString setup_action_sheet(const QString& property);
// The firmware selector's radio buttons.
QString firmware_radio_sheet();

// System management: an action button in `colour` (its face `hover` under the pointer) and CLOSE.
QString system_action_sheet(const QString& colour, const QString& hover);
QString system_close_sheet();

// The Wi-Fi pop-up's fields (`widget`: "QLineEdit" or "QComboBox") and its combo box's list.
QString wifi_field_sheet(const QString& widget);
QString wifi_list_sheet();

// The manual time pop-up's calendar: its sheet, and the weekday header and weekend formats.
QString calendar_sheet();
inline constexpr Colour CALENDAR_HEADER_BG{"#1A1A2E"};
inline constexpr Colour CALENDAR_HEADER_TEXT{"#B8B8D0"};
inline constexpr Colour CALENDAR_WEEKEND{"#FF7788"};
// The active-template selector: its background and radio buttons.
QString template_selector_sheet();
// The "TEMPLATE ACTIVATED" toast's frame and label.
QString toast_frame_sheet();
QString toast_label_sheet();
// A dialog's text entry with a subtle border (manual time).
QString subtle_entry_sheet(int radius);

// A slider with its filled part in `fill` (the template configurator).
QString slider_sheet(const QString& fill);
// The accent-green check boxes of a dialog.
QString check_box_sheet();

// The main window's palette: window, window text, base, text, button, button text.
struct WindowPalette {
    Colour window, window_text, base, text, button, button_text;
};
inline constexpr WindowPalette MAIN_PALETTE{Colour("#1a1a2e"), Colour("#e8e8f0"), Colour("#0f0f1e"),
                                            Colour("#ffffff"), Colour("#2e2e50"), Colour("#e8e8f0")};
// The log's lines by level ("ok", "warn", "err"; other levels in the plain colour).
inline constexpr Colour LOG_OK = FG_ACCENT;
inline constexpr Colour LOG_WARN = FG_WARN;
inline constexpr Colour LOG_ERROR = FG_DANGER;
inline constexpr Colour LOG_PLAIN = FG_WHITE;
// The left sidebar's weather and fade indicators, on and off.
inline constexpr Colour INDICATOR_ON = NEON_AQUA;
inline constexpr Colour WEATHER_OFF = FG_DISABLED;
inline constexpr Colour FADE_OFF = FG_FADE_OFF;

// The left sidebar's entries (address, Wi-Fi name and key) and its log.
QString sidebar_entry_sheet();
QString log_sheet();

// The editable combo boxes (speed box, day box) and their entry.
QString combo_sheet();
QString combo_entry_sheet();
// A one-line text entry on the deep background (`radius` px corners).
QString entry_sheet(int radius = 4);
// The menu of the log view.
QString menu_sheet();
// The tooltip label of the main window.
QString tooltip_sheet();
// The background of a dialog (selector as given, e.g. "QDialog" or "QDialog#name").
QString dialog_sheet(const QString& selector, Colour background = DIALOG_BG);

}  // namespace rc::theme
