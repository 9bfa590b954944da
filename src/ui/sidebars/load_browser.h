#pragma once
// The in-window profile browser: a panel over the centre of the main window (45 % of its width,
// 60 % of its height) listing one folder: a parent button, folder buttons, ".json" file buttons
// and a cancel button. Modal within the main window: while it shows, the rest of the window takes
// no input, and Escape cancels it.
#include <QFrame>
#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;

namespace rc {

class LoadBrowserPanel : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString& folder)> open_folder;                    // parent and folder buttons
        std::function<void(const QString& file, LoadBrowserPanel* panel)> load;   // file buttons
        // Folders offered as the list's first rows (label, folder), e.g. the keeper's own profiles;
        // a row for the folder shown is left out.
        std::vector<std::pair<QString, QString>> places;
    };

    // The most folder and file buttons a panel lists; the entries after them are left out.
    static constexpr qsizetype kMostEntries = 5000;

    // `folder` is the folder shown (already checked to exist by the caller). The first hundred
    // folder and file buttons are made at once, the others a batch at a time once the panel shows.
    LoadBrowserPanel(QWidget* main_window, const QString& folder, Actions actions);

    QString folder() const { return folder_; }
    QLabel* lbl_path = nullptr;
    QPushButton* btn_parent = nullptr;  // null at a root
    std::vector<QPushButton*> place_buttons;  // the places, before the folder buttons
    std::vector<QPushButton*> folder_buttons;
    std::vector<QPushButton*> file_buttons;
    QLabel* left_out_label = nullptr;  // the list's last line when entries were left out
    QPushButton* btn_cancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QString folder_;
    Actions actions_;
};

}  // namespace rc
