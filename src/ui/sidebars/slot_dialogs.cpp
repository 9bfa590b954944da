/*
 * Builds the small modal pop-ups for saving a profile under a name and for adding, deleting and
 * renaming a preset slot. They share a base that sets the fixed size, the modality and the Escape
 * rule. The save, add and delete pop-ups change no data themselves: the confirming button passes
 * the dialog to a callback, which reads it and has to close it, while cancelling closes and so
 * deletes it. The rename pop-up works differently: it is started through ask(), checks the name
 * before it accepts, and reports one answer once it has finished.
 */
#include "ui/sidebars/slot_dialogs.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <iostream>

#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "common/numbers.h"
#include "ui/theme/cyber_messagebox.h"
#include "ui/theme/cyber_ui.h"

namespace rc {

namespace {

// An empty hover_text means the text colour stays the same under the mouse. The answer_row buttons
// use that and the border of 1; the save pop-up passes its own hover colour and a border of 2.
QString button_style(const QString& fill, const QString& hover, const QString& border, const QString& text,
                     const QString& hover_text = QString(), int hover_border = 1) {
    return theme::popup_button_sheet(fill, hover, border, text, hover_text.isEmpty() ? text : hover_text, hover_border);
}

// A QPushButton inside a QDialog is auto-default from the start, so without clearing the flags
// below Return in an entry could click a button that was not meant.
QPushButton* popup_button(QWidget* parent, const QString& text, int w, int h, int font_size, const QString& style) {
    auto* b = new QPushButton(text, parent);
    b->setFixedSize(w, h);
    b->setFont(ui_font(QStringLiteral("Consolas"), font_size, true));
    b->setStyleSheet(style);
    // The pop-ups bind Return themselves (or not at all): no default button.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QLabel* popup_label(QWidget* parent, const QString& text, const QString& color, int size) {
    QLabel* l = themed_label(parent, text, color, size, true);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The name entry of the add and rename pop-ups.
QLineEdit* name_entry(QWidget* parent) {
    auto* entry = new QLineEdit(parent);
    entry->setFixedSize(280, 28);
    entry->setFont(ui_font(QStringLiteral("Consolas"), 11));
    entry->setStyleSheet(theme::entry_sheet(QStringLiteral("QLineEdit"), {theme::DEEP, theme::ACCENT, theme::SUBTLE, 6, QStringLiteral("2px")}));
    return entry;
}

// A row with the green confirming button on the left and the red declining one on the right.
QHBoxLayout* answer_row(QWidget* parent, const QString& yes_text, const QString& no_text, int width,
                        QPushButton** yes, QPushButton** no) {
    // The row has no parent yet; the caller must add it to its own layout, which then owns it.
    // Both out-pointers are written without a check and must not be null.
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    *yes = popup_button(parent, yes_text, width, 26, 10,
                        button_style(theme::ACCENT_FACE, theme::ACCENT_FACE_HOVER, theme::ACCENT_LINE, theme::ACCENT));
    *no = popup_button(parent, no_text, width, 26, 10,
                       button_style(theme::DANGER_FACE, theme::DANGER_FACE_HOVER, theme::DANGER_LINE, theme::DANGER));
    // Equal stretch with opposite alignment pushes the two buttons to the outer edges of the row.
    row->addWidget(*yes, 1, Qt::AlignLeft);
    row->addWidget(*no, 1, Qt::AlignRight);
    return row;
}

}  // namespace

SlotPopup::SlotPopup(QWidget* main_window, const QString& title, int width, int height, const QString& fill)
    : QDialog(main_window), main_window_(main_window), width_(width), height_(height) {
    setWindowTitle(title);
    setFixedSize(width, height);
    // Closing destroys the dialog, so it must be created with new and its pointer must not be used
    // after close(). A subclass that is still read after closing has to switch this off, as
    // RenameSlotDialog does.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    // The name must match the selector in the style sheet below. The selector limits the fill to
    // the dialog itself, so that labels and buttons do not inherit it.
    setObjectName(QStringLiteral("slotPopup"));
    setStyleSheet(theme::ground_sheet(QStringLiteral("QDialog#slotPopup"), fill));
}

// Places the pop-up over the middle of the main window: with the window at x = 100 and 1200 wide,
// a pop-up 380 wide goes to 100 + 600 - 190 = 510. Without a main window the position is left to
// Qt. The call returns at once, and the result comes through the callbacks.
void SlotPopup::show_centred() {
    if (main_window_) {
        const QRect g = main_window_->frameGeometry();
        const long long x = g.x() + floor_div(main_window_->width(), 2) - width_ / 2;
        const long long y = g.y() + floor_div(main_window_->height(), 2) - height_ / 2;
        move(static_cast<int>(x), static_cast<int>(y));
    }
    show();
    raise();
    activateWindow();
}

// Return is not bound in this pop-up, so typing a name and pressing it in the entry does not save;
// the SAVE button does.
SaveAsDialog::SaveAsDialog(QWidget* main_window, std::function<void(SaveAsDialog*)> on_save)
    : SlotPopup(main_window, QStringLiteral("💾 SECURE DATA STREAM"), 380, 180, theme::NEON),
      on_save_(std::move(on_save)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 25, 0, 15);
    col->setSpacing(0);
    col->addWidget(popup_label(this, QStringLiteral("ENTER PROFILE TARGET NAME:"), theme::AQUA, 12));
    col->addSpacing(15);

    entry_filename = new QLineEdit(this);
    entry_filename->setFixedWidth(280);
    entry_filename->setPlaceholderText(QStringLiteral("e.g. Malawi-Peak-v3"));
    entry_filename->setFont(ui_font(QStringLiteral("Consolas"), 12));
    entry_filename->setStyleSheet(
        theme::entry_sheet(QStringLiteral("QLineEdit"), {theme::NEON_FACE, theme::WHITE, theme::AQUA, 6, QStringLiteral("3px")}));
    col->addWidget(entry_filename, 0, Qt::AlignHCenter);
    col->addSpacing(20);

    auto* row = new QHBoxLayout();
    row->setSpacing(20);
    btn_save = popup_button(this, QStringLiteral("💾 SAVE"), 100, 28, 11,
                            button_style(theme::NEON_FACE, theme::AQUA_DEEP, theme::AQUA, theme::AQUA,
                                         theme::CYAN, 2));
    btn_cancel = popup_button(this, QStringLiteral("❌ CANCEL"), 100, 28, 11,
                              button_style(theme::NEON_FACE, theme::RED_DEEP, theme::RED, theme::RED,
                                           theme::RED_GLOW, 2));
    // The stretches on both sides centre the pair: 100 + 20 + 100 = 220 of 380 pixels, which
    // leaves 80 on each side.
    row->addStretch(1);
    row->addWidget(btn_save);
    row->addWidget(btn_cancel);
    row->addStretch(1);
    col->addLayout(row);
    col->addStretch(1);

    // Qt does not support exceptions that leave a slot, so the callback runs through
    // guarded_console_call. The dialog stays open afterwards unless the callback closes it, which
    // lets the callback refuse a name and keep the typed text.
    connect(btn_save, &QPushButton::clicked, this, [this]() { guarded_console_call([this]() { if (on_save_) on_save_(this); }, "Exception in popup callback: "); });
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::close);
    entry_filename->setFocus();
}

AddSlotDialog::AddSlotDialog(QWidget* main_window, std::function<void(AddSlotDialog*)> on_confirm)
    : SlotPopup(main_window, QStringLiteral("New Preset Slot"), 360, 170, theme::DIALOG_POPUP),
      on_confirm_(std::move(on_confirm)) {
    auto* col = new QVBoxLayout(this);
    // The side margins leave 360 - 70 = 290 pixels, just enough for the entry of 280.
    col->setContentsMargins(35, 22, 35, 10);
    col->setSpacing(0);
    col->addWidget(popup_label(this, QStringLiteral("Enter name for new JSON Preset:"), theme::TEXT_SOFT, 11));
    col->addSpacing(11);

    entry_name = name_entry(this);
    col->addWidget(entry_name, 0, Qt::AlignHCenter);
    col->addSpacing(20);

    QHBoxLayout* row = answer_row(this, QStringLiteral("✔ OK"), QStringLiteral("❌ CANCEL"), 110, &btn_ok, &btn_cancel);
    col->addLayout(row);
    col->addStretch(1);

    connect(btn_ok, &QPushButton::clicked, this, [this]() { guarded_console_call([this]() { if (on_confirm_) on_confirm_(this); }, "Exception in popup callback: "); });
    // Cancelling only closes the dialog; on_confirm_ is not told.
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::close);
    entry_name->setFocus();
}

// QDialog would reject on Escape. The key is swallowed here unless escape_closes_ is set; other
// keys go on to QDialog.
void SlotPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !escape_closes_) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Return and the keypad's Enter take the same path as the OK button; the rest, Escape included,
// follows the rule of SlotPopup.
void AddSlotDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        guarded_console_call([this]() { if (on_confirm_) on_confirm_(this); }, "Exception in popup callback: ");
        return;
    }
    SlotPopup::keyPressEvent(event);
}

// The archiving is left to on_yes_; the dialog only asks. The mode name is used for the title
// label and not kept, so the callback must know by itself which slot is meant.
DeleteSlotDialog::DeleteSlotDialog(QWidget* main_window, const QString& mode_name,
                                   std::function<void(DeleteSlotDialog*)> on_yes)
    : SlotPopup(main_window, QStringLiteral("Delete JSON Profile"), 350, 160, theme::DIALOG_POPUP),
      on_yes_(std::move(on_yes)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(30, 18, 30, 10);
    col->setSpacing(0);
    lbl_title = popup_label(this, QStringLiteral("Profile: ") + mode_name, theme::DANGER, 12);
    col->addWidget(lbl_title);
    col->addSpacing(10);
    lbl_message = popup_label(
        this, QStringLiteral("Really archive this JSON Profile?\nIt will be removed from Autoload & GUI."),
        theme::TEXT_SOFT, 10);
    col->addWidget(lbl_message);
    col->addSpacing(20);

    QHBoxLayout* row = answer_row(this, QStringLiteral("✔ YES"), QStringLiteral("❌ NO"), 115, &btn_yes, &btn_no);
    col->addLayout(row);
    col->addStretch(1);

    connect(btn_yes, &QPushButton::clicked, this, [this]() { guarded_console_call([this]() { if (on_yes_) on_yes_(this); }, "Exception in popup callback: "); });
    connect(btn_no, &QPushButton::clicked, this, &QDialog::close);
}

// name_check_ is not set here; without one, accept() lets every name through.
RenameSlotDialog::RenameSlotDialog(QWidget* main_window, const QString& prompt)
    : SlotPopup(main_window, QStringLiteral("Rename Profile"), 360, 170, theme::DIALOG_POPUP) {
    // Read when it has finished, then deleted (ask()): closing alone must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Escape now reaches QDialog, which rejects, so ask() reports it as a cancelled rename.
    escape_closes_ = true;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 10);
    col->setSpacing(0);
    // The prompt carries a slot name, which may come from a file: shown as plain text.
    lbl_prompt = popup_label(this, prompt, theme::TEXT_SOFT, 11);
    lbl_prompt->setWordWrap(true);
    col->addWidget(lbl_prompt);
    col->addSpacing(10);

    entry_name = name_entry(this);
    col->addWidget(entry_name, 0, Qt::AlignHCenter);
    col->addSpacing(16);

    QHBoxLayout* row = answer_row(this, QStringLiteral("✔ OK"), QStringLiteral("❌ CANCEL"), 110, &btn_ok, &btn_cancel);
    // The extra 15 on each side brings the row to 360 - 40 - 30 = 290 pixels, the same width as in
    // AddSlotDialog.
    row->setContentsMargins(15, 0, 15, 0);
    col->addLayout(row);
    col->addStretch(1);

    // accept is virtual, so this connection runs the override below, with its name check.
    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    entry_name->setFocus();
}

// Call it once per dialog: each call adds another connection to finished, and the dialog deletes
// itself after the first answer. No value means cancelled. An accepted answer holds the text as
// typed, so " Reef " arrives with its spaces although accept() checked "Reef", and it may be
// empty.
void RenameSlotDialog::ask(std::function<void(const std::optional<QString>& answer)> answered) {
    if (main_window_) {
        const QRect g = main_window_->frameGeometry();
        move(static_cast<int>(g.x() + floor_div(main_window_->width(), 2) - width_ / 2),
             static_cast<int>(g.y() + floor_div(main_window_->height(), 2) - height_ / 2));
    }
    connect(this, &QDialog::finished, this, [this, answered = std::move(answered)](int result) {
        // The deletion waits until control is back in the event loop, so the entry can still be
        // read below.
        deleteLater();
        std::optional<QString> answer;
        if (result == QDialog::Accepted) answer = entry_name->text();
        if (answered) answered(answer);
    });
    // Modal to the whole application (SlotPopup), shown without a local event loop.
    show();
    raise();
    activateWindow();
    entry_name->setFocus();
}

// A blank name skips the check and is accepted, so the receiver of the answer must handle it. A
// value returned by name_check_ is the reason for refusal; no value means the name is fine.
void RenameSlotDialog::accept() {
    const QString name = entry_name->text().trimmed();
    if (name_check_ && !name.isEmpty()) {
        if (const std::optional<QString> reason = name_check_(name)) {
            // The typed text stays; the entry has the focus again once the warning is closed.
            QPointer<QLineEdit> entry(entry_name);
            // The callback holds the entry through a QPointer because the dialog may be destroyed
            // before the warning is closed.
            showwarning(QStringLiteral("Rename Profile"),
                        QStringLiteral("This name cannot be given to a profile:\n") + *reason, this, [entry] {
                            if (entry) entry->setFocus();
                        });
            // Leaving without the base call keeps the dialog open, and finished is not emitted.
            return;
        }
    }
    // Ends the dialog with the Accepted result, which emits finished and so runs the handler
    // connected in ask().
    SlotPopup::accept();
}

// Goes through accept(), so the keyboard cannot get past the name check.
void RenameSlotDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    SlotPopup::keyPressEvent(event);
}

}  // namespace rc
