// The window grid, the toolbar and the workspace (channel bars, day editor, simulation panel,
// channel monitor) between the two sidebars.
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>

#include "common/console.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "common/settings.h"
#include "ui/sidebars/mode_sidebar.h"
#include "ui/theme/cyber_ui.h"
#include "ui/theme/light_preview.h"
#include "ui/theme/status_ring.h"
#include "ui/theme/widgets.h"

namespace rc {

namespace {

// One row of a button table. `field` points at the window's own member pointer, so the loop that
// makes the button can store it there, and `look` picks the colours through theme::toolbar_look.
struct ToolbarButton {
    QPushButton** field;
    const char* name;  // object name
    const char* text;
    int width;
    theme::ToolbarButton look;
};

}  // namespace

// The central widget and its grid have to stand before the two build calls: _build_toolbar makes
// its frame a child of centralWidget(), and _build_workspace takes the grid back from that
// widget's layout.
void VuvoDIVApp::_build_layout() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    central->setStyleSheet(theme::dialog_sheet(QStringLiteral("#central"), theme::WINDOW));
    setCentralWidget(central);
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Both outer columns are at least 270 wide and have stretch 0, so extra window width goes to
    // the middle column.
    grid->setColumnMinimumWidth(0, 270);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(2, 270);
    grid->setColumnStretch(2, 0);
    // 65 is only the grid's own lower limit for this row. The toolbar asks for at least 105, and
    // the larger of the two wins.
    grid->setRowMinimumHeight(0, 65);
    grid->setRowStretch(0, 0);
    grid->setRowStretch(1, 1);

    _build_toolbar();
    grid->addWidget(toolbar, 0, 0, 1, 3);
    _build_workspace();
}

// Fills one row from left to right: logo, file buttons, left readouts, ring, right readouts,
// controller box. The hover table comes last because it copies the button pointers, which are set
// only once both button loops have run.
void VuvoDIVApp::_build_toolbar() {
    toolbar = new QFrame(centralWidget());
    style_frame(toolbar, theme::SIDEBAR, 0);
    toolbar->setMinimumHeight(105);
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Logo (guarded as one block: the toolbar goes on without it).
    try {
        const QString logo = logo_path();
        // A missing logo file costs a console line and nothing else; the row then starts with the
        // file buttons.
        if (!QFileInfo::exists(logo)) {
            console_line(QStringLiteral("[System] Toolbar-Logo nicht gefunden auf Pfad: ") + logo);
        } else {
            QPixmap pix;
            // A file that exists but cannot be loaded is turned into an exception, so it ends in
            // the same catch as other logo errors and the toolbar is still finished.
            if (!load_logo(logo, &pix)) throw std::runtime_error("cannot read " + logo.toStdString());
            lbl_logo_brand = new QLabel(toolbar);
            // The picture is fitted into the 74 x 74 square without distortion: one of 148 x 74
            // becomes 74 x 37, while the label keeps its full square as the click area.
            lbl_logo_brand->setPixmap(pix.scaled(74, 74, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            lbl_logo_brand->setFixedSize(74, 74);
            lbl_logo_brand->setCursor(Qt::PointingHandCursor);
            lbl_logo_brand->setStyleSheet(theme::transparent_sheet(QStringLiteral("QLabel")));
            add_press_handler(lbl_logo_brand, Qt::LeftButton, [](const QPoint&) {
                // The address is looked up at each click, not while the toolbar is built. An empty
                // setting makes the click do nothing.
                const QString url = setting("PRODUCT_WEB_URL", QStringLiteral("https://vuvodiv.example/reefcanvas"));
                if (!url.isEmpty()) QDesktopServices::openUrl(QUrl(url));
            });
            row->addSpacing(25);
            row->addWidget(lbl_logo_brand, 0, Qt::AlignTop);
            row->addSpacing(15);
        }
    } catch (const std::exception& e) {
        console_line(QStringLiteral("[System] Toolbar-Logo Fehler: ") + QString::fromUtf8(e.what()));
    }

    const ToolbarButton left_buttons[] = {
        {&btn_save_json, "btn_save_json", "💾 SAVE", 85, theme::ToolbarButton::Save},
        {&btn_load_json, "btn_load_json", "📂 LOAD", 85, theme::ToolbarButton::Load},
        {&btn_live_mix, "btn_live_mix", "👁️ MIX", 85, theme::ToolbarButton::Mix},
    };
    // Shared by both button tables. The parent passed in owns the button, and the caller stores
    // the returned pointer. The size is fixed to the table's width and a height of 30; the
    // controller buttons have their width loosened again afterwards.
    auto make = [](QWidget* parent, const ToolbarButton& b) {
        auto* button = new QPushButton(QString::fromUtf8(b.text), parent);
        button->setObjectName(QLatin1String(b.name));
        const theme::ToolbarLook look = theme::toolbar_look(b.look);
        set_button_look(button, theme::neon_look(look.face, look.hover, look.border, look.text));
        set_consolas(button, 11, true);
        button->setFixedSize(b.width, 30);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    for (const ToolbarButton& b : left_buttons) {
        *b.field = make(toolbar, b);
        // Each button has 3 before and 3 after it, so neighbours are 6 apart.
        row->addSpacing(3);
        row->addWidget(*b.field, 0, Qt::AlignVCenter);
        // The last button is recognised by its address, which works only because the loop variable
        // is a reference into the array. It gets 10 behind it to set the group apart from the
        // readouts.
        row->addSpacing(&b == &left_buttons[2] ? 10 : 3);
    }
    // clicked fires for the left button only, so the right-click variant of SAVE needs a press
    // handler of its own.
    connect(btn_save_json, &QPushButton::clicked, this, guarded([this]() { ZWECK_CYBERPUNK_SAVE_CURRENT(); }));
    add_press_handler(btn_save_json, Qt::RightButton, [this](const QPoint&) { ZWECK_CYBERPUNK_SAVE_NEU(); });
    connect(btn_load_json, &QPushButton::clicked, this, guarded([this]() { ZWECK_CYBERPUNK_LOAD_NEU(); }));
    connect(btn_live_mix, &QPushButton::clicked, this, guarded([this]() { _open_live_mix(); }));

    QWidget* left_cell = padding_holder(toolbar, 0, 36, 50, 0);
    left_aquaristik_widget = new AquaristikLeftWidget(left_cell);
    // Stretch 1 here and on the right readouts, against 0 for the ring, shares the spare width
    // equally between the two readout cells and keeps the ring between them.
    row->addWidget(held_in(left_cell, left_aquaristik_widget), 1);
    QWidget* ring_cell = padding_holder(toolbar, 0, 32, 0, 0);
    cyber_ring = new CyberGlowIndicator(ring_cell, 75);
    // The ring gets a function and not a number, so it can ask for the current speed itself and
    // nobody has to tell it about a change.
    cyber_ring->set_speed_provider([this]() { return speed_var(); });
    row->addSpacing(15);
    row->addWidget(held_in(ring_cell, cyber_ring), 0, Qt::AlignTop);
    row->addSpacing(15);
    QWidget* right_cell = padding_holder(toolbar, 50, 36, 0, 0);
    right_aquaristik_widget = new AquaristikRightWidget(right_cell);
    row->addWidget(held_in(right_cell, right_aquaristik_widget), 1);
    // The readouts' values change while a day plays, on the toolbar's one colour.
    for (QLabel* value : {left_aquaristik_widget->lbl_sun_text, left_aquaristik_widget->lbl_time_text,
                          left_aquaristik_widget->lbl_par_text, right_aquaristik_widget->lbl_temp_text,
                          right_aquaristik_widget->lbl_wifi_text, right_aquaristik_widget->lbl_load_text})
        style_ticking_label(value, theme::SIDEBAR);

    // Controller box: the board clock and the four controller buttons.
    hardware_control_container = new QFrame(toolbar);
    // The object name must match the selector in the sheet on the next line. The `#` rule keeps
    // the transparent style to this frame, so its label and buttons keep their own looks.
    hardware_control_container->setObjectName(QStringLiteral("hardware_control_container"));
    hardware_control_container->setStyleSheet(theme::transparent_sheet(QStringLiteral("#hardware_control_container")));
    auto* box = new QGridLayout(hardware_control_container);
    box->setContentsMargins(10, 2, 10, 10);
    box->setHorizontalSpacing(8);
    box->setVerticalSpacing(0);
    // Three equal columns. Row 0 holds the clock across all of them, row 1 is an empty gap of 18,
    // row 2 has the three small buttons, row 3 is a gap of 10, and row 4 has the wide button.
    for (int c = 0; c < 3; ++c) box->setColumnStretch(c, 1);
    lbl_board_clock = themed_label(hardware_control_container, QStringLiteral("🛰️ CHIP TIME: LOADING..."),
                                  theme::AQUA, 10, true);
    lbl_board_clock->setObjectName(QStringLiteral("lbl_board_clock"));
    lbl_board_clock->setAlignment(Qt::AlignCenter);
    box->addWidget(lbl_board_clock, 0, 0, 1, 3);
    box->setRowMinimumHeight(1, 18);
    const ToolbarButton hw_buttons[] = {
        {&btn_upload, "btn_upload", "⚡ UPLOAD", 95, theme::ToolbarButton::Upload},
        {&btn_time_sync, "btn_time_sync", "🕒 SYNC", 85, theme::ToolbarButton::Sync},
        {&btn_clear_hw, "btn_clear_hw", "🗑️ DELETE", 95, theme::ToolbarButton::Delete},
        {&btn_set_active, "btn_set_active", "◉ SET ACTIVE TEMPLATE", 285, theme::ToolbarButton::SetActive},
    };
    // setFixedWidth sets the minimum as well as the maximum, so the first call lifts the upper
    // limit and the second must follow to bring the minimum back down to the table's width. In the
    // other order the buttons would demand the huge width. The height stays at 30. The small
    // buttons need 95 + 85 + 95 plus two gaps of 8, which is 291, so the wide one with its 285
    // fits under them.
    for (const ToolbarButton& b : hw_buttons) {
        *b.field = make(hardware_control_container, b);
        (*b.field)->setFixedWidth(QWIDGETSIZE_MAX);
        (*b.field)->setMinimumWidth(b.width);
    }
    box->addWidget(btn_upload, 2, 0);
    box->addWidget(btn_time_sync, 2, 1);
    box->addWidget(btn_clear_hw, 2, 2);
    box->setRowMinimumHeight(3, 5 + 5);
    box->addWidget(btn_set_active, 4, 0, 1, 3);
    row->addStretch(0);
    row->addWidget(hardware_control_container, 0);
    row->addSpacing(20);

    connect(btn_upload, &QPushButton::clicked, this, guarded([this]() { execute_hybrid_upload(); }));
    // The press point is passed on to the context menu. btn_set_active opens the same menu on a
    // right click.
    add_press_handler(btn_upload, Qt::RightButton, [this](const QPoint& p) { _show_context_menu(p); });
    connect(btn_time_sync, &QPushButton::clicked, this, guarded([this]() { sync_time_auto(); }));
    add_press_handler(btn_time_sync, Qt::RightButton, [this](const QPoint&) { open_manual_time_popup(); });
    connect(btn_clear_hw, &QPushButton::clicked, this, guarded([this]() { confirm_delete_active_template(); }));
    connect(btn_set_active, &QPushButton::clicked, this, guarded([this]() { open_active_template_selector(); }));
    add_press_handler(btn_set_active, Qt::RightButton, [this](const QPoint& p) { _show_context_menu(p); });

    // Hover handlers: glow and tooltip.
    struct Hover {
        QPushButton* button;
        theme::ToolbarButton look;
        // A function and not a text, so that tooltip_text is asked again each time the pointer
        // enters.
        std::function<QString()> tip;
    };
    const Hover hovers[] = {
        {btn_save_json, theme::ToolbarButton::Save, [] { return QStringLiteral("Save current RAM Profile as JSON"); }},
        {btn_load_json, theme::ToolbarButton::Load, [] { return QStringLiteral("Load existing Reefcanvas JSON Profile"); }},
        {btn_live_mix, theme::ToolbarButton::Mix, [this] { return tooltip_text("tt_live"); }},
        {btn_upload, theme::ToolbarButton::Upload, [this] { return tooltip_text("tt_upload"); }},
        {btn_time_sync, theme::ToolbarButton::Sync, [this] { return tooltip_text("tt_sync"); }},
        {btn_clear_hw, theme::ToolbarButton::Delete, [this] { return tooltip_text("tt_delete"); }},
        {btn_set_active, theme::ToolbarButton::SetActive, [] { return QStringLiteral("Select board template and write active.json"); }},
    };
    // The table is local and gone when this method returns, while the handlers live on. They
    // therefore capture copies of the button pointer, the colours and the tip function, and no
    // reference to `h` or `look`.
    for (const Hover& h : hovers) {
        QPushButton* b = h.button;
        const auto look = theme::toolbar_look(h.look);
        const QString enter_color = look.glow;
        const QString leave_color = look.text;
        auto tip = h.tip;
        add_hover_handlers(
            b,
            [this, b, enter_color, tip](const QPoint& p) {
                // Entering sets 2 with the glow colour, leaving goes back to 1 with the text
                // colour. The two handlers must stay a pair, or a button would keep its glow after
                // the pointer has left.
                set_button_glow(b, 2, enter_color);
                _show_tooltip(p, tip());
            },
            [this, b, leave_color]() {
                set_button_glow(b, 1, leave_color);
                _hide_tooltip();
            });
    }
    // SAVE has a second entering handler; its tooltip is the one that stays.
    add_hover_handlers(
        btn_save_json, [this](const QPoint& p) { _show_tooltip(p, QStringLiteral("Right click: Save JSON as new file")); },
        nullptr);
}

// Fills row 1 of the central grid: left sidebar in column 0, workspace in column 1, right sidebar
// in column 2. The workspace has a grid of its own with four rows for bars, editor, simulation and
// monitor.
void VuvoDIVApp::_build_workspace() {
    // The cast is unchecked and relies on _build_layout having installed a QGridLayout on the
    // central widget. If that layout type changes, this line has to change with it.
    auto* grid = static_cast<QGridLayout*>(centralWidget()->layout());
    QWidget* central = centralWidget();

    // Left sidebar.
    QWidget* sidebar_cell = padding_holder(central, 15, 5, 5, 15);
    // AppLinkHost finds the address field through this pointer, so until it is set the controller
    // link has no field to read or write.
    sidebar = new ModernModeSidebar(sidebar_cell, *this);
    _connect_sidebar();
    grid->addWidget(held_in(sidebar_cell, sidebar), 1, 0);

    // Centre workspace.
    QWidget* workspace_cell = padding_holder(central, 5, 5, 5, 15);
    right_workspace = new QFrame(workspace_cell);
    right_workspace->setObjectName(QStringLiteral("right_workspace"));
    right_workspace->setStyleSheet(theme::transparent_sheet(QStringLiteral("#right_workspace")));
    auto* ws = new QGridLayout(right_workspace);
    ws->setContentsMargins(0, 0, 0, 0);
    ws->setSpacing(0);
    ws->setColumnStretch(0, 1);
    // The channel bars keep at least 130. Row 1, the day editor, is the only row with a stretch
    // and so takes the spare height.
    ws->setRowMinimumHeight(0, 130);
    ws->setRowStretch(1, 1);
    // The simulation panel and the channel monitor are 90 and 85 high where the column has the
    // room; on a low screen they give up their spare height (down to what their contents need)
    // so that the day editor keeps its five lanes and its time axis.
    ws->addItem(new QSpacerItem(0, 90, QSizePolicy::Minimum, QSizePolicy::Maximum), 2, 0);
    // The spacer shares its cell with the monitor panel added further down. Its policy lets it
    // shrink but not grow, so 85 is a wish for the row's height and not a floor as
    // setRowMinimumHeight would make it.
    ws->addItem(new QSpacerItem(0, 85, QSizePolicy::Minimum, QSizePolicy::Maximum), 3, 0);
    grid->addWidget(held_in(workspace_cell, right_workspace), 1, 1);

    // Channel bars and day editor.
    QWidget* bars_cell = padding_holder(right_workspace, 0, 0, 0, 5);
    ws->addWidget(held_in(bars_cell, _make_channel_bars(bars_cell)), 0, 0);
    QWidget* editor_cell = padding_holder(right_workspace, 0, 5, 0, 5);
    ws->addWidget(held_in(editor_cell, _make_day_editor(editor_cell)), 1, 0);

    // Simulation panel.
    QWidget* sim_cell = padding_holder(right_workspace, 0, 5, 0, 0);
    sim_panel = new QFrame(sim_cell);
    sim_panel->setObjectName(QStringLiteral("sim_panel"));
    style_frame(sim_panel, theme::PANEL, 6);
    // The panel stops at 80 even where its row gets the full 90.
    sim_panel->setMaximumHeight(80);
    auto* sim_box = new QVBoxLayout(sim_panel);
    sim_box->setContentsMargins(0, 4, 0, 4);
    sim_box->setSpacing(0);
    lbl_sim_title = themed_label(sim_panel, QStringLiteral("Simulation – Daily Schedule"), theme::TEXT_MUTED, 11, true);
    lbl_sim_title->setObjectName(QStringLiteral("lbl_sim_title"));
    auto* title_row = new QHBoxLayout();
    title_row->setContentsMargins(15, 0, 15, 4);
    title_row->addWidget(lbl_sim_title, 0, Qt::AlignLeft);
    sim_box->addLayout(title_row);
    auto* controls = new QHBoxLayout();
    controls->setContentsMargins(25, 0, 20, 0);
    controls->setSpacing(0);
    lbl_sim_time = themed_label(sim_panel, QStringLiteral("00:00"), theme::ACCENT, 24, true);
    lbl_sim_time->setObjectName(QStringLiteral("lbl_sim_time"));
    // The time changes while a day plays, so it gets the same treatment as the toolbar readouts,
    // here with the panel's fill as its background.
    style_ticking_label(lbl_sim_time, theme::PANEL);
    controls->addWidget(lbl_sim_time);
    controls->addSpacing(25 + 10);
    btn_sim_play = new QPushButton(QStringLiteral("▶ PLAY"), sim_panel);
    btn_sim_play->setObjectName(QStringLiteral("btn_sim_play"));
    set_button_look(btn_sim_play, theme::card_look(theme::PLAY_IDLE.text));
    set_consolas(btn_sim_play, 11, true);
    btn_sim_play->setFixedSize(80, 28);
    connect(btn_sim_play, &QPushButton::clicked, this, guarded([this]() { toggle_simulation(); }));
    controls->addWidget(btn_sim_play);
    controls->addSpacing(10 + 10);
    lbl_sim_speed = themed_label(sim_panel, QStringLiteral("Speed:"), theme::TEXT_MUTED, 11, false);
    lbl_sim_speed->setObjectName(QStringLiteral("lbl_sim_speed"));
    controls->addWidget(lbl_sim_speed);
    controls->addSpacing(2 + 5);
    speed_cb = new QComboBox(sim_panel);
    speed_cb->setObjectName(QStringLiteral("speed_cb"));
    // Styled before it has entries: each new look or font lays out the entries of its list again.
    style_combo_box(speed_cb, 10);
    speed_cb->addItems({QStringLiteral("x1"), QStringLiteral("x8"), QStringLiteral("x32"), QStringLiteral("x64"),
                        QStringLiteral("x128"), QStringLiteral("x256")});
    // Only the listed speeds: no typing, and the wheel does not change the speed in passing.
    speed_cb->setEditable(false);
    // StrongFocus accepts Tab and clicks but not the wheel, so scrolling over the box does not
    // give it the focus either.
    speed_cb->setFocusPolicy(Qt::StrongFocus);
    speed_cb->installEventFilter(wheel_blocker(speed_cb));
    speed_cb->setCurrentText(QStringLiteral("x1"));
    speed_cb->setFixedSize(75, 24 + 4);
    // `activated` reports choices made by the user only. Setting the text from code, as above with
    // x1, does not call change_sim_speed.
    connect(speed_cb, &QComboBox::activated, this,
            [this](int index) { guarded_call([&] { change_sim_speed(speed_cb->itemText(index)); }, "Speed choice"); });
    controls->addWidget(speed_cb);
    // Takes up the free width and so pushes RESET to the right edge.
    controls->addStretch(1);
    btn_sim_reset = new QPushButton(QStringLiteral("📄 RESET"), sim_panel);
    btn_sim_reset->setObjectName(QStringLiteral("btn_sim_reset"));
    set_button_look(btn_sim_reset, theme::card_look(theme::WARNING));
    set_consolas(btn_sim_reset, 10, false);
    btn_sim_reset->setFixedSize(75, 24 + 4);
    connect(btn_sim_reset, &QPushButton::clicked, this, guarded([this]() { reset_simulation(); }));
    controls->addWidget(btn_sim_reset);
    sim_box->addLayout(controls);
    sim_box->addStretch(1);
    ws->addWidget(held_in(sim_cell, sim_panel), 2, 0);

    // Channel monitor.
    QWidget* monitor_cell = padding_holder(right_workspace, 0, 5, 0, 0);
    monitor_panel = new QFrame(monitor_cell);
    monitor_panel->setObjectName(QStringLiteral("monitor_panel"));
    // One colour for the frame, the bars' surroundings and the percent labels' background. They
    // have to agree, or the labels would show as patches on the panel.
    const QString monitor_fill = theme::DEEP;
    style_frame(monitor_panel, monitor_fill, 6);
    auto* mon = new QGridLayout(monitor_panel);
    mon->setContentsMargins(0, 0, 0, 0);
    mon->setSpacing(0);
    // The three lists run in parallel: entry i of each belongs to channel i. They start empty here
    // so that the loop's push_back calls keep index and channel in step.
    monitor_bars.clear();
    monitor_pct_labels.clear();
    monitor_name_labels.clear();
    for (int i = 0; i < NUM_CH; ++i) {
        mon->setColumnStretch(i, 1);
        auto* cell = new QWidget(monitor_panel);
        auto* col = new QVBoxLayout(cell);
        col->setContentsMargins(8, 4, 8, 4);
        col->setSpacing(1);
        const std::size_t ch = static_cast<std::size_t>(i);
        // Needs a project, with a name and a colour for each of the NUM_CH channels: at() throws
        // on a shorter list instead of reading past its end.
        auto* name = themed_label(cell, QString::fromStdString(project->ch_names.at(ch)), theme::TEXT_MUTED, 10, true);
        name->setObjectName(QStringLiteral("monitor_name"));
        col->addWidget(name, 0, Qt::AlignLeft);
        auto* bar = new LevelBar(cell, QColor(monitor_fill), QColor(theme::WINDOW),
                                 QColor(QString::fromStdString(project->ch_colors.at(ch))));
        // A range of 1000 gives the bar steps of a tenth of a percent: a value of 255 fills 25.5 %
        // of it.
        bar->setRange(0, 1000);
        bar->setValue(0);
        bar->setFixedHeight(10);
        col->addWidget(bar);
        auto* pct = themed_label(cell, QStringLiteral("0%"), theme::WHITE, 10, true);
        pct->setObjectName(QStringLiteral("monitor_pct"));
        style_ticking_label(pct, monitor_fill);
        col->addWidget(pct, 0, Qt::AlignCenter);
        mon->addWidget(cell, 0, i);
        monitor_bars.push_back(bar);
        monitor_pct_labels.push_back(pct);
        monitor_name_labels.push_back(name);
    }
    ws->addWidget(held_in(monitor_cell, monitor_panel), 3, 0);

    // Right sidebar.
    QWidget* right_cell = padding_holder(central, 5, 5, 15, 15);
    grid->addWidget(held_in(right_cell, _make_right_sidebar(right_cell)), 1, 2);
}

void VuvoDIVApp::_open_live_mix() {
    // The preview gets a function that reads the cursor minute and the active mode anew at each
    // call. It captures the window and not the mode, so a later change of mode or cursor shows up
    // in the preview.
    new LightPreviewWindow(this, project, [this]() {
        const int at = _cursor_minute();
        // Without an active mode the answer is still one value per channel, each 0, so the list
        // keeps its NUM_CH entries.
        if (!active_mode) return std::vector<int>(NUM_CH, 0);
        return active_mode->get_brightness_at(at);
    });
}

}  // namespace rc
