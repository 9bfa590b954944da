// The language switch's part on the right sidebar: headings, the AI and acclimatisation buttons,
// the day box's choices and the cloud and storm switches in the chosen language.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <exception>
#include <sstream>

#include "app/main_window.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "app/translations.h"
#include "common/console.h"
#include "ui/sidebars/right_sidebar.h"
#include "ui/theme/cyber_ui.h"

namespace rc {

namespace {

// The English list does two jobs: it is the first list searched by day_choice_index and the answer
// of day_choices_of when the language table has no choices. It is built once and handed out by
// reference.
const QStringList& default_day_choices() {
    static const QStringList days{QStringLiteral("3 Days"), QStringLiteral("5 Days"), QStringLiteral("7 Days"), QStringLiteral("14 Days")};
    return days;
}

// Position of a day choice in the first known list holding it; 2 when none does.
int day_choice_index(const QString& choice) {
    // Each list keeps the order 3, 5, 7, 14, so a position means the same duration in each
    // language. Texts shared by several lists, such as "5 Dní", stand at the same position in
    // each, so it does not matter which list matches first. A new language needs its list here in
    // that order, or its choices fall back to 2.
    static const QStringList lists[] = {
        default_day_choices(),
        {QStringLiteral("3 Tage"), QStringLiteral("5 Tage"), QStringLiteral("7 Tage"), QStringLiteral("14 Tage")},
        {QStringLiteral("3 Dni"), QStringLiteral("5 Dní"), QStringLiteral("7 Dní"), QStringLiteral("14 Dní")},
        {QStringLiteral("3 Dny"), QStringLiteral("5 Dní"), QStringLiteral("7 Dní"), QStringLiteral("14 Dní")},
        {QStringLiteral("3 Dni"), QStringLiteral("5 Dni"), QStringLiteral("7 Dni"), QStringLiteral("14 Dni")},
    };
    for (const QStringList& list : lists)
        if (const int i = static_cast<int>(list.indexOf(choice)); i >= 0) return i;
    // Position 2 is the seven-day choice: a typed "10 Days" matches no list and is treated as 7
    // days.
    return 2;
}

// A missing cb_days entry gives the English choices, but one of another type throws, which the day
// box step catches. List entries that are not strings are taken as their JSON text, so the number
// 7 becomes "7".
QStringList day_choices_of(const Json& table) {
    auto it = table.find("cb_days");
    if (it == table.end()) return default_day_choices();
    if (!it->is_array()) throw std::runtime_error("cb_days is not a list");
    QStringList out;
    for (const Json& v : *it) out << (v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump()));
    return out;
}

// Border 2 under the pointer, 1 otherwise (added once per button).
void add_border_glow(QPushButton* button) {
    // Hover handlers pile up on a widget, and this runs at each language switch. The property on
    // the button lets only the first call add them.
    if (button->property("language_glow").toBool()) return;
    button->setProperty("language_glow", true);
    // Both handlers change the width in the look stored on the button, so they keep working with
    // whatever colours a later switch gives it.
    add_hover_handlers(
        button, [button](const QPoint&) { set_button_border_width(button, 2); }, [button]() { set_button_border_width(button, 1); });
}

// Drops whatever fn throws, so that one failing step does not keep the later ones from running.
void quietly(const std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
    }
}

}  // namespace

// Runs on each language switch, so each step must be repeatable. Buttons with a state are rebuilt
// from the panel's flags, not from their old text; the day box has only its current text to go by.
void VuvoDIVApp::_relabel_right_sidebar(const Json& table) {
    if (!right_sidebar) return;
    RightProControlSidebar& side = *right_sidebar;
    auto tr = [&table](const char* key, const QString& fallback) { return lookup_text(table, key, fallback); };

    // 1. Headings (no guard: a failure here ends the switch).
    const std::pair<QLabel*, const char*> headings[] = {
        {side.lbl_ai_header, "lbl_ai_title"},
        {side.lbl_acclim_header, "lbl_acclim_title"},
        {side.lbl_weather_header, "lbl_weather_title"},
        {side.lbl_quick_templates_header, "lbl_quick_templates"},
    };
    // A heading whose key has no text in the table keeps what it shows now.
    for (const auto& [label, key] : headings)
        if (label && has_text(table, key)) set_label_text(label, tr(key, QString()));

    // 2. The AI launcher.
    quietly([&] {
        QPushButton* b = side.btn_open_ai;
        if (!b) return;
        b->setText(tr("btn_launch_ai", QStringLiteral("⚡ Launch AI Assistant")));
        set_button_look(b, theme::language_ai_look());
        set_consolas(b, 11, true);
        // The same property as in add_border_glow, so a button carries one kind of glow. This one
        // also changes the text colour, and leaving takes that colour from the language look
        // again.
        if (!b->property("language_glow").toBool()) {
            b->setProperty("language_glow", true);
            add_hover_handlers(
                b, [b](const QPoint&) { set_button_glow(b, 2, theme::WARNING_GLOW); },
                [b]() { set_button_glow(b, 1, theme::language_ai_look().text); });
        }
    });

    // 3. Duration tag.
    quietly([&] {
        if (!side.lbl_duration_tag) return;
        set_label_text(side.lbl_duration_tag, tr("lbl_duration", QStringLiteral("Duration:")));
        set_consolas(side.lbl_duration_tag, 11, true);
    });

    // 4. Acclimatisation button from the panel's flag.
    try {
        // Unlike the guarded steps around it, this one reports a standard exception on the
        // console.
        if (QPushButton* b = side.btn_acclim_toggle) {
            std::ostringstream id;
            id << static_cast<const void*>(&side);
            console_line("🔥 BUTTON SYNC: " + id.str() + " acclim_active=" + (side.acclim_active ? "True" : "False"));
            if (side.acclim_active) {
                b->setText(QStringLiteral("🟢 ACTIVE"));
                set_button_look(b, theme::language_acclim_look(true));
            } else {
                b->setText(QStringLiteral("❌ Inactive"));
                set_button_look(b, theme::language_acclim_look(false));
            }
            set_consolas(b, 11, true);
            add_border_glow(b);
        }
    } catch (const std::exception& e) {
        console_line(std::string("❌ ACCLIM BUTTON SYNC ERROR: ") + e.what());
    }

    // 5. Day box: the same position in the language's list of choices.
    if (QComboBox* cb = side.acclim_days_cb) {
        try {
            // The position must be read before clear() below empties the box. With "7 Tage"
            // showing, it is 2, and a switch to Czech then selects "7 Dní".
            const int index = day_choice_index(cb->currentText());
            // Fetched before the box is touched: if the table's entry is malformed, the throw
            // leaves the old choices in place.
            const QStringList choices = day_choices_of(table);
            cb->setStyleSheet(theme::day_box_sheet());
            set_consolas(cb, 11, true);
            // Only an editable box has a line edit. It gets the box's font, so set_consolas has to
            // come first.
            if (cb->lineEdit()) {
                cb->lineEdit()->setFont(cb->font());
                cb->lineEdit()->setStyleSheet(theme::day_box_entry_sheet());
            }
            cb->clear();
            cb->addItems(choices);
            // A table with two choices and position 2 ends here, after the box has been refilled,
            // and the handler below sets the text.
            if (index >= choices.size()) throw std::out_of_range("too few day choices");
            cb->setCurrentText(choices[index]);
        } catch (...) {
            // Guarded again, because an exception thrown inside a catch block would leave the
            // method and skip the remaining steps.
            quietly([&] { cb->setCurrentText(QStringLiteral("7 Days")); });
        }
    }

    // 6. Row labels.
    for (const auto& [label, key] : {std::pair{side.lbl_cloud_drift, "lbl_cloud_drift"}, std::pair{side.lbl_thunderstorm, "lbl_thunderstorm"}}) {
        // The init-captures are there because a C++17 lambda cannot capture structured bindings by
        // name. The lambda runs at once, so the references stay valid.
        quietly([&, &label = label, &key = key] {
            if (!label) return;
            set_label_text(label, tr(key, QString::fromUtf8(std::string_view(key) == "lbl_cloud_drift" ? "☁️ Cloud Drift:" : "⚡ Thunderstorm:")));
            set_consolas(label, 11, true);
        });
    }

    // 7. Cloud and storm switches from their flags.
    for (const auto& [button, on] : {std::pair{side.btn_clouds_toggle, side.clouds_active}, std::pair{side.btn_storm_toggle, side.storm_active}}) {
        // Guarded per button, so trouble with the cloud switch does not stop the storm switch.
        quietly([&, &button = button, &on = on] {
            if (!button) return;
            button->setText(on ? tr("btn_status_on", QStringLiteral("ON")) : tr("btn_status_off", QStringLiteral("OFF")));
            if (on) set_button_look(button, theme::language_switch_look(true));
            else set_button_look(button, theme::language_switch_look(false));
            set_consolas(button, 11, true);
            add_border_glow(button);
        });
    }

    // 8. Two template buttons.
    quietly([&] {
        if (side.btn_marine) side.btn_marine->setText(tr("btn_temp_marine", QStringLiteral("🪸 Marine Coral Reef")));
    });
    quietly([&] {
        if (side.btn_malawi) side.btn_malawi->setText(tr("btn_temp_malawi", QStringLiteral("🐟 Malawi Cichlid Lakes")));
    });
}

}  // namespace rc
