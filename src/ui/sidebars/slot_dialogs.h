#pragma once
// The small modal pop-ups of the slot operations: SAVE AS, a new slot's name, the confirmation
// before a slot is archived, and the rename question. The first three are shown without blocking
// their caller and hold the application's input while open; so does the rename question, which
// gives its answer to a step of its caller.
#include <QDialog>
#include <functional>
#include <optional>

class QLineEdit;
class QLabel;
class QPushButton;

class QKeyEvent;

namespace rc {

// Base of the three pop-ups: fixed size, fill colour, title, centred on the main window by
// x + floor(width / 2) - half width, y + floor(height / 2) - half height.
class SlotPopup : public QDialog {
    Q_OBJECT
public:
    SlotPopup(QWidget* main_window, const QString& title, int width, int height, const QString& fill);
    // Places the pop-up over the centre of the main window and shows it.
    void show_centred();

protected:
    // Escape does not close the pop-up: only its buttons and the window manager do (the rename
    // dialog lets Escape cancel).
    void keyPressEvent(QKeyEvent* event) override;
    bool escape_closes_ = false;

    QWidget* main_window_;
    int width_, height_;
};

// SAVE AS: "💾 SECURE DATA STREAM", a name entry and SAVE / CANCEL.
class SaveAsDialog : public SlotPopup {
    Q_OBJECT
public:
    SaveAsDialog(QWidget* main_window, std::function<void(SaveAsDialog*)> on_save);

    QLineEdit* entry_filename = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_cancel = nullptr;

private:
    std::function<void(SaveAsDialog*)> on_save_;
};

// NEW PRESET: "New Preset Slot", a name entry, OK (or Return) and CANCEL.
class AddSlotDialog : public SlotPopup {
    Q_OBJECT
public:
    AddSlotDialog(QWidget* main_window, std::function<void(AddSlotDialog*)> on_confirm);

    QLineEdit* entry_name = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_cancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void(AddSlotDialog*)> on_confirm_;
};

// DELETE: "Delete JSON Profile" with the slot's name, YES and NO.
class DeleteSlotDialog : public SlotPopup {
    Q_OBJECT
public:
    DeleteSlotDialog(QWidget* main_window, const QString& mode_name, std::function<void(DeleteSlotDialog*)> on_yes);

    QLabel* lbl_title = nullptr;
    QLabel* lbl_message = nullptr;
    QPushButton* btn_yes = nullptr;
    QPushButton* btn_no = nullptr;

private:
    std::function<void(DeleteSlotDialog*)> on_yes_;
};

// RENAME: "Rename Profile" with its prompt, a name entry, OK (or Return) and CANCEL (or Escape).
// Asked with ask(); the dialog deletes itself once answered.
class RenameSlotDialog : public SlotPopup {
    Q_OBJECT
public:
    RenameSlotDialog(QWidget* main_window, const QString& prompt);

    // Shows the dialog over the main window and returns at once; `answered` runs once when the
    // dialog closes, with the typed text, or nothing when cancelled or closed. UI thread.
    void ask(std::function<void(const std::optional<QString>& answer)> answered);

    // Checks a non-blank answer (trimmed) before the dialog closes: a reason refuses it, the
    // reason is shown in a warning box and the dialog stays open with the typed text.
    void set_name_check(std::function<std::optional<QString>(const QString& name)> check) {
        name_check_ = std::move(check);
    }

    QLabel* lbl_prompt = nullptr;
    QLineEdit* entry_name = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_cancel = nullptr;

public slots:
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<std::optional<QString>(const QString&)> name_check_;
};

}  // namespace rc
