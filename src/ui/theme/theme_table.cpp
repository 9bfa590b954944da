/*
 * Builds Qt style sheet texts from the palette's colours and picks the colour sets for the states
 * of switches, toolbar buttons and slots. It touches no widget and keeps no state: a caller passes
 * selectors, colours and sizes and sets the returned text itself. Several sheets are made from the
 * general builders, so a change to one of those reaches them too. Arguments go into the text as
 * given and must already be valid style sheet values. An arg() call with several strings fills its
 * markers in one go, and each later arg() fills the lowest number left, so the order of the calls
 * has to follow the numbering.
 */
#include "ui/theme/theme_table.h"

namespace rc::theme {

// An empty fill becomes transparent and an empty border takes the fill's colour: fill "#111111",
// no border and width 2 give "2px solid #111111". At width 0 the border colour is written as
// transparent. The hover rule is left out when there is no hover colour, so the button then keeps
// its fill under the pointer.
QString button_sheet(const QString& selector, const ButtonLook& look) {
    const QString border = look.border.isEmpty() ? look.fill : look.border;
    QString css = QStringLiteral("%1 { background-color: %2; color: %3; border: %4px solid %5; border-radius: %6px; "
                                 "padding: 1px 4px; }")
                      .arg(selector, look.fill.isEmpty() ? QStringLiteral("transparent") : look.fill, look.text)
                      .arg(look.border_width)
                      .arg(look.border_width > 0 ? border : QStringLiteral("transparent"))
                      .arg(look.radius);
    if (!look.hover.isEmpty()) css += QStringLiteral(" %1:hover { background-color: %2; }").arg(selector, look.hover);
    css += QStringLiteral(" %1:disabled { color: %2; }").arg(selector, TEXT_DISABLED);
    return css;
}

// One colour serves both text and border; hovering changes the face alone.
QString outlined_button_sheet(const QString& face, const QString& hover, const QString& colour, int radius) {
    return QStringLiteral("QPushButton { background-color: %1; color: %3; border: 1px solid %3; border-radius: %4px; }"
                          " QPushButton:hover { background-color: %2; }")
        .arg(face, hover, colour)
        .arg(radius);
}

// Hovering may change the border's thickness as well as face and text, while the border colour
// stays. The five strings fill %1 to %5 together, which leaves %6 for the number.
QString popup_button_sheet(const QString& face, const QString& hover, const QString& border, const QString& text,
                           const QString& hover_text, int hover_border) {
    return QStringLiteral(
               "QPushButton { background-color: %1; color: %4; border: 1px solid %3; border-radius: 4px; }"
               "QPushButton:hover { background-color: %2; color: %5; border: %6px solid %3; }")
        .arg(face, hover, border, text, hover_text)
        .arg(hover_border);
}

// The selector comes last in the argument list but opens both rules as %5. `align` is written out
// as the text-align value, such as "left".
QString list_button_sheet(const QString& face, const QString& hover, const QString& text, const QString& align,
                          const QString& selector) {
    return QStringLiteral("%5 { background-color: %1; color: %3; border: none; border-radius: 6px;"
                          " text-align: %4; padding-left: 10px; }"
                          "%5:hover { background-color: %2; }")
        .arg(face, hover, text, align, selector);
}

// The leading space lets this follow another sheet. Placed after button_sheet for the same
// selector, it wins as the later rule and changes only the left part of that sheet's "1px 4px"
// padding.
QString left_text_sheet(const QString& selector, int padding) {
    return QStringLiteral(" %1 { text-align: left; padding-left: %2px; }").arg(selector).arg(padding);
}

QString ground_sheet(const QString& selector, const QString& ground, const QString& text) {
    QString css = QStringLiteral("background-color: %1;").arg(ground);
    // Without a text colour the sheet sets none, so the widget keeps the one it has from
    // elsewhere.
    if (!text.isEmpty()) css += QStringLiteral(" color: %1;").arg(text);
    return QStringLiteral("%1 { %2 }").arg(selector, css);
}

QString transparent_sheet(const QString& selector) { return QStringLiteral("%1 { background: transparent; }").arg(selector); }

QString panel_sheet(const QString& selector, const QString& ground, int radius, const QString& border, int border_width) {
    QString css = QStringLiteral("%1 { background-color: %2;").arg(selector, ground);
    // With no border colour nothing is said about the border, so another rule can still supply
    // one; frame_sheet writes "border: none" in that case.
    if (!border.isEmpty()) css += QStringLiteral(" border: %1px solid %2;").arg(border_width).arg(border);
    return css + QStringLiteral(" border-radius: %1px; }").arg(radius);
}

QString badge_sheet(const QString& selector, const QString& ground) {
    return QStringLiteral("%1 { background-color: %2; border-radius: 4px; padding: 1px 4px; }").arg(selector, ground);
}

QString text_sheet(const QString& selector, const QString& colour) {
    return QStringLiteral("%1 { color: %2; }").arg(selector, colour);
}

// Each optional part of the look has its own "not given" value: an empty string for padding and
// selection, a negative number for the radius. A radius of 0 is therefore written out as "0px" and
// gives square corners. An empty border differs from these, as it writes "border: none" instead of
// leaving the property out.
QString entry_sheet(const QString& widget, const EntryLook& look) {
    QString css = QStringLiteral("%1 { background-color: %2; color: %3;").arg(widget, look.ground, look.text);
    css += look.border.isEmpty() ? QStringLiteral(" border: none;") : QStringLiteral(" border: 1px solid %1;").arg(look.border);
    if (look.radius >= 0) css += QStringLiteral(" border-radius: %1px;").arg(look.radius);
    if (!look.padding.isEmpty()) css += QStringLiteral(" padding: %1;").arg(look.padding);
    if (!look.selection.isEmpty()) css += QStringLiteral(" selection-background-color: %1;").arg(look.selection);
    return css + QStringLiteral(" }");
}

QString spin_box_sheet(const QString& ground, const QString& text, const QString& buttons) {
    return QStringLiteral("QAbstractSpinBox { background-color: %1; color: %2; border: none; }"
                          " QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { background-color: %3; }")
        .arg(ground, text, buttons);
}

QString progress_sheet(const QString& groove, const QString& chunk) {
    return QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 9px; }"
                          " QProgressBar::chunk { background-color: %2; border-radius: 9px; }")
        .arg(groove, chunk);
}

QString frame_sheet(const QString& selector, const QString& background, int radius, const QString& border,
                    int border_width) {
    QString css = QStringLiteral("%1 { background-color: %2; border-radius: %3px;").arg(selector, background).arg(radius);
    // A border needs both a colour and a width above 0. Given only one of them, the frame gets an
    // explicit "none", which also overrides a border from a less specific rule.
    if (!border.isEmpty() && border_width > 0)
        css += QStringLiteral(" border: %1px solid %2;").arg(border_width).arg(border);
    else
        css += QStringLiteral(" border: none;");
    css += QStringLiteral(" }");
    return css;
}

// The colour comes first and the selector second, the reverse of text_sheet; both are strings, so
// swapped arguments would still compile.
QString label_sheet(const QString& colour, const QString& selector) {
    return QStringLiteral("%2 { color: %1; background: transparent; }").arg(colour, selector);
}

// The values fill ButtonLook by position, the last two being plain numbers. The two "on" looks
// differ only in their second colour, and the "off" look moves NEON from fourth place to first. A
// value outside the enum gets the "off" look.
ButtonLook switch_look(SwitchLook look) {
    switch (look) {
    case SwitchLook::CloudOn:
        return {QString(GREEN), QString(GREEN_HOVER), QString(LIME), QString(NEON), 1, 6};
    case SwitchLook::HabitatOn:
        return {QString(GREEN), QString(GREEN_LIGHT), QString(LIME), QString(NEON), 1, 6};
    case SwitchLook::Off:
    default:
        return {QString(NEON), QString(LIME_HOVER), QString(LIME), QString(LIME), 1, 6};
    }
}

// The colours are matched to ToolbarLook's fields by position, so their order matters in each row.
// Third and fourth are the same colour except for Delete and SetActive, which set them apart. An
// unknown value falls back to the SetActive row.
ToolbarLook toolbar_look(ToolbarButton button) {
    switch (button) {
    case ToolbarButton::Save:
        return {NEON, AQUA_DEEP, AQUA, AQUA, CYAN};
    case ToolbarButton::Load:
        return {NEON, GREEN_DEEP, GREEN, GREEN, GREEN_GLOW};
    case ToolbarButton::Mix:
        return {NEON, PINK_DEEP, PINK, PINK, PINK_GLOW};
    case ToolbarButton::Upload:
        return {NEON_FACE, GREEN_HOVER, GREEN, GREEN, GREEN_GLOW};
    case ToolbarButton::Sync:
        return {NEON_FACE, SKY_HOVER, SKY, SKY, CYAN};
    case ToolbarButton::Delete:
        return {NEON_FACE, RED_HOVER, RED, DANGER, RED_GLOW};
    case ToolbarButton::SetActive:
    default:
        return {NEON_FACE, VIOLET_HOVER, VIOLET, VIOLET_TEXT, VIOLET_GLOW};
    }
}

// A state outside the enum is treated as Empty, the dimmest pair in the table.
SlotLook slot_look(SlotState state) {
    switch (state) {
    case SlotState::Active:
        return {BORDER, ACCENT};
    case SlotState::Filled:
        return {CARD, TEXT};
    case SlotState::Empty:
    default:
        return {WINDOW_DIM, TEXT_DISABLED};
    }
}

// An unknown action gets the Copy colours. Copy is also the one row whose second and third colours
// differ.
SlotActionLook slot_action_look(SlotAction action) {
    switch (action) {
    case SlotAction::New:
        return {GREEN_HOVER, ACCENT, ACCENT, GREEN_GLOW};
    case SlotAction::Rename:
        return {ORANGE_HOVER, WARNING, WARNING, WARNING_GLOW_LIGHT};
    case SlotAction::Delete:
        return {DANGER_NIGHT, DANGER, DANGER, RED_GLOW};
    case SlotAction::Copy:
    default:
        return {SKY_HOVER, SKY, TEXT, WHITE};
    }
}

QString step_list_sheet() {
    // One rule per row colour: it matches a QFrame named "step_row_fill" whose dynamic property
    // "fill" equals the colour's text, so a row picks its ground by property and needs no sheet of
    // its own. Only WINDOW and SUBTLE have a rule; another value matches neither. Qt does not
    // re-evaluate such a selector by itself when the property changes, so the row has to be
    // polished again.
    auto row = [](Colour fill) {
        return panel_sheet(QStringLiteral("QFrame#step_row_fill[fill=\"%1\"]").arg(fill), fill, 6);
    };
    // The whole list is covered by one sheet meant for an ancestor of the rows. The object names
    // in the selectors are the link to the widgets: renaming a widget silently drops its style.
    return ground_sheet(QStringLiteral("QWidget#step_list_body"), SIDEBAR) + QLatin1Char(' ') + row(WINDOW) +
           QLatin1Char(' ') + row(SUBTLE) + QLatin1Char(' ') + label_sheet(TEXT, QStringLiteral("QLabel#time_label")) +
           QStringLiteral(" QPushButton#edit_button { background-color: %1; color: %2; border: none; border-radius: 6px; }"
                          " QPushButton#edit_button:hover { background-color: %3; }")
               .arg(CARD, WHITE, ACCENT);
}

// The password character is given as a Unicode code point; 42 is "*".
QString sidebar_entry_sheet() {
    return QStringLiteral(
               "QLineEdit { background-color: %1; color: %2; border: 1px solid %3; border-radius: 4px; "
               "padding: 0px 4px; lineedit-password-character: 42; }")
        .arg(DEEP, TEXT, SUBTLE);
}

QString log_sheet() {
    return QStringLiteral("QTextEdit { background-color: %1; color: %2; border: none; border-radius: 6px; padding: 2px; }")
        .arg(DEEP, WHITE);
}


// Text and border share one colour, and the hover ground is also the selection colour of the
// drop-down list.
QString day_box_sheet() {
    return QStringLiteral(
               "QComboBox { background-color: %1; color: %2; border: 1px solid %2; border-radius: 4px; padding: 0 4px; }"
               "QComboBox:hover { background-color: %3; }"
               "QComboBox QAbstractItemView { background-color: %1; color: %2; selection-background-color: %3; }")
        .arg(NEON, AQUA, SKY_HOVER);
}

// An editable combo box holds a line edit that paints over it; the transparent ground lets the
// box's own colour, including its hover colour, show through.
QString day_box_entry_sheet() {
    return QStringLiteral("QLineEdit { background: transparent; color: %1; border: none; }").arg(AQUA);
}

QString menu_sheet() {
    return QStringLiteral(
               "QMenu { background-color: %1; color: %2; border: 1px solid %3; }"
               "QMenu::item { padding: 4px 18px; }"
               "QMenu::item:selected { background-color: %4; color: %5; }")
        .arg(SIDEBAR, TEXT, BORDER, ACCENT, DIALOG);
}

QString tooltip_sheet() {
    return QStringLiteral("QLabel { background-color: %1; color: %2; border: 1px solid %3; padding: 3px 6px; }")
        .arg(TOOLTIP.ground, TOOLTIP.text, TOOLTIP.border);
}

// The handle's height comes from the groove: 6px plus 5px beyond it on each side through the
// negative margin makes 16px. Changing the groove's height alone therefore changes the handle too.
// `fill` colours the sub-page, the part of the groove before the handle.
QString slider_sheet(const QString& fill) {
    return QStringLiteral("QSlider::groove:horizontal { height: 6px; background: %2; border-radius: 3px; }"
                          "QSlider::sub-page:horizontal { background: %1; border-radius: 3px; }"
                          "QSlider::handle:horizontal { background: %3; width: 14px; margin: -5px 0; border-radius: 7px; }")
        .arg(fill, BORDER_GREY, TEXT);
}

// No image is given for the tick, so the checked state shows as a box filled with the border's
// colour.
QString check_box_sheet() {
    return QStringLiteral(
               "QCheckBox { color: %1; } QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid %2; border-radius: 4px; }"
               "QCheckBox::indicator:checked { background: %2; } QCheckBox::indicator:hover { border-color: %3; }")
        .arg(TEXT, ACCENT, ACCENT_HOVER);
}

// "qt_calendar_navigationbar" is the object name Qt itself gives the bar above the days, so it has
// to stay exactly as written.
QString calendar_sheet() {
    return QStringLiteral(
               "QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: %1; }"
               "QCalendarWidget QToolButton { color: %2; background: transparent; }"
               "QCalendarWidget QAbstractItemView { background-color: %3; color: %2; "
               "selection-background-color: %4; selection-color: %5; }")
        .arg(WINDOW, TEXT, DEEP, ACCENT, DIALOG);
}

// Width and height leave out the border, so the indicator measures 14 + 2 * 2 = 18px across, and a
// radius of 9px makes it a circle. A new size or border needs a new radius.
QString template_selector_sheet() {
    return QStringLiteral(
               "QDialog { background-color: %1; }"
               "QRadioButton { color: %2; background: transparent; }"
               "QRadioButton::indicator { width: 14px; height: 14px; border: 2px solid %3; border-radius: 9px; }"
               "QRadioButton::indicator:hover { border-color: %4; }"
               "QRadioButton::indicator:checked { background-color: %3; }")
        .arg(DIALOG_BLACK, GREEN, VIOLET, VIOLET_GLOW);
}

QString toast_frame_sheet() {
    return QStringLiteral("QFrame { background-color: %1; border: 2px solid %2; border-radius: 6px; }").arg(DIALOG_BLACK, VIOLET);
}

// A type selector also matches subclasses, and QLabel is a QFrame, so inside a frame styled by
// toast_frame_sheet the label would get that border too. "border: none" takes it away again.
QString toast_label_sheet() {
    return QStringLiteral("QLabel { color: %1; background: transparent; border: none; }").arg(GREEN);
}

QString subtle_entry_sheet(int radius) {
    return QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 1px solid %3; border-radius: %4px; }")
        .arg(DEEP, TEXT, SUBTLE)
        .arg(radius);
}

// The selector is joined on in front, and arg() applies to the literal alone, so %1 to %3 are
// purely the colours.
QString wifi_field_sheet(const QString& widget) {
    return widget + QStringLiteral(
                        " { background-color: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                        "padding: 2px 6px; lineedit-password-character: 42; }")
                        .arg(DEEP, TEXT, SUBTLE);
}

// It starts with a space so that it can be appended to another sheet, and styles only the
// drop-down list of a combo box.
QString wifi_list_sheet() {
    return QStringLiteral(" QComboBox QAbstractItemView { background-color: %1; color: %2; }").arg(DEEP, TEXT);
}

// Hover and colour change places on the way into outlined_button_sheet, which takes the hover
// ground first.
QString system_action_sheet(const QString& colour, const QString& hover) {
    return outlined_button_sheet(SYSTEM_BUTTON, hover, colour, 8);
}

QString system_close_sheet() {
    return QStringLiteral("QPushButton { background-color: %1; color: %2; border-radius: 8px; }"
                          " QPushButton:hover { background-color: %3; }")
        .arg(SYSTEM_RAISED, TEXT_ICON, SYSTEM_HOVER);
}

// `property` is the name of the style property that receives ACCENT, for example
// "background-color"; the text colour is fixed.
QString setup_action_sheet(const QString& property) {
    return QStringLiteral("QPushButton { %1: %2; color: %3; border-radius: 6px; padding: 6px 14px; }")
        .arg(property, ACCENT, DIALOG);
}

// The round mark follows from the numbers: 10px plus a 2px border on both sides is 14px, half of
// which is the radius of 7px.
QString firmware_radio_sheet(const QString& text, const QString& hover, const QString& mark) {
    return QStringLiteral("QRadioButton { color: %1; background: transparent; }"
                          " QRadioButton::indicator { width: 10px; height: 10px; border: 2px solid %3; border-radius: 7px; }"
                          " QRadioButton::indicator:checked { background-color: %3; }"
                          " QRadioButton:hover { color: %2; }")
        .arg(text, hover, mark);
}

// The busy look has no hover rule, so the button does not react to the pointer while busy.
QString identify_sheet(bool busy) {
    if (busy)
        return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; }")
            .arg(SYSTEM_RAISED, SYSTEM_TEXT_GREY, SYSTEM_CAPTION);
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %2; border-radius: 6px; }"
                          "QPushButton:hover { background: %3; }")
        .arg(SYSTEM_BUTTON, CYAN, CYAN_DARK);
}

QString combo_sheet() {
    return QStringLiteral(
               "QComboBox { background-color: %1; color: %2; border: 1px solid %3; border-radius: 4px; padding: 0 4px; }"
               "QComboBox QAbstractItemView { background-color: %1; color: %2; selection-background-color: %3; }")
        .arg(INPUT, TEXT, BORDER);
}

// The ground is transparent so that the box styled by combo_sheet shows behind the text being
// edited.
QString combo_entry_sheet() {
    return QStringLiteral("QLineEdit { background: transparent; color: %1; border: none; }").arg(TEXT);
}

// No text colour is passed, so the sheet sets the ground alone.
QString dialog_sheet(const QString& selector, Colour background) { return ground_sheet(selector, background); }

}  // namespace rc::theme
