#pragma once
// The controller link's pop-ups: the manual clock, the board-template selector, the activation
// toast and the schedule-wipe question.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

#include "common/json.h"

class QButtonGroup;
class QCalendarWidget;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace rc {

class WindowHost;
class WindowNetworkManager;

// "🕒 Manuelle Zeit-Synchronisation": a calendar and an HH:MM entry; its button hands the chosen
// moment to the clock sync (time_chosen) and closes; a bad time logs the error line and keeps it
// open.
class ManualTimePopup : public QDialog {
    Q_OBJECT
public:
    ManualTimePopup(WindowHost& app, QWidget* parent);
    QCalendarWidget* cal = nullptr;
    QLineEdit* entry_time = nullptr;
    QPushButton* btn_save = nullptr;
    void save_manual_time();

signals:
    // The clock-sync payload of the chosen moment.
    void time_chosen(const Json& payload);

private:
    WindowHost& app_;
};

// "◉ SET ACTIVE TEMPLATE": one radio button per template on the board, the active one preselected.
// The first hundred buttons exist when the constructor returns; a longer list grows by a hundred
// per turn of the event loop until complete(). The window keeps its size and does not scroll: the
// buttons that do not fit under the heading are hidden.
// Its button posts the choice through `link` (off the UI thread, the button disabled meanwhile;
// nothing without a link); a success closes the pop-up and shows the toast, a refusal or a failure
// keeps it open.
class TemplateSelector : public QDialog {
    Q_OBJECT
public:
    TemplateSelector(WindowHost& app, WindowNetworkManager* link, QWidget* parent, std::string address,
                     const QStringList& names, const std::optional<QString>& active);
    QString selected_template() const;
    bool complete() const;  // every name has its button
    QList<QRadioButton*> radios;
    QPushButton* btn_confirm = nullptr;
    void confirm();

private:
    void add_radios();

    WindowHost& app_;
    WindowNetworkManager* link_ = nullptr;
    std::string address_;
    QButtonGroup* group_ = nullptr;
    QVBoxLayout* box_ = nullptr;
    int next_index_ = 0;
    int room_ = 0;  // height left for more visible buttons
    QStringList pending_;  // the names, until every one has its button
    std::optional<QString> active_;
};

// The frameless "✓ TEMPLATE ACTIVATED" toast, centred on the main window, closed after 3000 ms.
QWidget* show_template_toast(WindowHost& app, const QString& template_name);

// "⚠️ CRITICAL SYSTEM ACTION": YES starts the wipe, NO or closing does nothing.
class WipeDialog : public QDialog {
    Q_OBJECT
public:
    WipeDialog(QWidget* parent, std::function<void()> on_yes);
    QPushButton* btn_yes = nullptr;
    QPushButton* btn_no = nullptr;
};

}  // namespace rc
