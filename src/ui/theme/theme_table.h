#pragma once
// The program's look in one table: the colour roles, named by what they mean (grounds, lines,
// texts, states, the neon hues), their shades, the named looks built from them (button states,
// switches, value boxes, panels, ...), and the functions that write the widgets' style sheets
// from those looks. No other file of the program spells a colour or writes a style sheet: a widget
// takes its roles or its look from here, so the look is changed here alone.
//
// A role is the colour's "#RRGGBB" text as the sheets write it; one value has one name. A shade is
// an exact value a look uses beside its role (a face under the pointer, a dark face in a hue), kept
// as it is so that the window looks as it did; it is named after its role. Code that compares
// colours compares them as colours (QColor), whatever the case of their names.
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
// A colour that canvases keep in their items and compare: it compares as a colour, so "#3a3a60"
// equals "#3A3A60"; an empty or unreadable name is no colour (nothing is drawn).
class Ink {
public:
    Ink() = default;
    Ink(Colour colour) : colour_(colour) {}
    Ink(const QString& name) : colour_(name.isEmpty() ? QColor() : QColor(name)) {}
    Ink(const char* name) : Ink(QString::fromLatin1(name)) {}
    Ink(const QColor& colour) : colour_(colour) {}
    bool isEmpty() const { return !colour_.isValid(); }
    operator QColor() const { return colour_; }
    // "#rrggbb", as QColor::name() writes it.
    QString name() const { return colour_.name(); }
    friend bool operator==(const Ink& a, const Ink& b) { return a.colour_ == b.colour_; }

private:
    QColor colour_;
};
// The channels of a "#RRGGBB" colour.
constexpr Rgb rgb_of(Colour colour) {
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    auto channel = [&](int at) { return digit(colour.data()[at]) * 16 + digit(colour.data()[at + 1]); };
    return {channel(1), channel(3), channel(5)};
}

// ---- Roles -------------------------------------------------------------------------------------
// The colours by what they mean. A widget names the role of each of its parts; one value has one
// name. Grounds, from the deepest to the most raised:
inline constexpr Colour DEEP{"#0F0F1E"};     // text entries, the log, the monitor, the timeline
inline constexpr Colour DIALOG{"#13131F"};   // dialogs and pop-ups; the channel bars' groove; text on an accent face
inline constexpr Colour SIDEBAR{"#141426"};  // toolbar, both sidebars, step list, MIX, menu
inline constexpr Colour WINDOW{"#1A1A2E"};   // the central area, list rows, the calendar's header
inline constexpr Colour INPUT{"#1E1E38"};    // combo boxes, value entries, the file list
inline constexpr Colour PANEL{"#252540"};    // simulation panel, tooltips, editor panels
inline constexpr Colour CARD{"#2E2E50"};     // quiet buttons, editor cards, file rows
// Lines.
inline constexpr Colour BORDER{"#3A3A60"};   // frames, separators, the major grid; a card under the pointer, the active slot
inline constexpr Colour SUBTLE{"#22223A"};   // entry borders, list frames, every other list row, the minor grid
// Texts.
inline constexpr Colour TEXT{"#E8E8F0"};
inline constexpr Colour TEXT_MUTED{"#7777AA"};     // headers and captions
inline constexpr Colour TEXT_DISABLED{"#555577"};  // disabled texts, indicators that are off
inline constexpr Colour WHITE{"#FFFFFF"};
inline constexpr Colour BLACK{"#000000"};
// States.
inline constexpr Colour ACCENT{"#00CC66"};   // good states, main actions, fading steps
inline constexpr Colour WARNING{"#FFBB22"};  // warnings, jumping steps
inline constexpr Colour DANGER{"#FF4444"};   // errors, actions that destroy something
inline constexpr Colour INFO{"#3399FF"};     // weather, Wi-Fi, the blue channel's fallback, the parent folder
// The neon look of the toolbar, the sidebars and the board windows: the buttons' black face and
// the hues that tell the buttons apart (a neon button's text and border are in its hue).
inline constexpr Colour NEON{"#090A10"};
inline constexpr Colour AQUA{"#00FFCC"};
inline constexpr Colour GREEN{"#00FF66"};
inline constexpr Colour CYAN{"#00FFFF"};
inline constexpr Colour SKY{"#00CCFF"};
inline constexpr Colour LIME{"#CCFF00"};
inline constexpr Colour ORANGE{"#FF9900"};
inline constexpr Colour VIOLET{"#CC33FF"};
inline constexpr Colour PINK{"#FF0055"};
inline constexpr Colour RED{"#FF3333"};
inline constexpr Colour ROSE{"#FF3366"};
inline constexpr Colour YELLOW{"#FFFF00"};
inline constexpr Colour MAGENTA{"#FF00FF"};
// The board windows (system management, port selector, restart pop-up): near-black and greys.
inline constexpr Colour SYSTEM{"#050505"};

// ---- Shades of the roles -------------------------------------------------------------------------
// Exact values the looks use beside their role: a face under the pointer, a dark face in a hue, a
// lighter or dimmer text. Named role first, so that each belongs to its role.
inline constexpr Colour DEEP_NIGHT{"#0D0D1A"};           // the load browser
inline constexpr Colour DIALOG_POPUP{"#131324"};         // slot pop-ups, the step delete question
inline constexpr Colour DIALOG_BLACK{"#080A10"};         // the template selector and its toast
inline constexpr Colour SIDEBAR_INSET{"#18182B"};        // acclimatisation and weather frames
inline constexpr Colour SIDEBAR_INSET_BLUE{"#18182D"};   // the Wi-Fi settings frame
inline constexpr Colour WINDOW_DIM{"#19192E"};           // an empty slot
inline constexpr Colour WINDOW_LANE{"#15152A"};          // the timeline's lanes
inline constexpr Colour WINDOW_BLUE{"#1A1A3A"};          // the parent-folder button
inline constexpr Colour PANEL_BLUE{"#252550"};           // ... under the pointer
inline constexpr Colour BORDER_DIM{"#1F2235"};           // frames of the template and bio engines
inline constexpr Colour BORDER_GREY{"#2B2B3C"};          // slider grooves, separators, the prompt's border
inline constexpr Colour BORDER_HIDDEN{"#444466"};        // a hidden channel's colour dot
inline constexpr Colour TEXT_SOFT{"#D0D0E0"};            // questions and prompts in pop-ups
inline constexpr Colour TEXT_ICON{"#DCE4EE"};            // read-out icons, bio engine rows
inline constexpr Colour TEXT_LIGHT{"#B8B8D0"};           // the calendar's weekday header
inline constexpr Colour TEXT_READOUT{"#A0A0B8"};         // the toolbar's read-out texts
inline constexpr Colour TEXT_IDLE{"#AAAACC"};            // a step marker that is not selected
inline constexpr Colour TEXT_PALE{"#9999CC"};            // a low value in the timeline
inline constexpr Colour TEXT_HINT{"#8888BB"};            // small captions, the timeline's hours
inline constexpr Colour TEXT_LANE{"#8888AA"};            // the timeline's channel names
inline constexpr Colour TEXT_HEADER{"#6A6A8A"};          // the step list's header
inline constexpr Colour TEXT_DIM{"#555588"};             // the sidebar's network title
inline constexpr Colour ACCENT_HOVER{"#009955"};
inline constexpr Colour ACCENT_LIGHT{"#00DD77"};
inline constexpr Colour ACCENT_MID{"#00AA55"};
inline constexpr Colour ACCENT_FACE{"#1F2E24"};          // a confirming answer's face, its hover and line
inline constexpr Colour ACCENT_FACE_HOVER{"#2A4030"};
inline constexpr Colour ACCENT_LINE{"#337744"};
inline constexpr Colour ACCENT_FACE_GREEN{"#1A2E1A"};    // the wipe question's YES
inline constexpr Colour ACCENT_FACE_GREEN_HOVER{"#224422"};
inline constexpr Colour ACCENT_NIGHT{"#0D1F15"};         // the FADE switch when on
inline constexpr Colour ACCENT_FOLDER{"#223322"};        // folder rows of the load browser
inline constexpr Colour ACCENT_FOLDER_HOVER{"#2A442A"};
inline constexpr Colour WARNING_AMBER{"#FFAA00"};        // the sidebar's fade indicator when off
inline constexpr Colour WARNING_BRIGHT{"#FFDD00"};       // the timeline's cursor
inline constexpr Colour WARNING_GLOW{"#FFBB33"};         // glowing orange texts
inline constexpr Colour WARNING_GLOW_LIGHT{"#FFCC44"};
inline constexpr Colour WARNING_GOLD{"#FFD24D"};         // the load browser's places
inline constexpr Colour WARNING_PLACE{"#2A2A14"};
inline constexpr Colour WARNING_PLACE_HOVER{"#3A3A1C"};
inline constexpr Colour WARNING_DAWN{"#1A1200"};         // the timeline's stippled sunrise band
inline constexpr Colour WARNING_DUSK{"#1A0D00"};         // ... and sunset band
inline constexpr Colour DANGER_HOVER{"#CC3333"};
inline constexpr Colour DANGER_PINK{"#FF7788"};          // weekends in the calendar
inline constexpr Colour DANGER_FACE{"#2E1C24"};          // a declining answer's face, its hovers and line
inline constexpr Colour DANGER_FACE_HOVER{"#40242E"};
inline constexpr Colour DANGER_FACE_STRONG{"#4A1D24"};
inline constexpr Colour DANGER_LINE{"#773333"};
inline constexpr Colour DANGER_FACE_RED{"#2E1A1A"};      // the wipe question's NO
inline constexpr Colour DANGER_FACE_RED_HOVER{"#442222"};
inline constexpr Colour DANGER_CANCEL{"#3A1515"};        // the load browser's cancel button
inline constexpr Colour DANGER_CANCEL_HOVER{"#552020"};
inline constexpr Colour DANGER_NIGHT{"#251111"};         // a red slot action under the pointer
inline constexpr Colour INFO_HOVER{"#144870"};           // the assistant's buttons under the pointer
inline constexpr Colour INFO_STRONG{"#0066FF"};          // the Wi-Fi scan button
inline constexpr Colour SYSTEM_FRAME{"#0A0A0F"};
inline constexpr Colour SYSTEM_BUTTON{"#111111"};
inline constexpr Colour SYSTEM_RAISED{"#222222"};
inline constexpr Colour SYSTEM_HOVER{"#444444"};
inline constexpr Colour SYSTEM_CAPTION{"#666666"};
inline constexpr Colour SYSTEM_TEXT_BUSY{"#777777"};
inline constexpr Colour SYSTEM_TEXT_GREY{"#888888"};
// The neon look's faces, and the hues' glows (a hovered button's text), hover faces and shades.
inline constexpr Colour NEON_FACE{"#0D0E15"};            // the controller buttons
inline constexpr Colour NEON_DEEP{"#0A0A14"};            // the board button, the FADE switch as built
inline constexpr Colour VIOLET_TEXT{"#CC66FF"};
inline constexpr Colour GREEN_GLOW{"#00FF00"};
inline constexpr Colour PINK_GLOW{"#FF0077"};
inline constexpr Colour RED_GLOW{"#FF0000"};
inline constexpr Colour VIOLET_GLOW{"#FF66FF"};
inline constexpr Colour GREEN_HOVER{"#111F15"};
inline constexpr Colour SKY_HOVER{"#111A25"};
inline constexpr Colour ORANGE_HOVER{"#251A11"};
inline constexpr Colour RED_HOVER{"#1F1115"};
inline constexpr Colour VIOLET_HOVER{"#1A1025"};
inline constexpr Colour LIME_HOVER{"#1F2211"};
inline constexpr Colour ORANGE_EMBER{"#2B1400"};
inline constexpr Colour AQUA_DEEP{"#006655"};
inline constexpr Colour GREEN_DEEP{"#00AA44"};
inline constexpr Colour PINK_DEEP{"#AA0033"};
inline constexpr Colour RED_DEEP{"#551111"};
inline constexpr Colour VIOLET_DEEP{"#21102A"};
inline constexpr Colour GREEN_LIGHT{"#00DD55"};
inline constexpr Colour GREEN_MINT{"#55FFAA"};            // the smart bio engine
inline constexpr Colour CYAN_DARK{"#003333"};
inline constexpr Colour ORANGE_DARK{"#332200"};
inline constexpr Colour MAGENTA_DARK{"#330033"};
inline constexpr Colour EMBER{"#FF5500"};                // the JUMP switch: line, hover, face
inline constexpr Colour EMBER_HOVER{"#D44600"};
inline constexpr Colour EMBER_FACE{"#1F110A"};
inline constexpr Colour CHARTREUSE{"#72FF00"};           // the restart pop-up's text
inline constexpr Colour GOLD{"#FFCC00"};                 // its button under the pointer; the kit's warning
// The quick-template buttons with a hue of their own, and their hover faces.
inline constexpr Colour STONE{"#B0B0B0"};
inline constexpr Colour STONE_HOVER{"#1A1A1A"};
inline constexpr Colour CORAL{"#FF8A65"};
inline constexpr Colour CORAL_HOVER{"#251511"};
inline constexpr Colour TEAL{"#1DE9B6"};
inline constexpr Colour TEAL_HOVER{"#111F1B"};

// ---- Data of the canvases and the neon kit ----------------------------------------------------
// The status ring: its dots from hot to cold, and the dim lines of the simulation's star; it
// stands on the toolbar.
inline constexpr Rgb RING_DOT_HOT{255, 245, 220};
inline constexpr Rgb RING_DOT_WARM{255, 120, 0};
inline constexpr Rgb RING_DOT_COLD{180, 15, 5};
inline constexpr Rgb RING_STAR_DIM{25, 25, 55};
inline constexpr Rgb RING_BACKGROUND = rgb_of(SIDEBAR);

// A message box draws its colours from these pools.
inline constexpr std::array<const char*, 9> BOX_NEON{AQUA.data(), GREEN.data(), ROSE.data(), MAGENTA.data(), "#AA66FF",
                                                     "#00AAFF", "#FF6600", YELLOW.data(), CYAN.data()};
inline constexpr std::array<const char*, 7> BOX_BACKGROUND{NEON.data(), "#0D1117", "#111827", "#12091A",
                                                           "#081411", "#0B0F1A", "#151020"};
inline constexpr std::array<const char*, 5> BOX_TEXT{WHITE.data(), "#DDDDDD", "#B8F7FF", "#D8D8FF", "#CCFFEE"};
// Its buttons' text (also the near-black ink of readable_text_on), and its NO button.
inline constexpr Colour BOX_BUTTON_TEXT{"#0B0B14"};
inline constexpr Colour BOX_NO_HOVER{BOX_NEON[6]};
// The kit's thirteen named colours, in table order.
struct NamedColour {
    const char* key;
    Colour value;
};
inline constexpr std::array<NamedColour, 13> KIT_COLOURS{{
    {"neon_green", ACCENT},
    {"matrix_green", Colour("#00FF88")},
    {"aqua", AQUA},
    {"cyan", SKY},
    {"blue", Colour("#0088FF")},
    {"violet", Colour("#AA55FF")},
    {"purple", Colour("#CC88FF")},
    {"orange", ORANGE},
    {"red", Colour("#FF3355")},
    {"white", Colour("#E8FFF5")},
    {"black", NEON},
    {"dark", Colour("#11131C")},
    {"panel", Colour("#151824")},
}};
inline constexpr std::array<Colour, 5> KIT_PROGRESS_GRADIENT{CYAN, Colour("#00FFAA"), Colour("#00FF55"), Colour("#AAFF00"),
                                                             YELLOW};
inline constexpr Colour KIT_STATUS_NORMAL{"#AAAAAA"};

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

// ---- Sheet generators by widget kind ----------------------------------------------------------
// Each writes the sheet of one kind of widget from the roles it is given. A selector may be a
// type ("QLabel"), an id ("#name") or a list of them; every rule names the widgets it styles. A
// sheet never holds a bare declaration list (nor a "*" rule): that one applies to every widget
// under the styled one, Qt's tooltip label included (a tooltip is a child of its widget), which
// then loses its ground and takes the widget's text colour. A type rule ("QLabel", "QWidget")
// does not reach the tooltip label: style sheets know it only as "QToolTip".

// The sheet of a button with `look`, for the id selector `selector` ("#name"): the face, text,
// border and radius, the hover face, and the disabled text.
QString button_sheet(const QString& selector, const ButtonLook& look);
// A push button with a face, its text and border in one colour, the face of `hover` under the
// pointer.
QString outlined_button_sheet(const QString& face, const QString& hover, const QString& colour, int radius);
// A push button with a border of its own colour whose text (and border width) change under the
// pointer (the slot pop-ups' buttons).
QString popup_button_sheet(const QString& face, const QString& hover, const QString& border, const QString& text,
                           const QString& hover_text, int hover_border);
// A borderless row button of a list with its text aligned `align` ("left" or "center"), for the
// buttons `selector` names (set on the list, one sheet serves all its rows).
QString list_button_sheet(const QString& face, const QString& hover, const QString& text, const QString& align,
                          const QString& selector = QStringLiteral("QPushButton"));
// A button's text at its left edge, after `padding` px (appended to the button's look).
QString left_text_sheet(const QString& selector, int padding);
// A widget's ground and, when given, its text colour.
QString ground_sheet(const QString& selector, const QString& ground, const QString& text = QString());
// A transparent ground.
QString transparent_sheet(const QString& selector);
// A panel: ground, corner radius and, when `border` is given, a border of `border_width` px.
QString panel_sheet(const QString& selector, const QString& ground, int radius, const QString& border = QString(),
                    int border_width = 1);
// A small label with a ground of its own and rounded corners (a status badge).
QString badge_sheet(const QString& selector, const QString& ground);
// A text colour alone.
QString text_sheet(const QString& selector, const QString& colour);
// A text entry ("QLineEdit", "QPlainTextEdit", "QTextEdit"): ground, text, border (none when
// empty), corner radius (none when negative), padding and selection ground (none when empty).
struct EntryLook {
    QString ground, text, border;
    int radius = -1;
    QString padding;
    QString selection;
};
QString entry_sheet(const QString& widget, const EntryLook& look);
// A spin box on `ground` with `text`, its step buttons on `buttons`.
QString spin_box_sheet(const QString& ground, const QString& text, const QString& buttons);
// A progress bar: its groove and its chunk, both with round ends.
QString progress_sheet(const QString& groove, const QString& chunk);
// A frame's background, corner radius and border (none when `border` is empty or the width 0).
QString frame_sheet(const QString& selector, const QString& background, int radius, const QString& border,
                    int border_width);
// A label's text colour on a transparent background.
QString label_sheet(const QString& colour, const QString& selector = QStringLiteral("QLabel"));

// A neon button: dark face, text and border in one colour, the face of `hover` under the pointer.
inline ButtonLook neon_look(Colour face, Colour hover, Colour line, Colour text, int radius = 4) {
    return {QString(face), QString(hover), QString(line), QString(text), 1, radius};
}
// A quiet button: a card face without a border, its hover a shade lighter.
inline ButtonLook card_look(Colour text, Colour hover = BORDER) {
    return {QString(CARD), QString(hover), QString(), QString(text), 0, 6};
}
// The accent-green main action of a dialog (dark text on green).
inline ButtonLook accent_look(Colour hover = ACCENT_HOVER) {
    return {QString(ACCENT), QString(hover), QString(), QString(DIALOG), 0, 6};
}
// A red action that destroys something (white text on red).
inline ButtonLook danger_look() { return {QString(DANGER), QString(DANGER_HOVER), QString(), QString(WHITE), 0, 6}; }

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
inline ButtonLook wifi_toggle_look(bool open) { return open ? flat_look(BORDER, WARNING) : flat_look(CARD, INFO); }

// A face and a text colour: the parts of a look that change with a state.
struct FaceText {
    Colour face, text;
};
// The switches with a look of their own (acclimatisation, thunderstorm), on and off.
inline constexpr FaceText EFFECT_ON{ACCENT, DIALOG};
inline constexpr FaceText EFFECT_OFF{CARD, DANGER};
inline ButtonLook effect_switch_look() { return card_look(DANGER); }
// The simulation's play button, stopped and playing.
inline constexpr FaceText PLAY_IDLE{CARD, ACCENT};
inline constexpr FaceText PLAY_RUNNING{BORDER, WARNING};
// The right sidebar's quick-template buttons: a neon button in `accent` on black.
inline ButtonLook template_look(Colour hover, Colour accent) { return neon_look(NEON, hover, accent, accent); }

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
inline ButtonLook language_ai_look() { return neon_look(NEON, ORANGE_HOVER, ORANGE, ORANGE); }
inline ButtonLook language_acclim_look(bool on) {
    return on ? ButtonLook{QString(ACCENT), QString(ACCENT_LIGHT), QString(AQUA), QString(DIALOG), 1, 4}
              : ButtonLook{QString(CARD), QString(BORDER), QString(DANGER), QString(DANGER), 1, 4};
}
inline ButtonLook language_switch_look(bool on) {
    return on ? ButtonLook{QString(ACCENT), QString(ACCENT_MID), QString(LIME), QString(DIALOG), 1, 4}
              : ButtonLook{QString(NEON), QString(LIME_HOVER), QString(LIME), QString(LIME), 1, 4};
}
QString day_box_sheet();
QString day_box_entry_sheet();

// The sidebar's board button once the program knows the board (setup, check, management).
inline ButtonLook board_button_look() { return {QString(NEON_DEEP), QString(ORANGE_EMBER), QString(ORANGE), QString(ORANGE), 1}; }

// The left sidebar's slot list: the active slot, a slot with steps, an empty slot.
enum class SlotState { Active, Filled, Empty };
using SlotLook = FaceText;
SlotLook slot_look(SlotState state);

// The four slot actions under the list: their hover face, border, text, and text when glowing.
enum class SlotAction { New, Rename, Delete, Copy };
struct SlotActionLook {
    Colour hover, border, text, glow;
};
SlotActionLook slot_action_look(SlotAction action);

// The day editor's inline bar: the FADE switch as built, on (fade) and off (jump), DELETE STEP;
// and the YES / NO of its delete question.
inline ButtonLook fade_look_initial() { return {QString(NEON_DEEP), QString(ACCENT), QString(AQUA), QString(AQUA)}; }
inline ButtonLook fade_look() { return {QString(ACCENT_NIGHT), QString(ACCENT), QString(AQUA), QString(AQUA)}; }
inline ButtonLook jump_look() { return {QString(EMBER_FACE), QString(EMBER_HOVER), QString(EMBER), QString(EMBER)}; }
inline ButtonLook delete_step_look() { return {QString(DANGER_FACE), QString(DANGER_FACE_STRONG), QString(DANGER_LINE), QString(DANGER)}; }
inline ButtonLook answer_yes_look() { return {QString(ACCENT_FACE), QString(), QString(ACCENT_LINE), QString(ACCENT)}; }
inline ButtonLook answer_no_look() { return {QString(DANGER_FACE), QString(), QString(DANGER_LINE), QString(DANGER)}; }

// ---- Sheets of whole widgets -----------------------------------------------------------------

// The port selector's IDENTIFY button: on a free port, and on a busy one.
QString identify_sheet(bool busy);

// The board-setup windows' accent-green main button, its face set through `property`
// ("background-color" in the firmware selector, "background" in the port selector).
QString setup_action_sheet(const QString& property);
// The firmware selector's radio buttons on their row: the text, the text under the pointer, and
// the ring of the indicator (filled when the button is checked).
QString firmware_radio_sheet(const QString& text, const QString& hover, const QString& mark);

// System management: an action button in `colour` (its face `hover` under the pointer) and CLOSE.
QString system_action_sheet(const QString& colour, const QString& hover);
QString system_close_sheet();

// The Wi-Fi pop-up's fields (`widget`: "QLineEdit" or "QComboBox") and its combo box's list.
QString wifi_field_sheet(const QString& widget);
QString wifi_list_sheet();

// The manual time pop-up's calendar: its sheet, and the weekday header and weekend formats.
QString calendar_sheet();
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
inline constexpr WindowPalette MAIN_PALETTE{WINDOW, TEXT, DEEP, WHITE, CARD, TEXT};

// The step list's body and the parts of every row (found by their names, so that a row costs no
// style sheet of its own to parse and match): the row grounds by their "fill" property (one of
// WINDOW and SUBTLE), the time label, the edit button.
QString step_list_sheet();

// The left sidebar's entries (address, Wi-Fi name and key) and its log.
QString sidebar_entry_sheet();
QString log_sheet();

// The editable combo boxes (speed box, day box) and their entry.
QString combo_sheet();
QString combo_entry_sheet();
// The menu of the log view.
QString menu_sheet();
// The one look of every tooltip the program shows, its own tooltip window's and Qt's (a widget's
// tooltip text): an opaque ground, its text and a border.
struct TooltipLook {
    Colour ground, text, border;
};
inline constexpr TooltipLook TOOLTIP{PANEL, WHITE, BLACK};
// The tooltip window of the main window, in that look.
QString tooltip_sheet();
// The background of a dialog (selector as given, e.g. "QDialog" or "QDialog#name").
QString dialog_sheet(const QString& selector, Colour background = DIALOG);

}  // namespace rc::theme
