#include "ui/theme/theme_table.h"

namespace rc::theme {

QString button_sheet(const QString& selector, const ButtonLook& look) {
    const QString border = look.border.isEmpty() ? look.fill : look.border;
    QString css = QStringLiteral("%1 { background-color: %2; color: %3; border: %4px solid %5; border-radius: %6px; "
                                 "padding: 1px 4px; }")
                      .arg(selector, look.fill.isEmpty() ? QStringLiteral("transparent") : look.fill, look.text)
                      .arg(look.border_width)
                      .arg(look.border_width > 0 ? border : QStringLiteral("transparent"))
                      .arg(look.radius);
    if (!look.hover.isEmpty()) css += QStringLiteral(" %1:hover { background-color: %2; }").arg(selector, look.hover);
    css += QStringLiteral(" %1:disabled { color: %2; }").arg(selector, FG_DISABLED);
    return css;
}

QString frame_sheet(const QString& selector, const QString& background, int radius, const QString& border,
                    int border_width) {
    QString css = QStringLiteral("%1 { background-color: %2; border-radius: %3px;").arg(selector, background).arg(radius);
    if (!border.isEmpty() && border_width > 0)
        css += QStringLiteral(" border: %1px solid %2;").arg(border_width).arg(border);
    else
        css += QStringLiteral(" border: none;");
    css += QStringLiteral(" }");
    return css;
}

QString label_sheet(const QString& colour) {
    return QStringLiteral("QLabel { color: %1; background: transparent; }").arg(colour);
}

QString bare_label_sheet(const QString& colour) { return QStringLiteral("color: %1; background: transparent;").arg(colour); }

ButtonLook switch_look(SwitchLook look) {
    switch (look) {
    case SwitchLook::CloudOn:
        return {QString(NEON_GREEN), QString(HOVER_GREEN), QString(NEON_LIME), QString(NEON_BLACK), 1, 6};
    case SwitchLook::HabitatOn:
        return {QString(NEON_GREEN), QString(HOVER_MINT), QString(NEON_LIME), QString(NEON_BLACK), 1, 6};
    case SwitchLook::Off:
    default:
        return {QString(NEON_BLACK), QString(HOVER_LIME), QString(NEON_LIME), QString(NEON_LIME), 1, 6};
    }
}

ToolbarLook toolbar_look(ToolbarButton button) {
    switch (button) {
    case ToolbarButton::Save:
        return {NEON_BLACK, HOVER_AQUA_DEEP, NEON_AQUA, NEON_AQUA, GLOW_CYAN};
    case ToolbarButton::Load:
        return {NEON_BLACK, HOVER_GREEN_DEEP, NEON_GREEN, NEON_GREEN, GLOW_GREEN};
    case ToolbarButton::Mix:
        return {NEON_BLACK, HOVER_PINK_DEEP, NEON_PINK, NEON_PINK, GLOW_PINK};
    case ToolbarButton::Upload:
        return {NEON_FACE, HOVER_GREEN, NEON_GREEN, NEON_GREEN, GLOW_GREEN};
    case ToolbarButton::Sync:
        return {NEON_FACE, HOVER_SKY, NEON_SKY, NEON_SKY, GLOW_CYAN};
    case ToolbarButton::Delete:
        return {NEON_FACE, HOVER_RED, NEON_RED, FG_DANGER, GLOW_RED};
    case ToolbarButton::SetActive:
    default:
        return {NEON_FACE, HOVER_VIOLET, NEON_VIOLET, NEON_VIOLET_TEXT, GLOW_VIOLET};
    }
}

SlotLook slot_look(SlotState state) {
    switch (state) {
    case SlotState::Active:
        return {CARD_HOVER, FG_ACCENT};
    case SlotState::Filled:
        return {CARD_BG, FG_MAIN};
    case SlotState::Empty:
    default:
        return {SLOT_EMPTY_FACE, FG_DISABLED};
    }
}

SlotActionLook slot_action_look(SlotAction action) {
    switch (action) {
    case SlotAction::New:
        return {HOVER_GREEN, FG_ACCENT, FG_ACCENT, GLOW_GREEN};
    case SlotAction::Rename:
        return {HOVER_ORANGE, FG_WARN, FG_WARN, GLOW_AMBER};
    case SlotAction::Delete:
        return {HOVER_DANGER, FG_DANGER, FG_DANGER, GLOW_RED};
    case SlotAction::Copy:
    default:
        return {HOVER_SKY, NEON_SKY, FG_MAIN, GLOW_WHITE};
    }
}

QString sidebar_entry_sheet() {
    return QStringLiteral(
               "QLineEdit { background-color: %1; color: %2; border: 1px solid %3; border-radius: 4px; "
               "padding: 0px 4px; lineedit-password-character: 42; }")
        .arg(DEEP_BG, FG_MAIN, SUBTLE_LINE);
}

QString log_sheet() {
    return QStringLiteral("QTextEdit { background-color: %1; color: %2; border: none; border-radius: 6px; padding: 2px; }")
        .arg(DEEP_BG, FG_WHITE);
}


QString day_box_sheet() {
    return QStringLiteral(
               "QComboBox { background-color: %1; color: %2; border: 1px solid %2; border-radius: 4px; padding: 0 4px; }"
               "QComboBox:hover { background-color: %3; }"
               "QComboBox QAbstractItemView { background-color: %1; color: %2; selection-background-color: %3; }")
        .arg(NEON_BLACK, NEON_AQUA, HOVER_SKY);
}

QString day_box_entry_sheet() { return QStringLiteral("background: transparent; color: %1; border: none;").arg(NEON_AQUA); }

QString menu_sheet() {
    return QStringLiteral(
               "QMenu { background-color: %1; color: %2; border: 1px solid %3; }"
               "QMenu::item { padding: 4px 18px; }"
               "QMenu::item:selected { background-color: %4; color: %5; }")
        .arg(SIDEBAR_BG, FG_MAIN, BORDER, FG_ACCENT, ON_ACCENT);
}

QString tooltip_sheet() {
    return QStringLiteral("QLabel { background-color: %1; color: %2; border: 1px solid %3; padding: 3px 6px; }")
        .arg(PANEL_BG, TOOLTIP_TEXT, TOOLTIP_LINE);
}

QString slider_sheet(const QString& fill) {
    return QStringLiteral("QSlider::groove:horizontal { height: 6px; background: %2; border-radius: 3px; }"
                          "QSlider::sub-page:horizontal { background: %1; border-radius: 3px; }"
                          "QSlider::handle:horizontal { background: %3; width: 14px; margin: -5px 0; border-radius: 7px; }")
        .arg(fill, SLIDER_GROOVE, FG_MAIN);
}

QString check_box_sheet() {
    return QStringLiteral(
               "QCheckBox { color: %1; } QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid %2; border-radius: 4px; }"
               "QCheckBox::indicator:checked { background: %2; } QCheckBox::indicator:hover { border-color: %3; }")
        .arg(FG_MAIN, FG_ACCENT, ACCENT_HOVER);
}

QString calendar_sheet() {
    return QStringLiteral(
               "QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: %1; }"
               "QCalendarWidget QToolButton { color: %2; background: transparent; }"
               "QCalendarWidget QAbstractItemView { background-color: %3; color: %2; "
               "selection-background-color: %4; selection-color: %5; }")
        .arg(WINDOW_BG, FG_MAIN, DEEP_BG, FG_ACCENT, ON_ACCENT);
}

QString template_selector_sheet() {
    return QStringLiteral(
               "QDialog { background-color: %1; }"
               "QRadioButton { color: %2; background: transparent; }"
               "QRadioButton::indicator { width: 14px; height: 14px; border: 2px solid %3; border-radius: 9px; }"
               "QRadioButton::indicator:hover { border-color: %4; }"
               "QRadioButton::indicator:checked { background-color: %3; }")
        .arg(TOAST_BG, NEON_GREEN, NEON_VIOLET, GLOW_VIOLET);
}

QString toast_frame_sheet() {
    return QStringLiteral("QFrame { background-color: %1; border: 2px solid %2; border-radius: 6px; }").arg(TOAST_BG, NEON_VIOLET);
}

QString toast_label_sheet() {
    return QStringLiteral("QLabel { color: %1; background: transparent; border: none; }").arg(NEON_GREEN);
}

QString subtle_entry_sheet(int radius) {
    return QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 1px solid %3; border-radius: %4px; }")
        .arg(DEEP_BG, FG_MAIN, SUBTLE_LINE)
        .arg(radius);
}

QString wifi_field_sheet(const QString& widget) {
    return widget + QStringLiteral(
                        " { background-color: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                        "padding: 2px 6px; lineedit-password-character: 42; }")
                        .arg(DEEP_BG, FG_MAIN, SUBTLE_LINE);
}

QString wifi_list_sheet() {
    return QStringLiteral(" QComboBox QAbstractItemView { background-color: %1; color: %2; }").arg(DEEP_BG, FG_MAIN);
}

QString system_action_sheet(const QString& colour, const QString& hover) {
    return QStringLiteral("QPushButton { background-color: %3; color: %1; border: 1px solid %1;"
                          " border-radius: 8px; } QPushButton:hover { background-color: %2; }")
        .arg(colour, hover, SYSTEM_BUTTON_BG);
}

QString system_close_sheet() {
    return QStringLiteral("QPushButton { background-color: %1; color: %2; border-radius: 8px; }"
                          " QPushButton:hover { background-color: %3; }")
        .arg(SYSTEM_CLOSE_BG, FG_ICON, SYSTEM_CLOSE_HOVER);
}

QString setup_action_sheet(const QString& property) {
    return QStringLiteral("QPushButton { %1: %2; color: %3; border-radius: 6px; padding: 6px 14px; }")
        .arg(property, FG_ACCENT, ON_ACCENT);
}

QString firmware_radio_sheet() {
    return QStringLiteral("QRadioButton { color: %1; background: transparent; }"
                          " QRadioButton::indicator:checked { background-color: %2; border-radius: 6px; }"
                          " QRadioButton:hover { color: %3; }")
        .arg(FG_WHITE, NEON_AQUA, NEON_SKY);
}

QString identify_sheet(bool busy) {
    if (busy)
        return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; }")
            .arg(PORT_BUSY_BUTTON_BG, PORT_BUSY_BUTTON_TEXT, PORT_BUSY_BUTTON_LINE);
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %2; border-radius: 6px; }"
                          "QPushButton:hover { background: %3; }")
        .arg(SYSTEM_BUTTON_BG, NEON_CYAN, HOVER_CYAN_DARK);
}

QString combo_sheet() {
    return QStringLiteral(
               "QComboBox { background-color: %1; color: %2; border: 1px solid %3; border-radius: 4px; padding: 0 4px; }"
               "QComboBox QAbstractItemView { background-color: %1; color: %2; selection-background-color: %3; }")
        .arg(INPUT_BG, FG_MAIN, BORDER);
}

QString combo_entry_sheet() { return QStringLiteral("background: transparent; color: %1; border: none;").arg(FG_MAIN); }

QString dialog_sheet(const QString& selector, Colour background) {
    return QStringLiteral("%1 { background-color: %2; }").arg(selector, background);
}

}  // namespace rc::theme
