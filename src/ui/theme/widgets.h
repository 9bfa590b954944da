#pragma once
// The two read-out panels of the toolbar (three rows each of an icon and a text) and the level
// bar of the channel monitor.
#include <QColor>
#include <QFrame>
#include <QString>

#include <functional>

#include "common/json.h"

class QLabel;
class QPainter;
class QRect;

namespace rc {

// The text of a shown value: a text as it is, a whole number as its digits, a floating number in
// its shortest round-trip form with at least one decimal ("38.0").
QString value_text(const Json& value);

class AquaristikLeftWidget : public QFrame {
    Q_OBJECT
public:
    explicit AquaristikLeftWidget(QWidget* parent);

    // "Phase: " + phase, "Next : " + next_phase, "PAR  : " + par + " µmol/m²s".
    void update_data(const QString& phase, const QString& next_phase, int par);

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

    // "Controller: " + temp + "°C", "Wi-Fi : " + rssi + " dBm", "realLoad : " + led_load + " %". A whole
    // load (the editor's step average) shows without a point, a measured one always with one ("40.0").
    void update_hardware(double temp, int rssi, int led_load);
    void update_hardware(double temp, int rssi, double led_load);

    QLabel* lbl_temp_icon;
    QLabel* lbl_temp_text;
    QLabel* lbl_wifi_icon;
    QLabel* lbl_wifi_text;
    QLabel* lbl_load_icon;
    QLabel* lbl_load_text;
};

// Marks `widget` as painting every pixel of its rectangle itself (nothing behind it is painted
// when it repaints) and keeps it so: polishing under a style sheet clears the mark again on widgets
// that a rule with a border or box matches. With a `backdrop`, every repainted area is first
// painted by it: for a widget that draws no background of its own (a label, a spin box's entry),
// which then repaints alone instead of with the panels behind it.
using Backdrop = std::function<void(QPainter& painter, const QRect& area)>;
void keep_opaque_paint(QWidget* widget, Backdrop backdrop = {});
// The backdrop of a widget on a panel of one colour.
Backdrop solid_backdrop(const QColor& fill);

// A flat level bar: a rounded groove (radius 5) with the filled part from the left, rounded too
// once it is wide enough for it. It paints the panel colour `backdrop` into its corners, so nothing
// behind it is painted; it repaints only when the filled width changes by a pixel, with the
// window's next frame (a live view sets values every tick, and a progress bar's synchronous
// repaint of each made up a large part of playing).
class LevelBar : public QWidget {
    Q_OBJECT
public:
    LevelBar(QWidget* parent, const QColor& backdrop, const QColor& groove, const QColor& fill);

    void setRange(int minimum, int maximum);
    void setValue(int value);  // ignored outside the range, as a progress bar does
    int value() const { return value_; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    // Width in pixels of the filled part for the current value and width.
    int filled_width() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor backdrop_, groove_, fill_;
    int minimum_ = 0, maximum_ = 100, value_ = 0;
    int painted_width_ = -1;  // filled width of the last requested paint
};

}  // namespace rc
