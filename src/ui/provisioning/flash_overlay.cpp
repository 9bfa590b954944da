/*
 * Shows the installer's progress as a panel over its parent and animates the bar. phase() looks a
 * name up in a table, recolours the panel and hands the row's target and text to
 * set_target_progress(), which starts animate_progress(); that steps current_progress through
 * scheduler_ and draws each value with set_progress(). The panel shows itself on construction and
 * filters its parent's events to keep its relative place.
 */
#include "ui/provisioning/flash_overlay.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/theme/styling.h"
#include "ui/theme/cyber_ui.h"

namespace rc {
namespace {

struct PhaseRow {
    const char* name;
    int target;
    const char* text;
};
// Targets never fall from one row to the next, so phases taken in this order never make the bar
// jump back.
constexpr PhaseRow kPhases[] = {
    {"init", 5, "Initializing installer..."},
    {"detect", 15, "Detecting VuvoDIV controller..."},
    {"firmware", 30, "Loading firmware database..."},
    {"select_firmware", 30, "Waiting for firmware selection..."},
    {"download", 40, "Downloading firmware..."},
    {"flash", 70, "Flashing MicroPython firmware..."},
    {"upload", 90, "Uploading Reefcanvas system..."},
    {"network", 96, "Configuring network..."},
    {"boot", 99, "Waiting for controller startup..."},
    {"done", 100, "Installation completed"},
};

double clamp_percent(double value) { return std::clamp(value, 0.0, 100.0); }

// rc--FlashOverlay is how a Qt style sheet spells rc::FlashOverlay; a renamed class or namespace
// needs the same change here, or the rule matches nothing.
void set_frame_background(QFrame* frame, const QString& color) {
    frame->setStyleSheet(theme::panel_sheet(QStringLiteral("rc--FlashOverlay"), color, 8));
}

// The percentage over the bar: in its own colour where it lies on the groove, and in the ink that
// reads on the bar's colour where it lies on the filled part.
class PercentLabel : public TextLabel {
public:
    PercentLabel(QWidget* parent, const QProgressBar* bar) : TextLabel(parent), bar_(bar) {}
    void set_fill(const QColor& fill) {
        fill_ = fill;
        update();
    }

protected:
    // Draws the same text twice under two clips that meet at `edge`, so a digit crossing the end
    // of the fill is split between two inks.
    void paintEvent(QPaintEvent*) override {
        // Where the filled part ends, in the label's place (the label and the bar share a parent).
        const double span = std::max(1, bar_->maximum() - bar_->minimum());
        // With the bar at x 0 and 300 wide, value 500 of 1000 and the label at x 130, edge = 0 +
        // 150 - 130 = 20: the label's left 20 pixels take the fill's ink.
        const double edge = bar_->x() + bar_->width() * (bar_->value() - bar_->minimum()) / span - x();
        const QColor own = palette().color(foregroundRole());
        QPainter painter(this);
        const int align = QStyle::visualAlignment(layoutDirection(), alignment());
        for (const bool on_fill : {true, false}) {
            painter.save();
            painter.setClipRect(on_fill ? QRectF(0, 0, edge, height()) : QRectF(edge, 0, width() - edge, height()));
            QPalette ink = palette();
            ink.setColor(foregroundRole(), on_fill ? readable_text_on(fill_, own, SMALL_TEXT_CONTRAST) : own);
            style()->drawItemText(&painter, contentsRect(), align, ink, isEnabled(), text(), foregroundRole());
            painter.restore();
        }
    }

private:
    const QProgressBar* bar_;
    QColor fill_;
};

}  // namespace

FlashOverlay::FlashOverlay(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("flash_overlay"));
    set_frame_background(this, CYBER_PANEL.bg);
    resize(320, 110);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(10, 0, 10, 0);
    box->setSpacing(0);

    label = themed_label(this, QStringLiteral("⚡ REEFCANVAS INSTALLER ⚡"), CYBER_TITLE.color, CYBER_TITLE.font.size, true);
    label->setFont(ui_font(CYBER_TITLE.font));
    box->addSpacing(12);
    box->addWidget(label, 0, Qt::AlignHCenter);
    box->addSpacing(8 + 2);

    auto* bar_frame = new QWidget(this);
    auto* stack = new QGridLayout(bar_frame);
    stack->setContentsMargins(0, 0, 0, 0);
    progress = new QProgressBar(bar_frame);
    progress->setRange(0, 1000);
    progress->setTextVisible(false);
    progress->setFixedSize(300, 18);
    percent = new PercentLabel(bar_frame, progress);
    set_label_text(percent, QStringLiteral("0 %"));
    style_label(percent, CYBER_PROGRESS_TEXT.color);
    percent->setFont(ui_font(CYBER_PROGRESS_TEXT.font));
    // Has to follow the creation of `percent`, which style_bar() tells the fill colour.
    style_bar(CYBER_PROGRESS_GRADIENT.front());
    stack->addWidget(progress, 0, 0, Qt::AlignCenter);
    stack->addWidget(percent, 0, 0, Qt::AlignCenter);
    box->addWidget(bar_frame, 0, Qt::AlignHCenter);
    box->addSpacing(4 + 5);

    status = themed_label(this, QStringLiteral("Initializing installer..."), CYBER_STATUS.normal, 12, false);
    status->setFont(ui_font(QStringLiteral("Orbitron"), 12));
    box->addWidget(status, 0, Qt::AlignHCenter);
    box->addSpacing(8);

    scheduler_ = [this](int ms, std::function<void()> step) { QTimer::singleShot(ms, this, std::move(step)); };
    if (parent) parent->installEventFilter(this);
    place();
    // QFrame's show(), since the overlay's own would replace the starting place (0.545 / 0.01)
    // with 0.5 / 0.02.
    QFrame::show();
    raise();
}

void FlashOverlay::style_bar(const QString& color) {
    progress->setStyleSheet(theme::progress_sheet(CYBER_COLORS["dark"], color));
    if (auto* shown = dynamic_cast<PercentLabel*>(percent)) shown->set_fill(QColor(color));
}

// rel_x_ places the panel's centre and rel_y_ its top edge: in a parent of 1000 x 1000, 0.5 and
// 0.02 put a 320 wide panel at x 500 - 160 = 340, y 20. adjustSize() comes first because x depends
// on the current width.
void FlashOverlay::place() {
    QWidget* parent = parentWidget();
    if (!parent) return;
    adjustSize();
    const int x = static_cast<int>(parent->width() * rel_x_) - width() / 2;
    const int y = static_cast<int>(parent->height() * rel_y_);
    move(x, y);
}

bool FlashOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QFrame::eventFilter(watched, event);
}

void FlashOverlay::phase(const QString& name) {
    for (const PhaseRow& row : kPhases) {
        if (name != QLatin1String(row.name)) continue;
        apply_random_theme();
        set_target_progress(row.target, QString::fromUtf8(row.text));
        return;
    }
}

// Clamps, then cuts the fraction: 42.9 gives 42. An empty text keeps the status line.
void FlashOverlay::set_target_progress(double value, const QString& text) {
    target_progress = static_cast<int>(clamp_percent(value));
    if (!text.isEmpty()) set_status(text);
    animating = true;
    animate_progress();
}

// From rest at 70 with target 90, the first step to 71 is immediate, 90 is reached after 1.9 s,
// and the call at 2.0 s finds nothing left to climb and clears `animating`.
void FlashOverlay::animate_progress() {
    if (!animating) return;
    if (current_progress < target_progress) {
        ++current_progress;
        set_progress(current_progress);
        // A scheduler set from outside may hold the step longer than the overlay lives; the
        // guarded pointer then makes it do nothing.
        QPointer<FlashOverlay> self(this);
        scheduler_(100, [self]() {
            if (self) self->animate_progress();
        });
        return;
    }
    current_progress = target_progress;
    set_progress(current_progress);
    animating = false;
}

// Leaves current_progress alone, so a running climb draws over a directly set value at its next
// step. Bar and text round differently: 29.96 gives bar value 300 and the text 29 %.
void FlashOverlay::set_progress(double value) {
    const double v = clamp_percent(value);
    progress->setValue(static_cast<int>(std::lround(v * 10.0)));
    // A progress bar repaints only for a change wider than its chunk, and the parts of it under a
    // label that changed are drawn anew: the bar would show in pieces. It is drawn whole each step.
    progress->update();
    set_label_text(percent, QString::number(static_cast<int>(std::floor(v))) + QStringLiteral(" %"));
}

void FlashOverlay::set_status(const QString& text) { set_label_text(status, text); }

void FlashOverlay::set_progress_color(const QString& name) {
    if (CYBER_COLORS.contains(name.toStdString())) style_bar(CYBER_COLORS[name.toStdString()]);
}

void FlashOverlay::apply_random_theme() {
    const CyberTheme theme = random_theme();
    set_frame_background(this, theme.panel);
    style_label(label, theme.accent);
    style_label(status, theme.text);
    style_bar(theme.accent);
}

// The new place lasts: later resizes of the parent keep to it.
void FlashOverlay::show() {
    rel_x_ = 0.5;
    rel_y_ = 0.02;
    place();
    QFrame::show();
    raise();
}

void FlashOverlay::hide() { QFrame::hide(); }

}  // namespace rc
