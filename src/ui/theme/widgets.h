#pragma once
// The two read-out panels of the toolbar: three rows each of an icon and a text.
#include <QFrame>
#include <QString>

#include "common/json.h"

class QLabel;

namespace rc {

// The text of a shown value: a text as it is, a whole number as its digits, a floating number in
// its shortest round-trip form with at least one decimal ("38.0").
QString value_text(const Json& value);

class AquaristikLeftWidget : public QFrame {
    Q_OBJECT
public:
    explicit AquaristikLeftWidget(QWidget* parent);

    // "Phase: " + phase, "Next : " + next_phase, "PAR  : " + par + " µmol/m²s".
    void update_data(const Json& phase, const Json& next_phase, const Json& par);

    QLabel* lbl_sun_icon;
    QLabel* lbl_sun_text;
    QLabel* lbl_time_icon;
    QLabel* lbl_time_text;
    QLabel* lbl_par_icon;
    QLabel* lbl_par_text;
};

class AquaristikRightWidget : public QFrame {
    Q_OBJECT
public:
    explicit AquaristikRightWidget(QWidget* parent);

    // "Controller: " + temp + "°C", "Wi-Fi : " + rssi + " dBm", "realLoad : " + led_load + " %".
    void update_hardware(const Json& temp, const Json& rssi, const Json& led_load);

    QLabel* lbl_temp_icon;
    QLabel* lbl_temp_text;
    QLabel* lbl_wifi_icon;
    QLabel* lbl_wifi_text;
    QLabel* lbl_load_icon;
    QLabel* lbl_load_text;
};

}  // namespace rc
