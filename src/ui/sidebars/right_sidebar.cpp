/*
 * Builds the right column of the main window, 270 wide, and keeps its switches in step with the
 * engine. Most buttons only emit signals; the algae, moon and seasonal switches change the
 * engine's modules themselves, and update_bio_engine_status then redraws switches and status lines
 * from the engine's state. While building, the code records buttons and margins in two lists, from
 * which resizeEvent switches the panel between a full and a compact form. The engine may be null,
 * in which case the three switches change nothing.
 */
#include "ui/sidebars/right_sidebar.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <sstream>

#include "ui/window_host.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "common/console.h"
#include "effects/tankwarden_engine.h"
#include "ui/theme/cyber_ui.h"

namespace rc {

namespace {

// The button is 6 higher than the height passed in: 28 becomes 34 and 22 becomes 28. The compact
// form takes these 6 away again, so a button entered in short_buttons_ must be listed with the
// same height it was made with.
QPushButton* make_button(QWidget* parent, const QString& text, const ButtonLook& look, int size, int height) {
    auto* button = new QPushButton(text, parent);
    set_button_look(button, look);
    set_consolas(button, size, true);
    button->setFixedHeight(height + 6);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A widget in a holder with the given margins. A box with styled children is better built in its
// holder from the start (padding_holder, held_in): moving it there polishes them all once more.
QWidget* padded_in(QWidget* w, int left, int top, int right, int bottom, Qt::Alignment align = {}) {
    return held_in(padding_holder(w->parentWidget(), left, top, right, bottom), w, align);
}

// The object's address as text, for telling instances apart in the console. The cast to a void
// pointer makes the stream print the address.
QString object_id(const QObject* o) {
    std::ostringstream s;
    s << static_cast<const void*>(o);
    return QString::fromStdString(s.str());
}

}  // namespace

// The engine and the link are kept as plain pointers and are not deleted here. Each method that
// uses the engine checks it for null first.
RightProControlSidebar::RightProControlSidebar(QWidget* parent, WindowHost& app_, TankWardenEngine* engine,
                                               WindowNetworkManager* link)
    : QFrame(parent), app(app_), engine_(engine), link_(link) {
    style_frame(this, theme::SIDEBAR, 0);
    // With the width fixed, resizeEvent has only the height to weigh.
    setFixedWidth(270);
    _build_pro_ui();
}

QString RightProControlSidebar::weather_sync_tooltip() {
    return QStringLiteral("Live-syncs your VuvoDIV outputs with current\ncloud and storm data from the selected biotope location.");
}

// The blocks use rows 0 to 3 and 9 to 12; the rows between are empty and, with no spacing, take no
// height. Row 10, the template block, receives the spare height at first.
void RightProControlSidebar::_build_pro_ui() {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    grid_->setColumnStretch(0, 1);
    grid_->setRowStretch(10, 1);
    auto place = [this](QWidget* w, int row, int padx_left, int padx_right, int top, int bottom, Qt::Alignment align = {}) {
        grid_->addWidget(padded_in(w, padx_left, top, padx_right, bottom, align), row, 0);
    };
    // The boxes are built in their cells' holders.
    auto cell = [this](int padx_left, int padx_right, int top, int bottom) {
        return padding_holder(this, padx_left, top, padx_right, bottom);
    };
    auto place_held = [this](QWidget* holder, QWidget* w, int row, Qt::Alignment align = {}) {
        grid_->addWidget(held_in(holder, w, align), row, 0);
    };

    // AI block.
    lbl_ai_header = themed_label(this, QStringLiteral("🤖 AI LIGHT ASSISTANT"), theme::AQUA, 10, true);
    place(lbl_ai_header, 0, 15, 15, 8, 0, Qt::AlignLeft);
    btn_open_ai = make_button(this, QStringLiteral("⚡ Launch AI Assistant"),
                              theme::card_look(theme::AQUA), 11, 28);
    connect(btn_open_ai, &QPushButton::clicked, this, guarded([this]() { emit ai_assistant_clicked(); }));
    place(btn_open_ai, 1, 15, 15, 6, 6);
    short_buttons_.push_back({btn_open_ai, 28});
    // The margins read left, top, right, bottom. The full set must repeat what `place` has just
    // used, or the layout would not come back the same after the compact form. The button's parent
    // is its holder only once it is placed, so this line has to follow.
    short_gaps_.push_back({btn_open_ai->parentWidget()->layout(), {15, 6, 15, 6}, {15, 3, 15, 3}});

    // Acclimatisation box.
    QWidget* acclim_cell = cell(15, 15, 5, 0);
    acclim_frame = new QFrame(acclim_cell);
    style_frame(acclim_frame, theme::SIDEBAR_INSET, 6);
    auto* acclim_box = new QVBoxLayout(acclim_frame);
    acclim_box->setContentsMargins(8, 5, 8, 4);
    acclim_box->setSpacing(2);
    lbl_acclim_header = themed_label(acclim_frame, QStringLiteral("🐠 FISH ACCLIMATIZATION"), theme::WARNING, 10, true);
    acclim_box->addWidget(lbl_acclim_header, 0, Qt::AlignLeft);
    auto* f_row = new QWidget(acclim_frame);
    auto* row_box = new QHBoxLayout(f_row);
    row_box->setContentsMargins(0, 2, 0, 2);
    row_box->setSpacing(0);
    lbl_duration_tag = themed_label(f_row, QStringLiteral("Duration:"), theme::TEXT_MUTED, 10, false);
    // The row is tight in the panel's width: the tag keeps its whole text (in either language and
    // font), the days box gives way down to what its longest entry needs.
    lbl_duration_tag->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    row_box->addWidget(lbl_duration_tag);
    row_box->addSpacing(3);
    acclim_days_cb = new QComboBox(f_row);
    acclim_days_cb->setEditable(true);
    // The user may type a number of days of their own; the text is accepted but does not become a
    // new entry in the list.
    acclim_days_cb->setInsertPolicy(QComboBox::NoInsert);
    acclim_days_cb->setFixedHeight(22 + 4);
    acclim_days_cb->setMaximumWidth(80);
    acclim_days_cb->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Styled before it has entries: each new look or font lays out the entries of its list again.
    style_combo_box(acclim_days_cb, 10);
    acclim_days_cb->addItems({QStringLiteral("3 Days"), QStringLiteral("5 Days"), QStringLiteral("7 Days"), QStringLiteral("14 Days")});
    // Measured with the font that style_combo_box has set, so it has to come after it. "14 Days"
    // is the widest entry, and the box never gets narrower than that text plus 24.
    acclim_days_cb->setMinimumWidth(acclim_days_cb->fontMetrics().horizontalAdvance(QStringLiteral("14 Days")) + 24);
    row_box->addWidget(acclim_days_cb, 1);
    // On an editable box this changes the shown text and leaves the current index at the first
    // entry. Code that wants the chosen days has to read the current text, not the index.
    acclim_days_cb->setCurrentText(QStringLiteral("7 Days"));
    row_box->addSpacing(3);
    acclim_active = false;
    // Not entered in short_buttons_, so this button keeps its height of 28 in the compact form as
    // well.
    btn_acclim_toggle = make_button(f_row, QStringLiteral("❌ Inactive"),
                                    theme::effect_switch_look(), 10, 22);
    btn_acclim_toggle->setFixedWidth(90);
    connect(btn_acclim_toggle, &QPushButton::clicked, this, guarded([this]() { emit acclimatization_clicked(); }));
    row_box->addWidget(btn_acclim_toggle);
    acclim_box->addWidget(f_row);
    place_held(acclim_cell, acclim_frame, 2);

    // Weather box with its five switch rows.
    QWidget* weather_cell = cell(15, 15, 15, 15);
    weather_frame = new QFrame(weather_cell);
    style_frame(weather_frame, theme::SIDEBAR_INSET, 6);
    auto* weather_box = new QVBoxLayout(weather_frame);
    weather_box->setContentsMargins(10, 6, 10, 2);
    weather_box->setSpacing(0);
    lbl_weather_header = themed_label(weather_frame, QStringLiteral("🌦️ WEATHER SIMULATION"), theme::INFO, 10, true);
    weather_box->addWidget(lbl_weather_header, 0, Qt::AlignLeft);
    const ButtonLook built_off = theme::effect_switch_look();
    // Fills the label and button fields through references and records the row for the compact
    // form. Cloud Drift has margins 4 and 4, the others 2 and 6, so each row needs 28 + 8 = 36 for
    // its button; compact it needs 22 + 2 = 24, and the five rows together give back 60.
    auto add_row = [&](QLabel*& label, const QString& text, QPushButton*& button, const ButtonLook& look, int top,
                       int bottom, std::function<void()> command) {
        auto* row = new QWidget(weather_frame);
        auto* box = new QHBoxLayout(row);
        box->setContentsMargins(0, top, 0, bottom);
        box->setSpacing(0);
        label = themed_label(row, text, theme::TEXT, 11, false);
        box->addWidget(label);
        box->addStretch(1);
        button = make_button(row, QStringLiteral("OFF"), look, 10, 22);
        button->setFixedWidth(80);
        short_buttons_.push_back({button, 22});
        short_gaps_.push_back({box, {0, top, 0, bottom}, {0, 1, 0, 1}});
        connect(button, &QPushButton::clicked, this, guarded(std::move(command)));
        box->addWidget(button);
        weather_box->addWidget(row);
    };
    clouds_active = false;
    add_row(lbl_cloud_drift, QStringLiteral("☁️ Cloud Drift:"), btn_clouds_toggle, built_off, 4, 4,
            [this]() { emit clouds_clicked(); });
    storm_active = false;
    add_row(lbl_thunderstorm, QStringLiteral("⚡ Thunderstorm:"), btn_storm_toggle, built_off, 2, 6,
            [this]() { emit storm_clicked(); });
    // The next three rows change the engine directly instead of emitting a signal. They read OFF
    // until update_bio_engine_status first runs, whatever the engine holds by then.
    const ButtonLook habitat_off = theme::switch_look(theme::SwitchLook::Off);
    add_row(lbl_algae_guard, QStringLiteral("🌿 Algae Guard:"), btn_algae_toggle, habitat_off, 2, 6,
            [this]() { toggle_algae_guard(); });
    add_row(lbl_moon_cycle, QStringLiteral("🌙 Moon Cycle:"), btn_moon_toggle, habitat_off, 2, 6,
            [this]() { toggle_moon_cycle(); });
    add_row(lbl_seasonal_light, QStringLiteral("☀ Seasonal Light:"), btn_seasonal_toggle, habitat_off, 2, 6,
            [this]() { toggle_seasonal_light(); });
    place_held(weather_cell, weather_frame, 3);
    // The full margins repeat those given to weather_cell above. The compact ones take 11 off at
    // the top and 11 at the bottom.
    short_gaps_.push_back({weather_cell->layout(), {15, 15, 15, 15}, {15, 4, 15, 4}});

    // Template block.
    lbl_quick_templates_header =
        themed_label(this, QStringLiteral("🌿 QUICK TEMPLATES & LIVE ENGINES"), theme::ACCENT, 10, true);
    place(lbl_quick_templates_header, 9, 15, 15, 7, 0, Qt::AlignLeft | Qt::AlignBottom);
    QWidget* temp_cell = cell(8, 8, 2, 0);
    auto* temp_frame = new QFrame(temp_cell);
    style_frame(temp_frame, theme::NEON, 6, theme::BORDER_DIM, 1);
    auto* temp_box = new QVBoxLayout(temp_frame);
    temp_box->setContentsMargins(7, 1, 7, 1);
    temp_box->setSpacing(0);
    // Makes a button in a holder of its own and records both. The smaller of two values is taken
    // for the compact margins so that they never exceed the full ones: the sync button goes from 4
    // and 12 to 2 and 4, while a template button's 1 and 2 stay and only its height shrinks.
    auto add_template_button = [&](const QString& text, const ButtonLook& look, int top, int bottom) {
        QWidget* holder = padding_holder(temp_frame, 0, top, 0, bottom);
        QPushButton* b = make_button(holder, text, look, 10, 22);
        temp_box->addWidget(held_in(holder, b));
        short_buttons_.push_back({b, 22});
        short_gaps_.push_back({holder->layout(), {0, top, 0, bottom}, {0, std::min(top, 2), 0, std::min(bottom, 4)}});
        return b;
    };
    btn_weather_sync = add_template_button(QStringLiteral("🌦️ Live Biotope Weather Sync"),
                                           theme::template_look(theme::SKY_HOVER, theme::AQUA), 4, 12);
    connect(btn_weather_sync, &QPushButton::clicked, this, guarded([this]() { emit weather_sync_clicked(); }));
    add_hover_handlers(
        btn_weather_sync,
        [this](const QPoint& p) {
            set_button_border_width(btn_weather_sync, 2);
            app.show_tooltip(p, weather_sync_tooltip());
        },
        [this]() {
            set_button_border_width(btn_weather_sync, 1);
            app.hide_tooltip();
        });

    // Each row ties a sidebar field to its caption, its colours, the id its signals carry and the
    // key its tooltip is looked up under. Row order is the order on screen and in
    // template_buttons.
    const struct {
        QPushButton** slot;
        const char* text;
        theme::Colour hover;
        theme::Colour accent;
        const char* id;
        const char* tooltip_key;
    } templates[] = {
        {&btn_amazonas, "🌿 Amazonas Wildnis", theme::GREEN_HOVER, theme::ACCENT, "amazonas", "tt_amazonas"},
        {&btn_marine, "🪸 Marine Coral Reef", theme::SKY_HOVER, theme::INFO, "marine_coral", "tt_marine"},
        {&btn_malawi, "🐟 Malawi Cichlid Lakes", theme::ORANGE_HOVER, theme::WARNING, "malawi_cichlid", "tt_malawi"},
        {&btn_tanganjika, "🪨 Tanganjika Rock Biotop", theme::STONE_HOVER, theme::STONE, "tanganjika", "tt_tanganjika"},
        {&btn_asia, "🪵 Asia Blackwater Stream", theme::CORAL_HOVER, theme::CORAL, "asia_blackwater", "tt_asia"},
        {&btn_scape, "🍀 High-Tech Aquascape", theme::TEAL_HOVER, theme::TEAL, "aquascaping", "tt_aquascape"},
    };
    for (const auto& t : templates) {
        QPushButton* b = add_template_button(QString::fromUtf8(t.text),
                                             theme::template_look(t.hover, t.accent), 1, 2);
        *t.slot = b;
        // Id and key are copied into strings that the closures own, since the table itself ends
        // with this method.
        const std::string id = t.id;
        const std::string key = t.tooltip_key;
        template_buttons.push_back({b, id, key});
        connect(b, &QPushButton::clicked, this, guarded([this, id]() { emit template_clicked(id); }));
        // A right press asks for the settings of the template that a left click would choose; both
        // signals carry the same id.
        add_press_handler(b, Qt::RightButton, [this, id](const QPoint&) { emit template_settings_requested(id); });
        add_hover_handlers(
            b,
            [this, b, key](const QPoint& p) {
                set_button_border_width(b, 2);
                app.show_tooltip(p, app.tooltip_text(key));
            },
            [this, b]() {
                set_button_border_width(b, 1);
                app.hide_tooltip();
            });
    }
    // The row may be higher than the box; aligned to the top, the box keeps its own height and the
    // spare room stays beneath it.
    place_held(temp_cell, temp_frame, 10, Qt::AlignTop);

    // Status block.
    lbl_bio_header = themed_label(this, QStringLiteral("🧬 SMART BIO ENGINE"), theme::GREEN_MINT, 10, true);
    place(lbl_bio_header, 11, 15, 15, 5, 0, Qt::AlignLeft);
    QWidget* bio_cell = cell(15, 15, 2, 15);
    bio_frame = new QFrame(bio_cell);
    style_frame(bio_frame, theme::NEON, 6, theme::BORDER_DIM, 1);
    auto* bio_box = new QVBoxLayout(bio_frame);
    bio_box->setContentsMargins(10, 8, 10, 6);
    bio_box->setSpacing(0);
    lbl_engine = themed_label(bio_frame, QStringLiteral("🟢 ENGINE ACTIVE"), theme::GREEN_MINT, 10, false);
    bio_box->addWidget(lbl_engine, 0, Qt::AlignLeft);
    bio_box->addSpacing(4);
    // The wording up to OFF is repeated as prefixes in update_bio_engine_status. Change both
    // together, or a line will alter its text at the first refresh.
    for (auto [label, text] : {std::pair{&lbl_moon, "🌙 Moon Cycle ........ OFF"}, std::pair{&lbl_season, "☀ Seasonal Light ... OFF"},
                               std::pair{&lbl_algae, "🌿 Algae Guard ...... OFF"}, std::pair{&lbl_acclimation, "🐟 Fish Acclimation . OFF"}}) {
        *label = themed_label(bio_frame, QString::fromUtf8(text), theme::TEXT_ICON, 10, false);
        bio_box->addWidget(*label, 0, Qt::AlignLeft);
    }
    place_held(bio_cell, bio_frame, 12);
}

// Gives 0 as long as the grid has not been built.
int RightProControlSidebar::row_stretch(int row) const { return grid_ ? grid_->rowStretch(row) : 0; }

void RightProControlSidebar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Lower than its controls need (a laptop screen), the panel takes its buttons in to their
    // short heights and its gaps in, rather than letting the buttons run into each other.
    if (!compact_) full_height_ = layout()->minimumSize().height();
    // The comparison uses the need of the full form even while compact. If the full form needs
    // 800, a height of 760 turns the panel compact and it stays so until 800 is reached. Measured
    // in the compact form, the need might be 700, and the panel would flip back at 760 and run
    // short again.
    const bool short_of_room = height() < full_height_;
    if (short_of_room != compact_) set_compact(short_of_room);
}

// The flag changes first, so a resize caused by the new heights finds the state already settled
// and does not start the switch again. Only recorded buttons and gaps change; everything else
// keeps its size.
void RightProControlSidebar::set_compact(bool on) {
    compact_ = on;
    for (const ShortButton& b : short_buttons_) b.button->setFixedHeight(on ? b.height : b.height + 6);
    for (const ShortGaps& g : short_gaps_) g.box->setContentsMargins(on ? g.compact : g.full);
}

// Carries state one way, from the engine to the widgets. Code that changes a module has to call
// this afterwards, or the switches and the status lines go on showing the old state.
void RightProControlSidebar::update_bio_engine_status() {
    TankWardenEngine* engine = engine_;
    if (!engine) return;
    console_line("UPDATE BIO: " + engine->modules_text() + " " + object_id(this).toStdString());
    console_line("DEBUG UPDATE BIO: " + engine->modules_text());
    // Fish acclimation has a status line but no button in this table: its own toggle in the
    // acclimatisation box is left as it is.
    const struct {
        QLabel* label;
        const char* key;
        const char* prefix;
        QPushButton* button;
    } lines[] = {
        {lbl_moon, "moon_cycle", "🌙 Moon Cycle ........ ", btn_moon_toggle},
        {lbl_season, "seasonal_light", "☀ Seasonal Light ... ", btn_seasonal_toggle},
        {lbl_algae, "algae_guard", "🌿 Algae Guard ...... ", btn_algae_toggle},
        {lbl_acclimation, "fish_acclimation", "🐟 Fish Acclimation . ", nullptr},
    };
    for (const auto& line : lines) {
        const bool on = engine->module(line.key);
        set_label_text(line.label, QString::fromUtf8(line.prefix) + (on ? QStringLiteral("ON") : QStringLiteral("OFF")));
        if (line.button) {
            line.button->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
            set_button_look(line.button, theme::switch_look(on ? theme::SwitchLook::HabitatOn : theme::SwitchLook::Off));
        }
    }
}

// Flips the module alone and leaves engine->enabled untouched, unlike the moon and seasonal
// switches, which go through _toggle_enabling_module. It also reports the new state in the
// window's log.
void RightProControlSidebar::toggle_algae_guard() {
    TankWardenEngine* engine = engine_;
    if (!engine) return;
    const bool on = !engine->module("algae_guard");
    engine->modules["algae_guard"] = on;
    update_bio_engine_status();
    app.log_message(QStringLiteral("🌿 Algae Guard ") + (on ? QStringLiteral("aktiviert") : QStringLiteral("deaktiviert")),
                    QStringLiteral("ok"));
}

// Flips one module and adjusts the engine's main flag to it: switching on always enables the
// engine, switching off disables it only when no module is left on. It redraws nothing, so the
// caller refreshes the status.
void RightProControlSidebar::_toggle_enabling_module(const std::string& key) {
    TankWardenEngine* engine = engine_;
    if (!engine) return;
    const bool on = !engine->module(key);
    // Written before the check below, which must already see the new value.
    engine->modules[key] = on;
    if (on) {
        engine->enabled = true;
    } else {
        // All modules count, not just those with a switch of this kind. With moon and algae on,
        // turning the moon off leaves the engine enabled; with the moon alone on, it disables the
        // engine.
        bool any = false;
        for (const auto& [k, v] : engine->modules) any = any || v;
        if (!any) engine->enabled = false;
    }
}

void RightProControlSidebar::toggle_moon_cycle() {
    console_line("🌙 Moon Cycle geklickt");
    _toggle_enabling_module("moon_cycle");
    // Read after the toggle, so the console shows the new state.
    if (TankWardenEngine* engine = engine_) {
        console_line("MOON STATE: " + engine->modules_text());
        console_line(std::string("ENGINE ENABLED: ") + (engine->enabled ? "True" : "False"));
    }
    update_bio_engine_status();
}

// Toggles and refreshes like the moon switch, then binds the frame tooltips and shifts the grid's
// stretch. Those last two steps happen even without an engine.
void RightProControlSidebar::toggle_seasonal_light() {
    console_line("☀ Seasonal Light geklickt");
    _toggle_enabling_module("seasonal_light");
    if (TankWardenEngine* engine = engine_) {
        console_line("MODULE STATE: " + engine->modules_text());
        console_line(std::string("ENGINE: ") + (engine->enabled ? "True" : "False"));
    }
    update_bio_engine_status();
    _bind_frame_tooltips();
    // The spare height moves from the template row to the row of the status header. Later presses
    // set the same values again and change nothing more.
    grid_->setRowStretch(9, 0);
    grid_->setRowStretch(10, 0);
    grid_->setRowStretch(11, 1);
}

// Called from the seasonal switch, so the two boxes get these tooltips with its first press. The
// flag keeps later presses from adding a further pair of handlers to each frame.
void RightProControlSidebar::_bind_frame_tooltips() {
    // The texts never change, so binding once equals replacing the binding on every press.
    if (frame_tooltips_bound_) return;
    frame_tooltips_bound_ = true;
    const std::pair<QFrame*, QString> frames[] = {
        {acclim_frame, QStringLiteral("Protects new fish/corals from light shock:\nGradually dims the schedule over selected days.")},
        {weather_frame, QStringLiteral("Injects live weather effects to hardware:\nRandom cloud shades during day & lightning at night.")},
    };
    for (const auto& [frame, text] : frames) {
        // The text is copied into a capture of its own, because a name from a structured binding
        // cannot be captured directly in C++17 and the array is gone after this call.
        add_hover_handlers(
            frame, [this, text = text](const QPoint& p) { app.show_tooltip(p, text); }, [this]() { app.hide_tooltip(); });
    }
}

}  // namespace rc
