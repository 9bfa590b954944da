// Language switching: relabels the window from the translation file beside the program.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <cstdio>
#include <exception>

#include "common/console.h"
#include "app/main_window.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "app/translations.h"
#include "ui/editor/timeline_geometry.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/theme/cyber_ui.h"

namespace rc {

namespace {

// The fixed default channel names of a language: German for "de", English for every other code.
std::array<QString, 5> channel_names_for(const std::string& lang_code) {
    std::array<QString, 5> names;
    // The index runs from 0 to 4, while the names shown to the user count from 1.
    for (int i = 0; i < 5; ++i) names[static_cast<std::size_t>(i)] = QString::fromStdString(default_channel_name(i, lang_code));
    return names;
}

// The channel (0..4) a text names ("Canal 1", "Channel 1" or "Kanal 1", ...), or -1.
int channel_in_text(const QString& text) {
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        // The name may stand anywhere in the text, and upper and lower case matter: "Kanal 3: 40%"
        // gives 2, while "kanal 3" gives -1.
        if (text.contains(QStringLiteral("Canal ") + n) || text.contains(QStringLiteral("Channel ") + n) ||
            text.contains(QStringLiteral("Kanal ") + n))
            return i;
    }
    return -1;
}

// Text of a widget with a text option (labels and buttons); nullopt for the others.
std::optional<QString> widget_text(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label_text(label);
    // QAbstractButton covers push buttons, check boxes and radio buttons alike, so the walks reach
    // all of these.
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    return std::nullopt;
}

// Counterpart of widget_text: it handles the same two kinds of widget and leaves others untouched.
void set_widget_text(QWidget* w, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(w)) set_label_text(label, text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(plain_button_text(text));
}

// Visits the widget and then its child widgets, in the order the toolkit lists them.
template <class F>
void walk(QWidget* widget, const F& visit) {
    // Only the visit is guarded, so the children are still walked after their parent has failed.
    try {
        visit(widget);
    } catch (...) {
        // A widget that cannot be relabelled is passed over.
    }
    // The list also holds objects that aren't widgets, such as layouts, which the cast filters
    // out. The loop runs over the live list, so a visitor may change texts but must not add or
    // remove children.
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child)) walk(w, visit);
}

}  // namespace

// The name has to match an entry exactly: "Deutsch" gives "de". Anything not listed gives "en", so
// "English" works through the last line although the table spells it "Englisch".
std::string VuvoDIVApp::lang_code_for(const QString& selected_language) {
    static const std::pair<const char*, const char*> mapping[] = {
        {"Englisch", "en"}, {"Deutsch", "de"}, {"French", "fr"}, {"Slovak", "sk"},
        {"Italian", "it"},  {"Czech", "cs"},   {"Polish", "pl"}, {"Spanish", "es"},
    };
    for (const auto& [name, code] : mapping)
        if (selected_language == QLatin1String(name)) return code;
    return "en";
}

void VuvoDIVApp::switch_system_language(const QString& selected_language) {
    // 1. Language code.
    const std::string lang_code = lang_code_for(selected_language);
    // Set before the file is read, so the new code stays in force even when the function ends
    // early and the labels keep their old texts. commit_slot_edit uses it for the channel names in
    // its log.
    current_lang = lang_code;

    // 2-3. The file.
    const QString path = app_paths().translations_path;
    bool missing = false;
    QString error;
    const std::optional<Json> file = read_translation_file(path, &missing, &error);
    // An absent file and one that can't be read are told apart by missing; error is reported only
    // in the second case. Either way no label has been touched yet.
    if (!file) {
        if (missing) console_line(QStringLiteral("[LANG-ERROR] translations.json not found at: ") + path);
        else console_line(QStringLiteral("[LANG-ERROR] Cross-platform file read failed: ") + error);
        return;
    }

    // 4. The table.
    if (!file->is_object()) {
        console_line(QStringLiteral("[LANG-ERROR] translations.json holds no table of languages"));
        return;
    }
    // From here on the work is done with one language's table, picked by its code.
    const Json table = choose_language_table(*file, lang_code);
    // A null or empty table ends the switch without a message. The check comes first because null
    // isn't an object either and would otherwise be reported as an error below.
    if (table.is_null() || (table.is_object() && table.empty())) return;
    if (!table.is_object()) {
        console_line(QStringLiteral("[LANG-ERROR] the language table is not an object"));
        return;
    }
    // Refers to the local table, so it may be used only while this function runs. Anything kept
    // for later has to store the finished text.
    auto tr = [&table](const char* key, const QString& fallback) { return lookup_text(table, key, fallback); };

    // 5. Tooltip table.
    {
        // The table is built aside and moved into place when complete, so active_tooltips is
        // replaced as a whole and entries from the previous language don't linger.
        std::map<std::string, std::string> tips;
        tips["tt_load"] = "Open & load a local 5-channel JSON lighting profile";
        tips["tt_save"] = "Save current workspace curves safely as a JSON file";
        tips["tt_new"] = "Clear current workspace and initialize fresh JSON structure";
        tips["tt_live"] = "Live-Mix: Tweak aquarium channels live in real-time";
        tips["tt_delete"] = "Wipe active preset from slot memory";
        tips["tt_sync"] = "Sync app time with Ziziv Udur onboard clock";
        tips["tt_upload"] = "Left-click: Connect & upload active profile via JSON\nRight-click: Push single slots isolated strictly as JSON";
        tips["tt_wifi"] = "Scan local WiFi nodes for Ziziv Udur ESP32 controller";
        tips["tt_ssid_input"] = "Enter your home network SSID / name";
        tips["tt_pass_input"] = "Enter your home network WPA2 password";
        tips["tt_send_cred"] = "Flash WiFi credentials permanently to the controller storage";
        const std::pair<const char*, const char*> templates[] = {
            {"tt_amazonas", "🌿 Amazonas-Wildnis-PRO:\nWarm, soft blackwater spectrum focused on rich root brown."},
            {"tt_marine", "🌊 Marine-Coral-PRO:\nCool, deep blue reef spectrum with maximized actinic growth for corals."},
            {"tt_malawi", "🐠 Malawi-Cichlid-PRO:\nBright canyon lighting with enhanced cyan to prevent algae growth."},
            {"tt_tanganjika", "🪨 Tanganjika-Rock-PRO:\nClear, deep rocky zone spectrum with reduced red color channels."},
            {"tt_asia", "🎋 Asia-Blackwater-PRO:\nDimmed tea-brown environment with warm sun-plateau for anabantoidei."},
            {"tt_aquascape", "☀️ High-Tech-Aquascape-PRO:\nBrutal high-power full spectrum at 100% for extreme plant growth."},
        };
        // Unlike the fixed English entries above, the template tips come from the language table,
        // with the built-in text filling in for a missing key. fromUtf8 is needed because these
        // literals hold emoji.
        for (const auto& [key, fallback] : templates) tips[key] = tr(key, QString::fromUtf8(fallback)).toStdString();
        active_tooltips = std::move(tips);
    }

    // 6. Toolbar.
    const QString upload_fallback = lang_code == "en" ? QStringLiteral("⚡ UPLOAD") : QStringLiteral("⚡ HOCHLADEN");
    // "upload" takes precedence over "btn_upload", so a table holding both shows the first.
    const QString upload_text = has_text(table, "upload") ? tr("upload", QString()) : tr("btn_upload", upload_fallback);
    // One row for each toolbar button: its text, its minimum width, its colours and whether the
    // font is set here. The last three rows leave the font as it is.
    const struct {
        QPushButton* button;
        QString text;
        int width;
        theme::ToolbarButton look;
        bool set_font;
    } toolbar_rows[] = {
        {btn_load_json, tr("btn_load", QStringLiteral("📂 LOAD")), 85, theme::ToolbarButton::Load, true},
        {btn_save_json, tr("btn_save", QStringLiteral("💾 SAVE")), 85, theme::ToolbarButton::Save, true},
        {btn_live_mix, tr("btn_live", QStringLiteral("👁️ MIX")), 85, theme::ToolbarButton::Mix, true},
        {btn_upload, upload_text, 95, theme::ToolbarButton::Upload, false},
        {btn_time_sync, tr("btn_sync", QStringLiteral("🕒 SYNC")), 85, theme::ToolbarButton::Sync, false},
        {btn_clear_hw, tr("btn_delete", QStringLiteral("🗑️ DELETE")), 95, theme::ToolbarButton::Delete, false},
    };
    const QString live_tip = tr("tt_live", QStringLiteral("Live Light Mix"));
    for (const auto& row : toolbar_rows) {
        QPushButton* b = row.button;
        // A button that hasn't been built is passed over, and the rest of the toolbar is still
        // relabelled.
        if (!b) continue;
        // If a step throws, the later ones for this button are skipped, but its hover handlers are
        // still prepared and the loop goes on.
        try {
            b->setText(plain_button_text(row.text));
            const theme::ToolbarLook look = theme::toolbar_look(row.look);
            set_button_look(b, theme::neon_look(theme::NEON, look.hover, look.border, look.border));
            b->setMinimumWidth(row.width);
            b->setFixedHeight(24);
            if (row.set_font) set_consolas(b, 11, true);
        } catch (...) {
        }
        QString enter_color, leave_color, tip;
        if (b == btn_load_json) {
            enter_color = theme::toolbar_look(theme::ToolbarButton::Load).glow;
            leave_color = theme::toolbar_look(theme::ToolbarButton::Load).text;
            tip = QStringLiteral("Load existing Reefcanvas JSON Profile");
        } else if (b == btn_save_json) {
            enter_color = theme::toolbar_look(theme::ToolbarButton::Save).glow;
            leave_color = theme::toolbar_look(theme::ToolbarButton::Save).text;
            tip = QStringLiteral("Save current RAM Profile as JSON");
        } else if (b == btn_live_mix) {
            enter_color = theme::toolbar_look(theme::ToolbarButton::Mix).glow;
            leave_color = theme::toolbar_look(theme::ToolbarButton::Mix).text;
            tip = live_tip;
        } else {
            // Upload, Sync and Delete get no hover handlers here; only Load, Save and Mix do.
            continue;
        }
        // The handlers run long after this function has returned, so button, colours and tip are
        // captured by value. Entering widens the glow to 2 and shows the tip; leaving sets it back
        // to 1 in the text colour and hides the tip.
        add_hover_handlers(
            b,
            [this, b, enter_color, tip](const QPoint& p) {
                set_button_glow(b, 2, enter_color);
                _show_tooltip(p, tip);
            },
            [this, b, leave_color]() {
                set_button_glow(b, 1, leave_color);
                _hide_tooltip();
            });
    }

    // 7. Channel bars' headings and the default channel names.
    const std::array<QString, 5> channels_en = channel_names_for("en");
    // The fallback works channel by channel: a table with only "ch1" gives its own first name and
    // the English names for the other four.
    const std::array<QString, 5> table_channels = {
        tr("ch1", channels_en[0]), tr("ch2", channels_en[1]), tr("ch3", channels_en[2]), tr("ch4", channels_en[3]),
        tr("ch5", channels_en[4])};
    // The fixed names of the interface language (`active_list`).
    const std::array<QString, 5> active_list = channel_names_for(lang_code);
    // The bars get the fixed names of the language, not the ones from the table; only the two
    // headings come from the table.
    _relabel_channel_bars(tr("lbl_table_channel", QStringLiteral("Kanal")),
                          tr("lbl_table_brightness", QStringLiteral("Helligkeit")),
                          std::vector<QString>(active_list.begin(), active_list.end()));
    {
        std::vector<std::string> names;
        for (const QString& n : table_channels) names.push_back(n.toStdString());
        // Replaces the shared default names, so code that asks for them afterwards gets those of
        // the chosen table.
        default_ch_names() = names;
    }

    // 8. First walk (over the centre workspace).
    if (right_workspace) {
        // Writes the table's names wherever a channel is named. The second walk further down looks
        // at the same widgets again, so a text still of the form "Kanal 2" is then replaced by the
        // fixed name, while a freer name from the table stays.
        walk(right_workspace, [&](QWidget* w) {
            const std::optional<QString> text = widget_text(w);
            if (!text || text->isEmpty()) return;
            const int ch = channel_in_text(text->trimmed());
            if (ch >= 0) set_widget_text(w, table_channels[static_cast<std::size_t>(ch)]);
        });
    }

    // 9. Left sidebar.
    if (sidebar) {
        // Pairs each heading with its text; a label the sidebar doesn't have is skipped in the
        // loop.
        const std::pair<QLabel*, QString> headers[] = {
            {sidebar->lbl_gerat_header, tr("lbl_gerat", QStringLiteral("DEVICE"))},
            {sidebar->lbl_modi_header, tr("lbl_modi", QStringLiteral("MODI"))},
            {sidebar->lbl_status_log, tr("lbl_status_log", QStringLiteral("STATUS / LOG"))},
        };
        for (const auto& [label, text] : headers)
            if (label) set_label_text(label, text);
        // A failure while rebuilding the step list is logged here, so the sidebar's buttons and
        // entries below are still relabelled.
        try {
            _rebuild_step_list();
        } catch (const std::exception& e) {
            console_line(QStringLiteral("[REBUILD-PATH-ERROR]: ") + QString::fromUtf8(e.what()));
        }
        // "btn_delete" also labels the toolbar's delete button. A translation of it therefore
        // changes both, and only the fallback texts differ.
        const std::pair<QPushButton*, QString> slot_buttons[] = {
            {sidebar->btn_slot_new, tr("btn_new", QStringLiteral("📄 NEW PRESET"))},
            {sidebar->btn_slot_name, tr("btn_name", QStringLiteral("✏️ RENAME"))},
            {sidebar->btn_slot_delete, tr("btn_delete", QStringLiteral("❌ DELETE"))},
            {sidebar->btn_slot_copy, tr("btn_copy", QStringLiteral("■ COPY"))},
        };
        for (const auto& [button, text] : slot_buttons)
            if (button) button->setText(plain_button_text(text));
        // These four keys have no built-in text: a missing key keeps the text the sidebar built.
        if (sidebar->btn_toggle_wifi_view && has_text(table, "btn_wifi_config"))
            sidebar->btn_toggle_wifi_view->setText(plain_button_text(tr("btn_wifi_config", QString())));
        // Only the placeholder changes; a network name already typed into the entry is kept.
        if (sidebar->wifi_ssid_entry && has_text(table, "lbl_wifi_ssid"))
            sidebar->wifi_ssid_entry->setPlaceholderText(tr("lbl_wifi_ssid", QString()));
        if (sidebar->wifi_pass_entry && has_text(table, "lbl_wifi_pass"))
            sidebar->wifi_pass_entry->setPlaceholderText(tr("lbl_wifi_pass", QString()));
        if (sidebar->btn_provision && has_text(table, "btn_send_credentials"))
            sidebar->btn_provision->setText(plain_button_text(tr("btn_send_credentials", QString())));
    }

    // 10. Day editor hint and the second walk (over the centre workspace).
    try {
        // If the hint throws, the second walk is skipped as well, since both stand in the same try
        // block.
        _set_editor_hint(tr("hint_text", QStringLiteral(
                                             "Click = Step  |  Drag = move |  Right-click = delete  |  Mouse wheel = brightness")));
        if (right_workspace) {
            walk(right_workspace, [&](QWidget* w) {
                const std::optional<QString> text = widget_text(w);
                if (!text || text->isEmpty()) return;
                // The first case that fits decides, and the channel test comes first: a text that
                // names a channel isn't examined for the simulation words below.
                const int ch = channel_in_text(*text);
                if (ch >= 0) {
                    set_widget_text(w, active_list[static_cast<std::size_t>(ch)]);
                } else if (text->contains(QLatin1String("PLAY")) || text->contains(QLatin1String("START"))) {
                    set_widget_text(w, tr("btn_sim_play", QStringLiteral("▶ PLAY")));
                } else if (text->contains(QLatin1String("RESET"))) {
                    set_widget_text(w, tr("btn_sim_reset", QStringLiteral("🔄 RESET")));
                } else if (text->contains(QLatin1String("Speed:")) || text->contains(QLatin1String("Geschwindigkeit:"))) {
                    QString t = tr("lbl_sim_speed", QStringLiteral("Speed:"));
                    if (t.contains(QLatin1String("Geschwindigkeit"))) t = QStringLiteral("Geschw.:");
                    set_widget_text(w, t);
                } else if (text->contains(QLatin1String("Simulation -")) || text->contains(QLatin1String("Simulations-")) ||
                           text->contains(QLatin1String("Daily Schedule"))) {
                    set_widget_text(w, tr("lbl_sim_title", QStringLiteral("Simulation - Daily Schedule")));
                }
            });
        }
    } catch (const std::exception& e) {
        console_line(QStringLiteral("[BOTTOM-PANEL-LANG-ERROR]: ") + QString::fromUtf8(e.what()));
    }

    // 11. Right sidebar.
    _relabel_right_sidebar(table);

    // 12.
    log_message(QStringLiteral("🌐 UI & Tooltips synchronized: ") + selected_language, QStringLiteral("ok"));
}

}  // namespace rc
