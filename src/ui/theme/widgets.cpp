/*
 * Builds two label panels and a hand-painted level bar, and lets widgets repaint without the
 * panels behind them. The panels create their rows once, in the constructor, and keep the label
 * pointers; later updates only replace the value texts, with numbers formatted by num_text. The
 * level bar declares itself opaque through keep_opaque_paint, so its paintEvent has to cover the
 * whole rectangle. The filled width noted by that paint lets setValue skip repaints that would
 * look the same; range and size changes reset it.
 */
#include "ui/theme/widgets.h"
#include "ui/theme/styling.h"
#include "ui/theme/theme_table.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>

#include <algorithm>

#include "common/numbers.h"
#include "ui/theme/cyber_ui.h"

namespace rc {

// Strings come out without JSON quotes, booleans and null in Python's spelling ("True", "None"),
// and whatever is left, such as arrays and objects, as compact JSON.
QString value_text(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_number()) return QString::fromStdString(num_text(value));
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    if (value.is_null()) return QStringLiteral("None");
    return QString::fromStdString(compact_json(value, false));
}

namespace {

constexpr theme::Colour kTextColor = theme::TEXT_READOUT;
constexpr theme::Colour kIconColor = theme::TEXT_ICON;

// Must run before add_row, which takes the frame's layout to be the grid created here.
void setup_frame(QFrame* frame) {
    frame->setObjectName(QStringLiteral("readout"));
    // The rule is tied to the object name because QLabel is itself a QFrame: a plain QFrame rule
    // would also match the labels inside.
    frame->setStyleSheet(QStringLiteral("QFrame#readout { background: transparent; border: none; }"));
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
}

// One row: the icon label, then the text label, placed in the frame's grid.
void add_row(QFrame* frame, int row, const QString& icon, const QString& text, QLabel*& icon_label,
             QLabel*& text_label) {
    auto* grid = static_cast<QGridLayout*>(frame->layout());
    // The frame owns both labels as their parent; the reference parameters only hand the pointers
    // back to the panel's members.
    icon_label = new TextLabel(frame);
    set_label_text(icon_label, icon);
    icon_label->setFont(ui_font(QStringLiteral("Segoe UI"), 12));
    icon_label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent;"
                                             " padding: 1px 5px 1px 0px; }")
                                  .arg(kIconColor));
    grid->addWidget(icon_label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);

    text_label = new TextLabel(frame);
    set_label_text(text_label, text);
    // The fixed-width font lines up the values of the left panel: "Phase: ", "Next : " and "PAR  :
    // " are each seven characters long.
    text_label->setFont(ui_font(QStringLiteral("Courier New"), 12, true));
    text_label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; padding: 1px 0px; }")
                                  .arg(kTextColor));
    text_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(text_label, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace

AquaristikLeftWidget::AquaristikLeftWidget(QWidget* parent) : QFrame(parent) {
    setup_frame(this);
    add_row(this, 0, QStringLiteral("☀️"), QStringLiteral("Phase: RAMP UP (Dawn)"), lbl_sun_icon, lbl_sun_text);
    add_row(this, 1, QStringLiteral("⏳"), QStringLiteral("Next : MIDDAY HIGH (11:15)"), lbl_time_icon, lbl_time_text);
    add_row(this, 2, QStringLiteral("🌱"), QStringLiteral("PAR  : 280 µmol/m²s"), lbl_par_icon, lbl_par_text);
}

void AquaristikLeftWidget::update_data(const QString& phase, const QString& next_phase, int par) {
    set_ticking_label_text(lbl_sun_text, QStringLiteral("Phase: ") + phase);
    set_ticking_label_text(lbl_time_text, QStringLiteral("Next : ") + next_phase);
    set_ticking_label_text(lbl_par_text, QStringLiteral("PAR  : ") + QString::fromStdString(num_text(par)) + QStringLiteral(" µmol/m²s"));
}

AquaristikRightWidget::AquaristikRightWidget(QWidget* parent) : QFrame(parent) {
    setup_frame(this);
    add_row(this, 0, QStringLiteral("🌡️"), QStringLiteral("Controller: 38°C"), lbl_temp_icon, lbl_temp_text);
    add_row(this, 1, QStringLiteral("📶"), QStringLiteral("Wi-Fi : -54 dBm"), lbl_wifi_icon, lbl_wifi_text);
    add_row(this, 2, QStringLiteral("💡"), QStringLiteral("LED Load: 0 %"), lbl_load_icon, lbl_load_text);
}

namespace {

// Takes the load as finished text so that the two overloads can differ: the int 40 arrives as
// "40", the double 40.0 as "40.0".
void show_hardware(AquaristikRightWidget& w, double temp, int rssi, const std::string& led_load) {
    set_ticking_label_text(w.lbl_temp_text, QStringLiteral("Controller: ") + QString::fromStdString(num_text(temp)) + QStringLiteral("°C"));
    set_ticking_label_text(w.lbl_wifi_text, QStringLiteral("Wi-Fi : ") + QString::fromStdString(num_text(rssi)) + QStringLiteral(" dBm"));
    set_ticking_label_text(w.lbl_load_text, QStringLiteral("realLoad : ") + QString::fromStdString(led_load) + QStringLiteral(" %"));
}

}  // namespace

void AquaristikRightWidget::update_hardware(double temp, int rssi, int led_load) {
    show_hardware(*this, temp, rssi, num_text(led_load));
}

void AquaristikRightWidget::update_hardware(double temp, int rssi, double led_load) {
    show_hardware(*this, temp, rssi, num_text(led_load));
}

namespace {

// A child of the widget it filters, so it is deleted together with it and nobody has to keep the
// pointer.
class OpaquePaintKeeper : public QObject {
public:
    OpaquePaintKeeper(QWidget* widget, Backdrop backdrop) : QObject(widget), backdrop_(std::move(backdrop)) {
        widget->installEventFilter(this);
    }

protected:
    // Returns false on every path, so the widget still handles each event itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Paints the backdrop under the widget's own painting (the filter sees the paint event first).
        if (event->type() == QEvent::Paint && backdrop_) {
            // This painter ends when the branch returns, before the widget opens its own; two
            // painters can't be active on one widget.
            QPainter painter(static_cast<QWidget*>(watched));
            backdrop_(painter, static_cast<QPaintEvent*>(event)->rect());
            return false;
        }
        // The widget polishes itself on these events after the filter has seen them: mark it
        // again once they are handled (before its next paint, which is posted after them).
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) {
            // Guarded because the queued call runs later, when the widget may be gone.
            QPointer<QWidget> widget = static_cast<QWidget*>(watched);
            QMetaObject::invokeMethod(
                this, [widget] { if (widget) widget->setAttribute(Qt::WA_OpaquePaintEvent); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    Backdrop backdrop_;
};

}  // namespace

// Call it once per widget: each call adds another filter, and every filter with a backdrop would
// paint it.
void keep_opaque_paint(QWidget* widget, Backdrop backdrop) {
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
    new OpaquePaintKeeper(widget, std::move(backdrop));
}

// Captures the colour by value because the function outlives this call. The colour should have no
// transparency, since nothing behind the widget is repainted.
Backdrop solid_backdrop(const QColor& fill) {
    return [fill](QPainter& painter, const QRect& area) { painter.fillRect(area, fill); };
}

// ---- level bar ----------------------------------------------------------------------------------

LevelBar::LevelBar(QWidget* parent, const QColor& backdrop, const QColor& groove, const QColor& fill)
    : QWidget(parent), backdrop_(backdrop), groove_(groove), fill_(fill) {
    keep_opaque_paint(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The maximum is raised first because std::clamp needs ordered bounds: setRange(10, 5) gives the
// range 10 to 10, the value 10 and an empty bar.
void LevelBar::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    value_ = std::clamp(value_, minimum_, maximum_);
    painted_width_ = -1;
    update();
}

// With the range 0 to 1000 and a width of 200, 500 fills 100 px; 504 gives 100.8, cut to 100, and
// needs no repaint, while 506 gives 101 and does.
void LevelBar::setValue(int value) {
    if (value == value_ || value < minimum_ || value > maximum_) return;
    value_ = value;
    if (filled_width() != painted_width_) update();
}

int LevelBar::filled_width() const {
    if (maximum_ == minimum_) return 0;
    // The same rounding as the style sheet's progress chunk (a fraction of the width, cut).
    return static_cast<int>(static_cast<double>(value_ - minimum_) / static_cast<double>(maximum_ - minimum_) * width());
}

// The noted width belongs to the old size; -1 never equals a filled width, so the next accepted
// value requests a paint.
void LevelBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    painted_width_ = -1;
}

void LevelBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    constexpr double radius = 5.0;
    // Comes first and covers everything: the rounded groove leaves the corners free, and they
    // would otherwise keep stale pixels.
    p.fillRect(rect(), backdrop_);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath groove;
    groove.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(groove, groove_);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int w = filled_width();
    painted_width_ = w;
    // Two corner radii need 10 px: a fill of 9 px is drawn as a plain rectangle, and one of 0 not
    // at all.
    if (w >= 2 * radius) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath chunk;
        chunk.addRoundedRect(QRectF(0, 0, w, height()), radius, radius);
        p.fillPath(chunk, fill_);
    } else if (w > 0) {
        p.fillRect(QRect(0, 0, w, height()), fill_);
    }
}

}  // namespace rc
