/*
 * Holds the small windows around the controller link: a manual clock, the choice of the active
 * template with its success toast, and the question before a wipe. The clock and the wipe question
 * do no network work themselves; they hand the result on through a signal or a callback. The
 * template selector sends its choice in a background job and handles the answer in the function it
 * passes to progress, where widgets are touched. Since a window can be closed while its job or
 * timer is pending, those late functions hold guarded pointers and test them first.
 */
#include "ui/link/link_popups.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "common/console.h"
#include "common/jobs.h"
#include "link/clock.h"
#include "link/controller_http.h"
#include "ui/link/window_network_manager.h"
#include "ui/window_host.h"
#include "ui/theme/cyber_messagebox.h"
#include "ui/theme/cyber_ui.h"

namespace rc {

namespace {

QLabel* plain_label(QWidget* parent, const QString& text, const QString& color, int size, bool bold) {
    auto* l = new QLabel(parent);
    set_label_text(l, text);
    set_consolas(l, size, bold);
    l->setStyleSheet(theme::label_sheet(color));
    return l;
}

QPushButton* look_button(QWidget* parent, const QString& text, const ButtonLook& look, int size, int height) {
    // A single ampersand in a button text marks a shortcut key and is not drawn, so each one is
    // doubled: "A & B" is passed as "A && B" and shows as "A & B". The replacement works on a copy
    // because replace changes its string in place.
    auto* b = new QPushButton(QString(text).replace(QLatin1Char('&'), QLatin1String("&&")), parent);
    set_button_look(b, look);
    set_consolas(b, size, true);
    b->setFixedHeight(height);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

// ---- Manual clock -------------------------------------------------------------------------------

ManualTimePopup::ManualTimePopup(WindowHost& app, QWidget* parent) : QDialog(parent), app_(app) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("🕒 Manuelle Zeit-Synchronisation"));
    setFixedSize(400, 450);
    setStyleSheet(theme::dialog_sheet(QStringLiteral("QDialog")));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(20, 15, 20, 15);
    auto* heading = plain_label(this, QStringLiteral("MANUELLE DATUM- & ZEITSTEUERUNG"), theme::WARNING, 11, true);
    heading->setAlignment(Qt::AlignCenter);
    box->addWidget(heading);
    cal = new QCalendarWidget(this);
    cal->setSelectionMode(QCalendarWidget::SingleSelection);
    cal->setSelectedDate(QDate::currentDate());
    cal->setStyleSheet(theme::calendar_sheet());
    // The weekday row takes its colours from these formats, not from the style sheet; the week
    // numbers are of no use here.
    cal->setFont(ui_font(QStringLiteral("Segoe UI"), 12, false));
    cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    QTextCharFormat header;
    header.setBackground(QColor(theme::WINDOW));
    header.setForeground(QColor(theme::TEXT_LIGHT));
    header.setFontWeight(QFont::Bold);
    cal->setHeaderTextFormat(header);
    // Only the text colour is set here, so Saturday and Sunday keep the bold type and the
    // background of the header format in the weekday row.
    QTextCharFormat weekend;
    weekend.setForeground(QColor(theme::DANGER_PINK));
    cal->setWeekdayTextFormat(Qt::Saturday, weekend);
    cal->setWeekdayTextFormat(Qt::Sunday, weekend);
    box->addWidget(cal, 1);
    auto* row = new QHBoxLayout();
    row->addWidget(plain_label(this, QStringLiteral("Uhrzeit (HH:MM):"), theme::TEXT, 11, false));
    entry_time = new QLineEdit(this);
    entry_time->setFixedWidth(80);
    set_consolas(entry_time, 12, false);
    entry_time->setStyleSheet(theme::subtle_entry_sheet(4));
    // Prefilled in the form the parser is given on saving, so the current time can be sent without
    // typing.
    entry_time->setText(QTime::currentTime().toString(QStringLiteral("HH:mm")));
    row->addWidget(entry_time);
    row->addStretch(1);
    box->addLayout(row);
    btn_save = look_button(this, QStringLiteral("💾 Zeit an VuvoDIV übertragen"),
                           ButtonLook{theme::ACCENT, theme::ACCENT_HOVER, theme::ACCENT, theme::DIALOG},
                           11, 32);
    box->addWidget(btn_save);
    connect(btn_save, &QPushButton::clicked, this, guarded([this] { save_manual_time(); }));
}

void ManualTimePopup::save_manual_time() {
    const QDate date = cal->selectedDate();
    const std::optional<std::pair<int, int>> hm = parse_manual_time(entry_time->text().toStdString());
    // A bad date or time only logs a message. The window stays open with the entry unchanged, so
    // the user can correct it.
    if (!date.isValid() || !hm) {
        app_.log_message(QStringLiteral("❌ Zeit-Format ungültig! Bitte HH:MM eingeben."), QStringLiteral("err"));
        return;
    }
    // The entry has no seconds, so they are set to 0: 14 and 30 give 14:30:00.
    const QTime time(hm->first, hm->second, 0);
    const Json payload = time_sync_payload(date, time);
    app_.log_message(QStringLiteral("🕒 Manuelle Zeit gesetzt: ") + date.toString(QStringLiteral("dd.MM.yyyy")) +
                         QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss")),
                     QStringLiteral("ok"));
    // The popup does not send the time itself; whoever is connected to this signal gets the
    // payload. It is emitted before close because closing leads to the deletion of this object.
    emit time_chosen(payload);
    close();
}

// ---- Template selector --------------------------------------------------------------------------

TemplateSelector::TemplateSelector(WindowHost& app, WindowNetworkManager* link, QWidget* parent, std::string address,
                                   const QStringList& names, const std::optional<QString>& active)
    : QDialog(parent), app_(app), link_(link), address_(std::move(address)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("◉ SET ACTIVE TEMPLATE"));
    setFixedSize(430, 360);
    // One style for every radio button, set once on the window (a style per button costs a parse
    // each, which long lists cannot afford).
    setStyleSheet(theme::template_selector_sheet());
    auto* box = new QVBoxLayout(this);
    box_ = box;
    box->setContentsMargins(30, 20, 30, 10);
    auto* heading = plain_label(this, QStringLiteral("◉ SELECT ACTIVE TEMPLATE"), theme::VIOLET_TEXT, 15, true);
    heading->setAlignment(Qt::AlignCenter);
    box->addWidget(heading);
    box->addSpacing(10);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    pending_ = names;
    active_ = active;
    // The heading and the spacing are the two items so far, so the first row goes in at index 2
    // and the next at 3. The stretch, the button and the lower spacing added below are pushed down
    // by each insertion.
    next_index_ = box->count();
    box->addStretch(1);
    btn_confirm = look_button(this, QStringLiteral("◉ SET ACTIVE TEMPLATE"),
                              ButtonLook{theme::NEON_FACE, theme::VIOLET_DEEP, theme::VIOLET, theme::VIOLET_TEXT, 2, 4},
                              12, 35);
    btn_confirm->setFixedWidth(240);
    box->addWidget(btn_confirm, 0, Qt::AlignHCenter);
    box->addSpacing(15);
    connect(btn_confirm, &QPushButton::clicked, this, guarded([this] { confirm(); }));
    // What the heading, the button and the margins leave of the fixed height is the room for rows.
    room_ = height() - box->sizeHint().height();
    // Must stay last: the rows need the group, the pending names, the insert position and the room
    // worked out above.
    add_radios();
}

void TemplateSelector::add_radios() {
    // Thousands of names arrive in batches (make_rows_in_batches). The window does not scroll, so
    // only the rows that fit under the heading are laid out; the others are made (and the active
    // one selected) but stay hidden. A layout of thousands of rows would be laid out anew, every
    // row moved, for each batch.
    make_rows_in_batches(
        this, pending_.size(),
        [this](qsizetype i) {
            // The reference points into pending_, which therefore must stay unchanged until the
            // batches are done; the finishing function clears it.
            const QString& name = pending_[i];
            console_line(QStringLiteral("🟣 RADIO: ") + name);
            auto* radio = new QRadioButton(QString(name).replace(QLatin1Char('&'), QLatin1String("&&")), this);
            // Keeps the name as it was given, because the caption has its ampersands doubled.
            // selected_template reads this property and not the text.
            radio->setProperty("template_name", name);
            set_consolas(radio, 12, false);
            if (active_ && *active_ == name) radio->setChecked(true);
            group_->addButton(radio);
            radios << radio;
            // The height is measured only while there is room, which spares the size calculation
            // for the hidden rows. A negative layout spacing counts as 0.
            const int row_height = room_ > 0 ? radio->sizeHint().height() + std::max(0, box_->spacing()) : 0;
            // The first test is needed because a full window has room 0 and row height 0, which
            // would pass the second test alone.
            if (room_ > 0 && room_ >= row_height) {
                room_ -= row_height;
                box_->insertWidget(next_index_++, radio, 0, Qt::AlignLeft);
            } else {
                // Once one row does not fit, no later one is laid out either, even a lower one, so
                // the visible rows are the unbroken start of the list. With 100 px and rows of 30
                // px, three rows leave 10 px; the fourth sets the room to 0 and is hidden.
                room_ = 0;
                // Without the explicit hide, a radio button outside the layout would appear at the
                // window's top left corner when the window is shown.
                radio->hide();
            }
            return true;
        },
        [this](qsizetype) { pending_.clear(); });
}

// The names are kept until the last batch is done and then dropped together, so an empty list
// means that all radio buttons exist. A selector opened with no names is complete from the start.
bool TemplateSelector::complete() const { return pending_.isEmpty(); }

// Gives an empty string when nothing is checked. confirm treats that as no selection, so a
// template with an empty name cannot be activated.
QString TemplateSelector::selected_template() const {
    QAbstractButton* b = group_->checkedButton();
    return b ? b->property("template_name").toString() : QString();
}

void TemplateSelector::confirm() {
    const QString choice = selected_template();
    if (choice.isEmpty()) {
        showwarning(QStringLiteral("NO SELECTION"), QStringLiteral("⚠️ Please select a template."), this);
        return;
    }
    console_line(QStringLiteral("⭐ ACTIVE TEMPLATE: ") + choice);
    // Without a link the choice is only written to the console, and the window stays open.
    if (!link_) return;
    Json selection = Json::object();
    selection["template"] = choice.toStdString();
    const std::string body = compact_json(selection, false);
    // A local copy, so that the job carries the address by value. Capturing the member would
    // capture this window, which may be deleted while the request runs.
    const std::string address = address_;
    // Blocks a second request from this window while the first one is pending. The result function
    // enables the button again whatever the outcome.
    btn_confirm->setEnabled(false);
    // This pointer becomes null when the window is deleted, so the result function can tell
    // whether there is still a window to update.
    QPointer<TemplateSelector> self(this);
    HostPointer app(&app_);
    start_job(HardwareNetworkManager::REQUEST_JOB, link_->request_jobs(),
              [address, body, self, app, choice](const StopToken&, const JobProgress& progress) {
        const HttpResponse res = controller_http("POST", address, "/api/set_active_template", body, 5.0);
        // The response is captured by value because this function may run after the job's own
        // variables are gone.
        progress([res, self, app, choice] {
            // The board may have switched its template even when the pop-up was closed meanwhile:
            // the outcome is then told against the main window.
            if (!self && !app) return;
            // The test above makes sure that at least one of the two exists, so the main window is
            // there whenever the popup is not.
            QWidget* parent = self ? static_cast<QWidget*>(self.data()) : app.widget();
            if (self) self->btn_confirm->setEnabled(true);
            console_line("⭐ ACTIVE RESPONSE: " + res.body);
            // Status 0 is handled as a failed connection and shows the error text. Any other
            // status except 200, such as 404 or 500, is reported as a refusal by the board.
            if (res.status == 0) {
                console_line("❌ ACTIVE SET ERROR: " + res.error);
                showerror(QStringLiteral("CONNECTION ERROR"), QString::fromStdString(res.error), parent);
            } else if (res.status != 200) {
                showerror(QStringLiteral("ACTIVE ERROR"), QStringLiteral("⚠️ ESP refused template activation."), parent);
            } else {
                console_line(QStringLiteral("✅ TEMPLATE ACTIVATED: ") + choice);
                // The popup and the main window are tested separately because either may be gone.
                // The toast belongs to the main window, so it also appears when the popup was
                // closed early.
                if (self) self->close();
                if (app) show_template_toast(*app, choice);
            }
        });
    });
}

QWidget* show_template_toast(WindowHost& app, const QString& template_name) {
    auto* toast = new QWidget(&app.host_widget(), Qt::Tool | Qt::FramelessWindowHint);
    toast->setAttribute(Qt::WA_DeleteOnClose);
    toast->setObjectName(QStringLiteral("template_toast"));
    toast->setWindowTitle(QStringLiteral("SYSTEM"));
    toast->setFixedSize(360, 120);
    toast->setStyleSheet(theme::dialog_sheet(QStringLiteral("QWidget#template_toast"), theme::DIALOG_BLACK));
    const QRect g = app.host_widget().geometry();
    // Centres the toast on the main window; 180 and 60 are half its fixed size and must change
    // with it. For a main window at 100, 50 with 1200 x 800 px, the corner lies at 100 + 600 - 180
    // = 520 and 50 + 400 - 60 = 390.
    toast->move(g.x() + g.width() / 2 - 180, g.y() + g.height() / 2 - 60);
    auto* box = new QVBoxLayout(toast);
    box->setContentsMargins(2, 2, 2, 2);
    auto* frame = new QFrame(toast);
    frame->setStyleSheet(theme::toast_frame_sheet());
    box->addWidget(frame);
    auto* inner = new QVBoxLayout(frame);
    auto* label = plain_label(frame, QStringLiteral("✓ TEMPLATE ACTIVATED\n\n") + template_name, theme::GREEN, 13, true);
    // Replaces the sheet that plain_label has just set, so the colour passed there no longer comes
    // from a style sheet of its own.
    label->setStyleSheet(theme::toast_label_sheet());
    label->setAlignment(Qt::AlignCenter);
    inner->addWidget(label, 1);
    toast->show();
    toast->raise();
    toast->setFocus();
    // The toast may be closed and deleted before the timer fires; the guarded pointer is then null
    // and the timer does nothing.
    QPointer<QWidget> guard(toast);
    app.after(3000, [guard] {
        if (guard) guard->close();
    });
    return toast;
}

// ---- Wipe question ------------------------------------------------------------------------------

WipeDialog::WipeDialog(QWidget* parent, std::function<void()> on_yes) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("⚠️ CRITICAL SYSTEM ACTION"));
    setFixedSize(380, 180);
    setStyleSheet(theme::dialog_sheet(QStringLiteral("QDialog")));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(10, 15, 10, 10);
    auto* title = plain_label(this, QStringLiteral("FORMAT HARDWARE DETECTED"), theme::ROSE, 12, true);
    title->setAlignment(Qt::AlignCenter);
    box->addWidget(title);
    auto* message = plain_label(this, QStringLiteral("WARNING: Do you really want to delete\nALL program slots from the controller?"),
                                theme::TEXT, 11, false);
    message->setAlignment(Qt::AlignCenter);
    box->addWidget(message);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(50, 10, 50, 10);
    btn_yes = look_button(this, QStringLiteral("🟢 YES"),
                          ButtonLook{theme::ACCENT_FACE_GREEN, theme::ACCENT_FACE_GREEN_HOVER, theme::ACCENT_FACE_GREEN, theme::ACCENT},
                          11, 26);
    btn_no = look_button(this, QStringLiteral("❌ NO"),
                         ButtonLook{theme::DANGER_FACE_RED, theme::DANGER_FACE_RED_HOVER, theme::DANGER_FACE_RED, theme::ROSE},
                         11, 26);
    btn_yes->setFixedWidth(120);
    btn_no->setFixedWidth(120);
    row->addWidget(btn_yes);
    row->addStretch(1);
    row->addWidget(btn_no);
    box->addLayout(row);
    // The question closes first, so it is off the screen while on_yes runs. Deletion on close is
    // deferred until control returns to the event loop, so this function and its captured callback
    // are still valid for the call.
    connect(btn_yes, &QPushButton::clicked, this, guarded([this, on_yes] {
        close();
        if (on_yes) on_yes();
    }));
    // Closes without running the callback, so the controller is left alone.
    connect(btn_no, &QPushButton::clicked, this, [this] { close(); });
}

}  // namespace rc
