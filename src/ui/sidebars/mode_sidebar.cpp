/*
 * Builds the left column of the main window as one grid column of twelve rows, and later replaces
 * two parts of it: the slot buttons and the step list. Clicks leave as signals, apart from the
 * credential button, which calls a method of the sidebar; hover texts go through the window host's
 * tooltip. rebuild_profile_list makes the slot buttons from a project and remembers the active
 * one; the event filter and the scroll bar's range changes then bring that button into view once
 * the layout has placed it. The grid must exist before a step list is placed or the slots are
 * rebuilt.
 */
#include "ui/sidebars/mode_sidebar.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>

#include "common/console.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "ui/window_host.h"
#include "ui/editor/step_list.h"
#include "ui/theme/cyber_ui.h"

namespace rc {

namespace {

// The height passed in is nominal and the button gets 6 more: 18 becomes 24, 21 becomes 27, 26
// becomes 32. It is a fixed height, so no layout stretches or squeezes the button vertically.
QPushButton* make_button(QWidget* parent, const QString& text, const ButtonLook& look, int size, bool bold, int height,
                         bool consolas) {
    auto* button = new QPushButton(text, parent);
    set_button_look(button, look);
    if (consolas) set_consolas(button, size, bold);
    else set_default_font(button, size, bold);
    button->setFixedHeight(height + 6);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Adds the same 6 to the height as make_button, so 22 gives a field of 28. The font set here is a
// default: a caller that wants another sets it afterwards, as the address field does.
QLineEdit* make_entry(QWidget* parent, const QString& placeholder, int size, int height) {
    auto* entry = new QLineEdit(parent);
    entry->setPlaceholderText(placeholder);
    entry->setFixedHeight(height + 6);
    entry->setStyleSheet(theme::sidebar_entry_sheet());
    set_default_font(entry, size, false);
    return entry;
}

// The log view: 105 high, and higher where the sidebar has height to spare.
class LogView : public QTextEdit {
public:
    using QTextEdit::QTextEdit;
    // With 105 as hint and as minimum height, the view starts there and grows only from the spare
    // height its grid row receives.
    QSize sizeHint() const override { return {QTextEdit::sizeHint().width(), 105}; }
};

// The slot buttons' scroll area: as high as all of its buttons where there is room. (A scroll
// area's own size hint keeps the size its contents had when it first asked, and a new height of
// its contents goes no further than the area.)
class SlotScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The height follows the contents. Three slot buttons of 31 with two gaps of 8 and margins of
    // 3 above and below give 93 + 16 + 6 = 115, and a frameless area adds nothing to that.
    QSize sizeHint() const override {
        const QSize body = widget() ? widget()->sizeHint() : QSize();
        return {QScrollArea::sizeHint().width(), body.height() + 2 * frameWidth()};
    }
    // Its lowest height is the one set on it, not the room of two scroll bars.
    QSize minimumSizeHint() const override { return {QScrollArea::minimumSizeHint().width(), 0}; }

protected:
    // updateGeometry makes the enclosing layout ask for sizeHint again; without it the frame would
    // keep the height of the earlier buttons. The event still goes on to the base class, which has
    // its own work to do with it.
    bool viewportEvent(QEvent* event) override {
        // The buttons' layout changed (buttons added, shown or removed): the frame follows.
        if (event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::viewportEvent(event);
    }
};

// Glow on hover: border width 2 and the enter colour; back to 1 and the leave colour.
void add_glow(QPushButton* button, const QString& enter_color, const QString& leave_color) {
    // The closures run long after this function has returned, so they hold copies of the colours
    // rather than the references passed in.
    add_hover_handlers(
        button, [button, enter_color](const QPoint&) { set_button_glow(button, 2, enter_color); },
        [button, leave_color]() { set_button_glow(button, 1, leave_color); });
}

}  // namespace

// The host is kept as a reference and not owned, so it has to outlive the sidebar. It is bound
// before _build_ui runs, which already hands it to the first step list.
ModernModeSidebar::ModernModeSidebar(QWidget* parent, WindowHost& app_) : QFrame(parent), app(app_) {
    style_frame(this, theme::SIDEBAR, 12);
    _build_ui();
}

// Runs once, from the constructor, as a widget takes only one layout. Rows 0 to 4 hold the device,
// status and address blocks, 5 to 7 the slots, 8 and 9 the steps, 10 and 11 the log;
// place_step_list relies on row 9.
void ModernModeSidebar::_build_ui() {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(0, 1);
    // A cell with horizontal padding 15 and the given vertical padding.
    auto place = [grid](QWidget* w, int row, int top, int bottom, Qt::Alignment align = {}) {
        // The holder is created under the widget's present parent, so the widget must already have
        // the sidebar as its parent when it is placed.
        grid->addWidget(held_in(padding_holder(w->parentWidget(), 15, top, 15, bottom), w, align), row, 0);
    };
    // A box with styled children is built in its cell's holder from the start: moving it there
    // would polish them all once more.
    auto cell = [this](int top, int bottom) { return padding_holder(this, 15, top, 15, bottom); };
    // The counterpart for boxes already built inside their holder: pass the holder the box was
    // created in, not a new one.
    auto place_held = [grid](QWidget* holder, QWidget* w, int row) { grid->addWidget(held_in(holder, w), row, 0); };

    // Device block.
    lbl_gerat_header = themed_label(this, QStringLiteral("DEVICE"), theme::TEXT_MUTED, 9, true, false);
    place(lbl_gerat_header, 0, 12, 0, Qt::AlignLeft);

    QWidget* net_cell = cell(2, 2);
    auto* net_hdr = new QWidget(net_cell);
    auto* net_grid = new QGridLayout(net_hdr);
    net_grid->setContentsMargins(0, 0, 0, 0);
    net_grid->setSpacing(0);
    net_grid->setColumnStretch(0, 1);
    lbl_dev = themed_label(net_hdr, QStringLiteral("VuvoDIV Ziziv Udur (v3.0)"), theme::ACCENT, 12, true, false);
    net_grid->addWidget(lbl_dev, 0, 0, Qt::AlignLeft);
    btn_toggle_wifi_view = make_button(net_hdr, QStringLiteral("⚙ WiFi Config"),
                                       theme::wifi_toggle_look(false), 9,
                                       true, 18, false);
    btn_toggle_wifi_view->setMinimumWidth(75);
    // A disabled button emits no clicks, so wifi_config_clicked stays silent until something
    // enables the button.
    btn_toggle_wifi_view->setEnabled(false);
    net_grid->addWidget(btn_toggle_wifi_view, 0, 1, Qt::AlignRight);
    gui_network_title = themed_label(net_hdr, QString(), theme::TEXT_DIM, 10, true, false);
    net_grid->addWidget(gui_network_title, 1, 1, Qt::AlignRight);
    gui_network_ssid = themed_label(net_hdr, QString(), theme::ACCENT, 9, true, false);
    net_grid->addWidget(gui_network_ssid, 2, 1, Qt::AlignRight);
    // The text is asked for at each hover instead of being stored at build time, so the host
    // decides the wording at that moment.
    add_hover_handlers(
        btn_toggle_wifi_view, [this](const QPoint& p) { app.show_tooltip(p, app.tooltip_text("tt_wifi")); },
        [this]() { app.hide_tooltip(); });
    place_held(net_cell, net_hdr, 1);
    connect(btn_toggle_wifi_view, &QPushButton::clicked, this, guarded([this]() {
        emit wifi_config_clicked();
    }));

    // Status block.
    QWidget* status_cell = cell(2, 4);
    f_status_indicators = new QFrame(status_cell);
    auto* status_row = new QHBoxLayout(f_status_indicators);
    status_row->setContentsMargins(0, 0, 0, 0);
    status_row->setSpacing(0);
    lbl_status_weather = themed_label(f_status_indicators, QStringLiteral("🛰️ WEATHER ON"), theme::ACCENT, 9, true);
    lbl_status_fade = themed_label(f_status_indicators, QStringLiteral("🌓 FADE ON"), theme::ACCENT, 9, true);
    status_row->addWidget(lbl_status_weather);
    status_row->addSpacing(12);
    status_row->addWidget(lbl_status_fade);
    // The trailing stretch takes the remaining width and keeps both indicators together at the
    // left.
    status_row->addStretch(1);
    place_held(status_cell, f_status_indicators, 2);

    // Address block.
    ip_lbl_title = themed_label(this, QStringLiteral("CONTROLLER IP ADDRESS:"), theme::TEXT_HINT, 9, true, false);
    place(ip_lbl_title, 3, 6, 0, Qt::AlignLeft);
    QWidget* ip_cell = cell(4, 4);
    ip_container = new QFrame(ip_cell);
    auto* ip_box = new QVBoxLayout(ip_container);
    ip_box->setContentsMargins(0, 0, 0, 0);
    ip_box->setSpacing(0);
    ip_entry = make_entry(ip_container, QStringLiteral("192.168.4.1"), 11, 22);
    // Has to follow make_entry, which has just set the default font on the field.
    ip_entry->setFont(ui_font(QStringLiteral("Courier New"), 11));
    // The address is real text and not just the placeholder: an untouched field already yields it
    // when read. The placeholder shows only after the user has emptied the field.
    ip_entry->insert(QStringLiteral("192.168.4.1"));
    ip_box->addWidget(ip_entry);
    ip_box->addSpacing(6 + 4);
    btn_hw_setup = make_button(ip_container, QStringLiteral("🔌 VuvoDIV Setup"),
                               theme::neon_look(theme::NEON, theme::GREEN_HOVER, theme::ACCENT, theme::ACCENT, 6),
                               11, true, 26, true);
    connect(btn_hw_setup, &QPushButton::clicked, this, guarded([this]() { emit setup_clicked(); }));
    ip_box->addWidget(btn_hw_setup);
    ip_box->addSpacing(2);
    place_held(ip_cell, ip_container, 4);
    QPointer<ModernModeSidebar> self(this);
    // Emitting during construction would reach nobody, since the window can connect to the signal
    // only once the sidebar exists. The delay lets the constructor return first, and the event
    // loop has to be running for the signal to come at all.
    QTimer::singleShot(50, this, [self]() {
        if (self) guarded_call([&] { emit self->setup_button_due(); }, "Setup button relabel");
    });
    add_glow(btn_hw_setup, theme::GREEN_GLOW, theme::ACCENT);

    // Wi-Fi credential frame: built, not placed.
    wifi_config_frame = new QFrame(this);
    style_frame(wifi_config_frame, theme::SIDEBAR_INSET_BLUE, 6);
    auto* wifi_box = new QVBoxLayout(wifi_config_frame);
    wifi_box->setContentsMargins(10, 3, 10, 5);
    wifi_ssid_entry = make_entry(wifi_config_frame, QStringLiteral("WLAN Name (SSID)"), 10, 22);
    add_hover_handlers(
        wifi_ssid_entry, [this](const QPoint& p) { app.show_tooltip(p, app.tooltip_text("tt_ssid_input")); },
        [this]() { app.hide_tooltip(); });
    wifi_pass_entry = make_entry(wifi_config_frame, QStringLiteral("WLAN Passwort"), 10, 22);
    wifi_pass_entry->setEchoMode(QLineEdit::Password);
    add_hover_handlers(
        wifi_pass_entry, [this](const QPoint& p) { app.show_tooltip(p, app.tooltip_text("tt_pass_input")); },
        [this]() { app.hide_tooltip(); });
    btn_provision = make_button(wifi_config_frame, QStringLiteral("📡 Send Credentials"),
                                theme::flat_look(theme::CARD, theme::ACCENT), 10,
                                true, 22, false);
    // This click calls the sidebar's own method directly, where the other buttons emit a signal.
    connect(btn_provision, &QPushButton::clicked, this, guarded([this]() { provision_wifi_to_hardware(); }));
    add_hover_handlers(
        btn_provision, [this](const QPoint& p) { app.show_tooltip(p, app.tooltip_text("tt_send_cred")); },
        [this]() { app.hide_tooltip(); });
    wifi_box->addWidget(wifi_ssid_entry);
    wifi_box->addWidget(wifi_pass_entry);
    wifi_box->addWidget(btn_provision);
    // The frame is a child of the sidebar without a grid cell. Left unhidden it would appear with
    // the sidebar at the top left corner, over the device block. wifi_view_open records the same
    // closed state.
    wifi_config_frame->hide();
    wifi_view_open = false;

    // Slot block.
    lbl_modi_header = themed_label(this, QStringLiteral("MODI"), theme::TEXT_MUTED, 10, true, false);
    place(lbl_modi_header, 5, 4, 0, Qt::AlignLeft);
    list_container = new QFrame(this);
    style_frame(list_container, theme::DEEP, 6, theme::SUBTLE, 1);
    // The height of the empty list. rebuild_profile_list drops this minimum to 0 as soon as there
    // are slots, and the scroll area's own minimum then sets the limit.
    list_container->setMinimumHeight(68);
    // The slot buttons scroll inside the frame where the sidebar has less room than they need.
    auto* frame_box = new QVBoxLayout(list_container);
    frame_box->setContentsMargins(1, 1, 1, 1);
    slot_scroll = new SlotScrollArea(list_container);
    // The body takes the width of the viewport. The slot buttons depend on that, because their
    // size policy ignores their own width hint.
    slot_scroll->setWidgetResizable(true);
    slot_scroll->setFrameShape(QFrame::NoFrame);
    slot_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    slot_scroll->setStyleSheet(theme::transparent_sheet(QStringLiteral("QScrollArea")));
    auto* slot_body = new QWidget(slot_scroll);
    // The name lets the sheet below select this one widget; a plain QWidget rule would reach the
    // slot buttons inside it as well.
    slot_body->setObjectName(QStringLiteral("slot_list_body"));
    slot_body->setStyleSheet(theme::transparent_sheet(QStringLiteral("QWidget#slot_list_body")));
    auto* list_box = new QVBoxLayout(slot_body);
    list_box->setContentsMargins(7, 3, 7, 3);
    list_box->setSpacing(8);
    // When the body is higher than its buttons they stay packed at the top instead of spreading
    // over the height.
    list_box->setAlignment(Qt::AlignTop);
    // The body needs its layout before it is handed over, or the scroll area would not show it
    // properly. From here on the area owns the body, and rebuild_profile_list fetches both body
    // and layout back through it.
    slot_scroll->setWidget(slot_body);
    // At least one slot button shows; the frame is as high as all of them where there is room.
    slot_scroll->setMinimumHeight(25 + 6 + 3 + 3);
    frame_box->addWidget(slot_scroll);
    // The active slot stays in view as the buttons get their places and the frame its height.
    connect(slot_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this]() { show_active_slot(); });
    place(list_container, 6, 1, 4);

    QWidget* bf_cell = cell(0, 0);
    auto* bf = new QWidget(bf_cell);
    auto* bf_grid = new QGridLayout(bf);
    bf_grid->setContentsMargins(0, 0, 0, 0);
    bf_grid->setSpacing(2);
    bf_grid->setColumnStretch(0, 1);
    bf_grid->setColumnStretch(1, 1);
    // One row describes one slot action. `field` is the address of the sidebar's own pointer, so
    // the loop can store the new button there, and `signal` is the member function its click
    // calls.
    struct SlotAction {
        QPushButton** field;
        int row, col;
        const char* text;
        theme::SlotAction look;
        void (ModernModeSidebar::*signal)();
        const char* tooltip;
    };
    const SlotAction actions[] = {
        {&btn_slot_new, 0, 0, "📄 NEW PRESET", theme::SlotAction::New, &ModernModeSidebar::add_mode_clicked,
         "Create a fresh 5-channel JSON preset slot inside your active workspace"},
        {&btn_slot_name, 0, 1, "✏️ RENAME", theme::SlotAction::Rename, &ModernModeSidebar::rename_mode_clicked,
         "Rename the currently active light profile slot in RAM"},
        {&btn_slot_delete, 1, 0, "❌ DELETE", theme::SlotAction::Delete, &ModernModeSidebar::delete_mode_clicked,
         "Wipe the active preset from workspace (Does not delete your hard backups!)"},
        {&btn_slot_copy, 1, 1, "■ COPY", theme::SlotAction::Copy, &ModernModeSidebar::copy_mode_clicked,
         "Duplicate active profile instantly to create variations safely"},
    };
    for (const SlotAction& a : actions) {
        const theme::SlotActionLook look = theme::slot_action_look(a.look);
        QPushButton* b = make_button(bf, QString::fromUtf8(a.text),
                                     theme::neon_look(theme::NEON, look.hover, look.border, look.text),
                                     11, true, 21, true);
        // Copied out of the row because the table is local and gone by the time a click comes.
        auto signal = a.signal;
        connect(b, &QPushButton::clicked, this, guarded([this, signal]() { emit(this->*signal)(); }));
        bf_grid->addWidget(b, a.row, a.col);
        add_glow(b, look.glow, look.text);
        *a.field = b;
    }
    place_held(bf_cell, bf, 7);

    // Step block. The header and the fixed box lie under the step-count label and the step list.
    lbl_steps_header = themed_label(this, QStringLiteral("TIME STEPS (12 Steps)"), theme::TEXT_MUTED, 10, true, false);
    lbl_steps_header->hide();
    steps_box_fix = new QFrame(this);
    steps_box_fix->setMinimumHeight(270);
    steps_box_fix->hide();
    // A second pass over the same table; it needs the fields that the first loop filled. Each
    // button thereby gets a tooltip pair of hover handlers besides its glow pair. These tips are
    // fixed texts, not looked up through the host.
    for (const SlotAction& a : actions) {
        const QString tip = QString::fromUtf8(a.tooltip);
        add_hover_handlers(
            *a.field, [this, tip](const QPoint& p) { app.show_tooltip(p, tip); }, [this]() { app.hide_tooltip(); });
    }
    lbl_zeit_title = themed_label(this, QStringLiteral("TIME STEPS (0)"), theme::TEXT_MUTED, 10, true);
    place(lbl_zeit_title, 8, 8, 0, Qt::AlignLeft);
    place_step_list(new ModernStepList(this, &app));

    // Log block.
    lbl_status_log = themed_label(this, QStringLiteral("STATUS / LOG"), theme::TEXT_MUTED, 10, true);
    place(lbl_status_log, 10, 8, 0, Qt::AlignLeft);
    log_box = new LogView(this);
    log_box->setReadOnly(true);
    // Without this, the document would keep an undo history for text the user cannot edit, growing
    // with the log.
    log_box->setUndoRedoEnabled(false);
    log_box->setMinimumHeight(105);
    log_box->setLineWrapMode(QTextEdit::WidgetWidth);
    // Comes after setReadOnly, which sets interaction flags of its own and would overwrite these.
    log_box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    log_box->setStyleSheet(theme::log_sheet());
    log_box->setFont(ui_font(QStringLiteral("Consolas"), 13));
    place(log_box, 11, 0, 12);

    // Clears every row before two of them get a stretch, so the slot frame in row 6 takes no share
    // of the spare height. With equal factors, 100 spare pixels are divided evenly between rows 9
    // and 11 as far as their contents allow.
    for (int r = 0; r <= 11; ++r) grid->setRowStretch(r, 0);
    // Spare height goes to the step list and the log view alike.
    grid->setRowStretch(9, 1);
    grid->setRowStretch(11, 1);
}

// Each list sits in a holder of its own, and replacing a list discards the whole old holder with
// the old list inside. Pointers to the previous list must not be used afterwards. The cast relies
// on the grid that _build_ui installed.
void ModernModeSidebar::place_step_list(ModernStepList* list) {
    auto* grid = static_cast<QGridLayout*>(layout());
    if (step_list) {
        QWidget* old_holder = step_list->parentWidget();
        // A list lying directly in the sidebar has the sidebar as its parent, which must not be
        // deleted. Deletion of a real holder is deferred, so an event handler of the old list can
        // still finish.
        if (old_holder && old_holder != this) {
            grid->removeWidget(old_holder);
            old_holder->deleteLater();
        }
    }
    QWidget* holder = padding_holder(this, 15, 2, 15, 2);
    grid->addWidget(held_in(holder, list), 9, 0);
    // Widgets added to a parent that is already visible stay hidden until shown, which matters
    // when a list is replaced at run time.
    holder->show();
    list->show();
    step_list = list;
}

// A mode whose is_uploaded has no value counts as synced; only an explicit false gives the
// warning. Any language other than "de" gets the English text.
QString ModernModeSidebar::slot_hover_text(const Mode& mode) const {
    const bool german = app.language() == "de";
    if (mode.is_uploaded.value_or(true)) {
        return german ? QStringLiteral("✓ SYNCHRONISIERT: Dieses Profil ist bereits auf dem VuvoDIV-Controller gespeichert.")
                      : QStringLiteral("✓ SYNCED: This profile is already stored on your VuvoDIV controller.");
    }
    return german ? QStringLiteral("⚠️ NICHT SYNCHRONISIERT: Dieses Profil existiert nur im RAM.\n"
                                   "Drücke ⚡ HOCHLADEN, um es permanent auf dem VuvoDIV-Controller zu speichern!")
                  : QStringLiteral("⚠️ NOT SYNCED: This profile exists only in RAM.\n"
                                   "Press ⚡ UPLOAD to save it permanently to the VuvoDIV controller!");
}

// Does nothing without an active button. The pointer is a QPointer and turns null when its button
// is destroyed; a button retired by a rebuild is already hidden before that and is passed over
// too.
void ModernModeSidebar::show_active_slot() {
    if (active_slot_button_ && !active_slot_button_->isHidden()) slot_scroll->ensureWidgetVisible(active_slot_button_, 0, 0);
}

// Only watches: the event goes on to the base class and is not swallowed. The comparison with the
// current active button ignores earlier ones that still carry the filter while they wait for
// deletion.
bool ModernModeSidebar::eventFilter(QObject* watched, QEvent* event) {
    // A new active slot button gets its place and size when the list lays out its buttons: the
    // list follows it there.
    if (watched == active_slot_button_ &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
        show_active_slot();
    return QFrame::eventFilter(watched, event);
}

void ModernModeSidebar::rebuild_profile_list(const ProjectPtr& project) {
    // A focused slot button that goes would hand the focus down the list, and the list would
    // scroll to each button the focus passes on its way.
    QWidget* focused = QApplication::focusWidget();
    if (focused && slot_scroll->widget()->isAncestorOf(focused)) focused->clearFocus();
    // Deletion is deferred because a rebuild may be started from the click of one of these very
    // buttons. Hiding them at once takes them out of the layout, so they use no room beside the
    // new ones.
    for (QPushButton* b : mode_buttons) {
        b->hide();
        b->deleteLater();
    }
    mode_buttons.clear();

    console_line(QStringLiteral("🔥 REBUILD PROFILE LIST INPUT:"));
    console_line(QStringLiteral("🚨 REBUILD OBJEKT: %1").arg(reinterpret_cast<quintptr>(project.get()), 0, 16));
    // A copy of the list, so the buttons keep passing the slots as they were now even if the
    // project's list changes later. A null project gives an empty list and thus no buttons.
    const std::vector<ModePtr> modes = project ? project->modes : std::vector<ModePtr>{};
    console_line(QStringLiteral("🚨 MODES OBJEKT: %1 modes").arg(modes.size()));
    console_line(QStringLiteral("🚨 MODES COUNT: %1").arg(modes.size()));

    // 68 high while empty, otherwise as high as the stacked slot buttons.
    list_container->setMinimumHeight(modes.empty() ? 68 : 0);
    QWidget* slot_body = slot_scroll->widget();
    auto* box = static_cast<QVBoxLayout*>(slot_body->layout());
    QPushButton* active_button = nullptr;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const ModePtr mode = modes[i];
        const int index = static_cast<int>(i);
        const QString name = QString::fromStdString(mode->name);
        console_line(QStringLiteral("🔥 BUTTON BUILD: %1 %2").arg(index).arg(name));
        // The highlight is settled here, at build time: after a change of slot it moves only with
        // another rebuild. If the current slot lies outside the list, no button is active.
        const bool active = index == app.current_slot();
        // Active outranks the other two states, so an active slot without steps looks active, not
        // empty.
        const theme::SlotLook slot =
            theme::slot_look(active ? theme::SlotState::Active : !mode->steps.empty() ? theme::SlotState::Filled : theme::SlotState::Empty);
        // Shown numbers start at 1, so index 0 reads "Slot 1: ...". The name goes in last, so a
        // percent sign with a digit in it is not taken for a place marker.
        QString label = QStringLiteral("Slot %1: %2").arg(index + 1).arg(name);
        // A button reads a single ampersand as the mark of a shortcut key. "Day & Night" becomes
        // "Day && Night" here and shows as "Day & Night".
        label.replace(QLatin1Char('&'), QLatin1String("&&"));
        // A long slot name is cut with "…" at the button's edge instead of widening the sidebar.
        auto* b = new ElidingButton(label, slot_body);
        b->set_whole_tooltip(QString(), false);  // the hover shows the window's own tooltip
        if (active) active_button = b;
        ButtonLook look{slot.face, theme::BORDER, QString(), slot.text, 0, 4};
        set_button_look(b, look);
        // Appended to the present sheet, as setStyleSheet replaces everything: setting the
        // alignment rule alone would drop the look applied just before.
        b->setStyleSheet(b->styleSheet() + theme::left_text_sheet(QLatin1Char('#') + b->objectName(), 8));
        set_consolas(b, 11, true);
        b->setFixedHeight(25 + 6);
        // The label's width has no say in the layout: the button takes whatever width the sidebar
        // offers and cuts its text to fit.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        b->setProperty("slot_active", active);
        // The list and the index belong together. A receiver has to apply the index to the list it
        // is given, because the project's own list may have changed since.
        connect(b, &QPushButton::clicked, this, guarded([this, modes, index]() { emit slot_clicked(modes, index); }));
        add_press_handler(b, Qt::RightButton | Qt::MiddleButton, [this, mode](const QPoint&) {
            // Turns the name into a key: "Coral Reef" gives "coral_reef", and an unnamed mode
            // gives "custom". The name is read at the press, so a renamed mode yields its new key
            // without a rebuild.
            QString key = mode->name.empty() ? QStringLiteral("custom") : QString::fromStdString(mode->name).toLower();
            key.replace(QLatin1Char(' '), QLatin1Char('_'));
            emit slot_settings_requested(key.toStdString(), mode);
        });
        // A cut label shows whole above the hover text.
        add_hover_handlers(
            b,
            [this, mode, b](const QPoint& p) {
                // The sync state is read from the mode at each hover, so an upload shows in the
                // text without a rebuild.
                app.show_tooltip(p, (b->isVisible() && b->cut() ? b->whole_text() + QLatin1Char('\n') : QString()) + slot_hover_text(*mode));
            },
            [this]() { app.hide_tooltip(); });
        box->addWidget(b);
        mode_buttons.push_back(b);
    }

    _execute_brute_force_lock();
    QPointer<ModernModeSidebar> self(this);
    // Stored before the filter goes on, since eventFilter recognises the button by this pointer.
    // The button gets its final place only when the layout runs, and the filter then scrolls to
    // it. With no active slot this is null and nothing is scrolled.
    active_slot_button_ = active_button;
    if (active_button) {
        active_button->installEventFilter(this);
        show_active_slot();
    }
    // Rebuilds in quick succession leave several passes pending. That does no harm, as each pass
    // only sets the same fixed texts and colours.
    for (int delay : {150, 800}) {
        QTimer::singleShot(delay, this, [self]() {
            if (self) self->_execute_brute_force_lock();
        });
    }
}

// Overwrites whatever text the four buttons carry. The texts repeat those in _build_ui, so a
// wording has to be changed in both tables, or the next rebuild brings the old one back.
void ModernModeSidebar::_execute_brute_force_lock() {
    try {
        const struct {
            QPushButton* button;
            const char* text;
            theme::SlotAction look;
        } rows[] = {
            {btn_slot_new, "📄 NEW PRESET", theme::SlotAction::New},
            {btn_slot_name, "✏️ RENAME", theme::SlotAction::Rename},
            {btn_slot_delete, "❌ DELETE", theme::SlotAction::Delete},
            {btn_slot_copy, "■ COPY", theme::SlotAction::Copy},
        };
        for (const auto& row : rows) {
            if (!row.button) continue;
            row.button->setText(QString::fromUtf8(row.text));
            set_button_text_color(row.button, theme::slot_action_look(row.look).text);
        }
    } catch (...) {
        // The first failure ends this pass; the later passes run as scheduled.
    }
}

// The credential frame's behaviour belongs to the controller link; until it exists the
// buttons skip their step.

}  // namespace rc
