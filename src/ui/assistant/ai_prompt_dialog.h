#pragma once
// The schedule assistant's prompt dialog: a modal window with one prompt box, the send button
// that hands the text to the review, and the Listen button that starts dictation. Both go up to
// the main window as the dialog's signals.
#include <QDialog>
#include <QPlainTextEdit>
#include <QString>

#include <functional>

class QPushButton;

namespace rc {

class WindowHost;

// Shown in the empty box when the dialog opens.
extern const char* const AI_PROMPT_PLACEHOLDER;

// The prompt box: clears the placeholder when focused, and pastes the clipboard at the cursor on
// Control with lower-case v, leaving any selected text in place.
class AiPromptBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit AiPromptBox(QWidget* parent);
    void clear_placeholder();
    void paste_at_cursor();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class AiPromptDialog : public QDialog {
    Q_OBJECT
public:
    // A dialog of the main window `app`.
    explicit AiPromptDialog(WindowHost& app);

    // The box's text, stripped at both ends, goes to the review; the dialog closes once the review
    // window is built. Send stays disabled meanwhile. A dialog closed while the request runs takes
    // its request along: no review window follows.
    void send();

    AiPromptBox* prompt_box = nullptr;
    QPushButton* btn_send = nullptr;
    QPushButton* btn_listen = nullptr;

signals:
    // Send: the schedule for `text` and its review window. `built` runs once the review window
    // is shown (or at once when there is none); `wanted` tells whether the answer is still
    // wanted (false once this dialog was closed).
    void review_requested(const QString& text, const std::function<void()>& built, const std::function<bool()>& wanted);
    // Listen: one phrase from the microphone into the prompt box.
    void dictation_requested();

protected:
    // Escape does not close the dialog (the typed wish would be lost): only its buttons and the
    // window manager do.
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace rc
