#pragma once
// The template configurator: a modal window that turns one slot into a standard photoperiod
// (sunrise, sunset, five channel peaks, smooth fading and weather sync).
#include <QDialog>
#include <array>
#include <string>

#include "model/model.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace rc {

class WindowHost;

class TemplateConfiguratorWindow : public QDialog {
    Q_OBJECT
public:
    TemplateConfiguratorWindow(WindowHost& app, ModePtr target, std::string template_type);

    QSlider* sl_start = nullptr;
    QSlider* sl_end = nullptr;
    std::array<QSlider*, 5> channel_sliders{};
    QLabel* lbl_start = nullptr;
    QLabel* lbl_end = nullptr;
    std::array<QLabel*, 5> channel_labels{};
    QCheckBox* var_fade = nullptr;
    QCheckBox* var_weather = nullptr;
    QPushButton* btn_save = nullptr;

    // The value a slider stands for (minutes or percent) and setting it from outside (snapped).
    int value_of(const QSlider* slider) const;
    void set_value(QSlider* slider, double value);

    // The save button: writes the six points and the flags, refreshes, logs and closes.
    void save_modified_preset_matrix();

    const ModePtr& target() const { return target_; }

signals:
    // The settings were written into `target` (an edit of the slot, committed): the window keeps
    // the fade and weather choices and shows the changed slot.
    void settings_applied(const ModePtr& target, bool fade, bool weather);

private:
    WindowHost& app_;
    ModePtr target_;
    std::string template_type_;
};

}  // namespace rc
