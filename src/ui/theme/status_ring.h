#pragma once
// The animated status ring of the toolbar: 64 dots around a pentagram of 50 segments.
// RingModel holds the state and computes frames without a display; CyberGlowIndicator draws them.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <utility>

class QTimer;

namespace rc {

struct RingColor {
    int r = 0, g = 0, b = 0;
    // "#rrggbb" with lower-case hex digits.
    std::string hex() const;
    bool operator==(const RingColor&) const = default;
};

struct RingDot {
    double x0, y0, x1, y1;  // bounding box
    RingColor color;
};

struct RingLine {
    double x0, y0, x1, y1;
    RingColor color;
    int width;
};

struct RingFrame {
    std::array<RingDot, 64> dots;
    std::array<RingLine, 50> lines;
};

class RingModel {
public:
    explicit RingModel(int size = 75);

    int size, center, outer_radius, inner_radius;
    int ring_segments = 64;
    int star_segments = 50;
    double angle_offset = 0.0;
    double ring_offset = 0.0;
    double pulse_val = 0.0;
    bool is_active = false;
    bool is_simulating = false;

    // The point at `progress` along the star path (vertices 0, 2, 4, 1, 3, 0), pushed away from
    // the centre by `force_burst` (32 px sideways, 12 px up/down per unit).
    std::pair<double, double> _get_pentagram_point(double progress, double base_radius, double rotation,
                                                   double force_burst = 0.0) const;
    // Advances the phases by one frame; `speed_mult` is the simulation speed (used when simulating).
    void step(long long speed_mult = 1);
    // The positions and colours of all 114 items for the current state.
    void compute_frame(RingFrame& frame) const;

    // 0.05 + min(speed_mult, 256) / 1000.
    static double speed_factor(long long speed_mult);
    // The speed of a setting text such as "x64": every "x" removed, read as a whole number;
    // a text that does not read as one counts as 1.
    static long long speed_from_text(const QString& text);
};

// Paints a frame over the ring's background into an opaque image of the ring's size.
void paint_ring_frame(QImage& image, const RingFrame& frame);

// Squared distances from a shape's core in single precision: from the point (x, y), or from the
// segment starting there and running by (dx, dy) (`inv_length2` is 1 / (dx² + dy²), 0 for a point).
struct RingDistance {
    float x, y, dx, dy, inv_length2;
    float point(float px, float py) const { return (px - x) * (px - x) + (py - y) * (py - y); }
    float segment(float px, float py) const {
        float t = ((px - x) * dx + (py - y) * dy) * inv_length2;
        t = std::min(std::max(t, 0.0f), 1.0f);
        const float ex = px - (x + t * dx), ey = py - (y + t * dy);
        return ex * ex + ey * ey;
    }
};
RingDistance ring_dot_distance(const RingDot& dot);
RingDistance ring_line_distance(const RingLine& line);

// How much of a pixel a shape covers whose core (a point or a segment) lies `distance2` (squared)
// from the pixel's centre: the shape is every point within `edge` - 0.5 of its core, with one
// pixel of antialiasing across its edge (`edge` is the radius plus 0.5).
inline float ring_cover(float edge, float distance2) {
    const float a = edge - std::sqrt(distance2);
    return std::min(std::max(a, 0.0f), 1.0f);
}

// `colour` laid over `under` with the coverage `cover` (in steps of 1/256).
inline QRgb ring_blend(QRgb under, QRgb colour, float cover) {
    if (cover <= 0.0f) return under;
    if (cover >= 1.0f) return colour;
    const int a = static_cast<int>(cover * 256.0f + 0.5f);
    const auto mix = [a](int src, int dst) { return dst + (((src - dst) * a + 128) >> 8); };
    return qRgb(mix(qRed(colour), qRed(under)), mix(qGreen(colour), qGreen(under)), mix(qBlue(colour), qBlue(under)));
}

class CyberGlowIndicator : public QWidget {
    Q_OBJECT
public:
    explicit CyberGlowIndicator(QWidget* parent, int size = 75);

    // Busy animation while `active`; the word itself is not drawn. Keeps the text upper-cased
    // ("READY" whenever not active) and reports it.
    void update_status(const QString& text, bool active = false);
    const QString& status_text() const { return status_text_; }
    // Simulation animation on or off; off puts the comet back to the start.
    void set_simulation_mode(bool active = false);

    // Where the simulation speed text ("x1" ... "x256") comes from; without one the speed is 1.
    void set_speed_provider(std::function<QString()> provider) { speed_provider_ = std::move(provider); }

    // One animation frame, called by the ring's own timer: one step every 16 ms, or in the idle
    // look two steps every 32 ms (the same pace, half the wake-ups).
    void _animate_loop();
    static constexpr int kStepMs = 16;
    bool idle_pace() const { return !model_.is_active && !model_.is_simulating; }
    // Recomputes the frame from the state and repaints.
    void redraw_indicator();

    const RingModel& model() const { return model_; }
    RingModel& model() { return model_; }
    const RingFrame& frame() const { return frame_; }

    QSize sizeHint() const override;

signals:
    void status_updated(const QString& text, bool active);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RingModel model_;
    RingFrame frame_{};
    std::function<QString()> speed_provider_;
    QTimer* timer_ = nullptr;
    QString status_text_ = QStringLiteral("READY");
    // The last speed text read while simulating and the speed it reads as.
    QString speed_text_;
    long long speed_ = 1;
    QImage image_;
};

}  // namespace rc
