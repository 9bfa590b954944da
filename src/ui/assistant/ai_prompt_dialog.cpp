/*
 * Takes the user's wording of a light schedule and passes it on as a signal, together with two
 * callbacks that tie the request to the dialog's life. The example text is real content of the
 * box, not Qt's own placeholder, so focusing and pasting first remove it. Sending disables the
 * button before the signal goes out; the receiver then closes the dialog through one callback and
 * asks through the other whether it is still there.
 */
#include "ui/assistant/ai_prompt_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "ui/window_host.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"

namespace rc {

const char* const AI_PROMPT_PLACEHOLDER =
    "Type your schedule or press Listen... (e.g., Start at 06:00 sunrise until 08:00...)";

AiPromptBox::AiPromptBox(QWidget* parent) : QPlainTextEdit(parent) {}

void AiPromptBox::clear_placeholder() {
    // Only the exact text is removed: with one character typed or deleted it counts as the user's
    // own and stays.
    if (toPlainText() == QString::fromUtf8(AI_PROMPT_PLACEHOLDER)) clear();
}

void AiPromptBox::paste_at_cursor() {
    // Comes before the positions are read, since clearing moves the cursor to 0.
    clear_placeholder();
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty()) return;
    const QTextCursor current = textCursor();
    const int anchor = current.anchor();
    const int position = current.position();
    // A second cursor without a selection does the inserting; the box's own one would replace the
    // selected text.
    QTextCursor insert(document());
    insert.setPosition(position);
    insert.insertText(text);
    // A selection keeps its text selected (it moves along when the insertion lies before it); without
    // one the cursor ends after the inserted text.
    const int shift = static_cast<int>(text.size());
    QTextCursor kept(document());
    // Pasting "XY" with the cursor at 3 and nothing selected leaves it at 5. A selection from
    // anchor 1 to position 4 stays as it is, because the text goes in at 4. Anchor 4 with position
    // 1 becomes 6 and 3, so the selection also keeps its direction.
    if (anchor == position) {
        kept.setPosition(position + shift);
    } else if (anchor > position) {
        kept.setPosition(anchor + shift);
        kept.setPosition(position + shift, QTextCursor::KeepAnchor);
    } else {
        kept.setPosition(anchor);
        kept.setPosition(position, QTextCursor::KeepAnchor);
    }
    setTextCursor(kept);
}

void AiPromptBox::focusInEvent(QFocusEvent* event) {
    clear_placeholder();
    QPlainTextEdit::focusInEvent(event);
}

void AiPromptBox::keyPressEvent(QKeyEvent* event) {
    // Drops other flags such as the keypad one, while Control with Shift, Alt or Meta still
    // differs from plain Control and goes to the base class.
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_V && mods == Qt::ControlModifier) {
        paste_at_cursor();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

AiPromptDialog::AiPromptDialog(WindowHost& app) : QDialog(&app.host_widget()) {
    // Closing deletes the dialog, so it has to be created with new, and a pointer kept to it needs
    // a guard.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("🤖 AI Light Assistant Cockpit"));
    setFixedSize(480, 250);
    setObjectName(QStringLiteral("ai_prompt"));
    setStyleSheet(theme::dialog_sheet(QStringLiteral("QDialog#ai_prompt")));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(25, 15, 25, 10);
    col->setSpacing(0);
    col->addWidget(themed_label(this, QStringLiteral("SPECIFY YOUR INDIVIDUAL DAY SCHEDULE PROFILE:"),
                                theme::AQUA, 10, true));

    prompt_box = new AiPromptBox(this);
    prompt_box->setFixedHeight(100);
    set_consolas(prompt_box, 12, false);
    prompt_box->setStyleSheet(
        theme::entry_sheet(QStringLiteral("QPlainTextEdit"), {theme::DEEP, theme::WHITE, theme::BORDER_GREY, 6}));
    prompt_box->setPlainText(QString::fromUtf8(AI_PROMPT_PLACEHOLDER));
    col->addSpacing(8);
    col->addWidget(prompt_box);
    col->addSpacing(8);

    auto* bar = new QGridLayout();
    bar->setContentsMargins(0, 5, 0, 0);
    bar->setHorizontalSpacing(8);
    bar->setColumnStretch(0, 3);
    bar->setColumnStretch(1, 1);
    btn_send = new QPushButton(QStringLiteral("⚡ Send to Matrix Review"), this);
    set_button_look(btn_send, theme::accent_look(theme::INFO_HOVER));
    btn_listen = new QPushButton(QStringLiteral("🎙️ Listen"), this);
    set_button_look(btn_listen, theme::card_look(theme::WARNING, theme::INFO_HOVER));
    for (QPushButton* b : {btn_send, btn_listen}) {
        set_consolas(b, 11, true);
        b->setFixedHeight(30);
        // Push buttons in a QDialog are auto-default, which would let Enter press them.
        b->setAutoDefault(false);
    }
    bar->addWidget(btn_send, 0, 0);
    bar->addWidget(btn_listen, 0, 1);
    col->addLayout(bar);
    col->addStretch(1);

    connect(btn_send, &QPushButton::clicked, this, guarded([this] { send(); }, "AI send"));
    connect(btn_listen, &QPushButton::clicked, this, guarded([this] { emit dictation_requested(); }, "Listen"));
    // The box is not focused on opening: the placeholder stays until the user clicks into it.
    btn_send->setFocus();
}

void AiPromptDialog::send() {
    // Stops a second request when send() is called again while the button is disabled.
    if (!btn_send->isEnabled()) return;
    btn_send->setEnabled(false);
    const QString text = prompt_box->toPlainText().trimmed();
    // Both callbacks may run after the dialog is deleted, so they ask the guard first. The second
    // also checks visibility, because a closed dialog lives on until its deferred deletion.
    QPointer<AiPromptDialog> self(this);
    emit review_requested(
        text,
        [self] {
            if (self) self->close();
        },
        [self] { return self && self->isVisible(); });
}

void AiPromptDialog::keyPressEvent(QKeyEvent* event) {
    // QDialog's own handler would reject the dialog here; accepting the event also keeps the key
    // from going on to the parent.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace rc
