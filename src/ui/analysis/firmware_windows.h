#pragma once
// The catalogue's windows: the firmware selector over the main window, the picker and messages of
// the theme kit. FirmwareManager reaches them through qt_firmware_windows().
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "analysis/firmware_manager.h"

class QButtonGroup;
class QLabel;
class QRadioButton;
class QPushButton;

namespace rc {

// The window implementation of the catalogue (one for the whole program).
FirmwareWindows& qt_firmware_windows();

// The selector's top-left corner over a main window whose client area is `main`:
// left + floor((width - 520) / 2), top + floor((height - 500) / 2).
QPoint selector_position(const QRect& main);

// "🧩 Firmware Selector": one radio row per firmware and the confirm button. Exposed for tests.
class FirmwareSelectorWindow : public QWidget {
    Q_OBJECT
public:
    FirmwareSelectorWindow(FirmwareManager& manager, const Json& controller, QWidget* main_window);

    QString choice;   // the checked row's "file" ("" while none)
    Json selected_fw; // the confirmed firmware, null until confirmed
    // The rows made: the first firmwares, as many as fit above the confirm button.
    std::vector<QRadioButton*> radios;
    std::vector<QWidget*> rows;
    QLabel* left_out_label = nullptr;  // shown under the rows when firmwares were left out
    QPushButton* confirm_button = nullptr;
    std::function<void(const Json&)> on_confirm;  // told the confirmed firmware before the window closes

    void follow_main_window();
    void confirm_selection();

private:
    const FirmwareManager manager_;  // a copy: the window may outlive the run that opened it
    Json firmwares_;  // the firmwares of the rows made, in list order
    QPointer<QWidget> main_;
};

}  // namespace rc
