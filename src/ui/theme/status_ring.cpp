#include "ui/theme/status_ring.h"
#include "ui/theme/theme_table.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numbers>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/numbers.h"
#include "ui/theme/widgets.h"

namespace rc {

namespace {

constexpr double PI = std::numbers::pi;

// Floored float modulo 1.0: the result lies in [0, 1) also for negative values.
double mod1(double x) {
    double r = std::fmod(x, 1.0);
    if (r < 0) r += 1.0;
    if (r >= 1.0) r = 0.0;
    return r;
}

int trunc_int(double x) { return static_cast<int>(std::trunc(x)); }

}  // namespace

std::string RingColor::hex() const {
    static const char digits[] = "0123456789abcdef";
    std::string out = "#";
    for (int c : {r, g, b}) {
        const int v = std::clamp(c, 0, 255);
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

RingModel::RingModel(int size_)
    : size(size_),
      center(static_cast<int>(floor_div(size_, 2))),
      outer_radius(static_cast<int>(floor_div(size_, 2)) - 4),
      inner_radius(static_cast<int>(floor_div(size_, 2)) - 15) {}

namespace {

struct Star {
    double cx, cy;
    double vx[5], vy[5];
};

Star star_vertices(int center, double base_radius, double rotation) {
    Star star{static_cast<double>(center), static_cast<double>(center), {}, {}};
    for (int i = 0; i < 5; ++i) {
        const double angle = -PI / 2 + i * (2 * PI / 5) + rotation;
        star.vx[i] = star.cx + base_radius * std::cos(angle);
        star.vy[i] = star.cy + base_radius * std::sin(angle);
    }
    return star;
}

// The point at `progress` along the path 0, 2, 4, 1, 3, 0, pushed out from the centre by the burst.
std::pair<double, double> point_on_star(const Star& star, double progress, double force_burst) {
    static constexpr int order[] = {0, 2, 4, 1, 3, 0};
    progress = mod1(progress);
    const double segment_progress = progress * 5.0;
    const double whole = std::trunc(segment_progress);
    const int segment_index = static_cast<int>(floor_mod(static_cast<long long>(whole), 5));
    const double t = segment_progress - whole;
    const int a = order[segment_index], b = order[segment_index + 1];
    double x = star.vx[a] + (star.vx[b] - star.vx[a]) * t;
    double y = star.vy[a] + (star.vy[b] - star.vy[a]) * t;
    if (force_burst > 0.0) {
        const double dx = x - star.cx, dy = y - star.cy;
        const double dist = std::hypot(dx, dy);
        if (dist > 0) {
            constexpr double scale_x = 32.0, scale_y = 12.0;
            x = x + (dx / dist) * (force_burst * scale_x);
            y = y + (dy / dist) * (force_burst * scale_y);
        }
    }
    return {x, y};
}

}  // namespace

std::pair<double, double> RingModel::_get_pentagram_point(double progress, double base_radius, double rotation,
                                                          double force_burst) const {
    return point_on_star(star_vertices(center, base_radius, rotation), progress, force_burst);
}

double RingModel::speed_factor(long long speed_mult) {
    return 0.05 + static_cast<double>(std::min<long long>(speed_mult, 256)) / 1000.0;
}

long long RingModel::speed_from_text(const QString& text) {
    QString digits = text;
    digits.remove(QLatin1Char('x'));
    return to_int_text(digits.toStdString()).value_or(1);
}

void RingModel::step(long long speed_mult) {
    if (is_active) {
        angle_offset += 0.04;
        ring_offset -= 0.12;
        pulse_val += 0.25;
    } else if (is_simulating) {
        angle_offset += speed_factor(speed_mult);
        ring_offset += 0.015;
        pulse_val += 0.04;
    } else {
        pulse_val += 0.04;
        ring_offset += 0.005;
        if (pulse_val > 2 * PI) pulse_val -= 2 * PI;
    }
}

void RingModel::compute_frame(RingFrame& frame) const {
    const double cx = center, cy = center;
    double outer_r, inner_r, dot_size, star_rot;
    int line_width;
    const double s = std::sin(pulse_val);
    if (is_active) {
        outer_r = outer_radius + s * 1.5;
        inner_r = inner_radius + s * 4.0;
        dot_size = 4.0;
        line_width = 6;
        star_rot = angle_offset;
    } else if (is_simulating) {
        outer_r = outer_radius + std::sin(pulse_val * 2) * 0.8;
        inner_r = inner_radius;
        dot_size = 3.5;
        line_width = 5;
        star_rot = 0.0;
    } else {
        outer_r = outer_radius + s * 2.2;
        inner_r = inner_radius + s * 4.5;
        dot_size = 3.5 + s * 0.5;
        line_width = trunc_int(6.0 + s * 1.5);
        star_rot = 0.0;
    }

    for (int i = 0; i < ring_segments && i < static_cast<int>(frame.dots.size()); ++i) {
        const double progress = static_cast<double>(i) / ring_segments;
        const double angle = progress * 2 * PI + ring_offset;
        const double px = cx + outer_r * std::cos(angle);
        const double py = cy + outer_r * std::sin(angle);
        const double wave = std::sin(progress * 2 * PI - ring_offset * 4) * 0.5 + 0.5;
        const theme::Rgb& c = wave > 0.8 ? theme::RING_DOT_HOT : wave > 0.4 ? theme::RING_DOT_WARM : theme::RING_DOT_COLD;
        RingColor color{c.r, c.g, c.b};
        frame.dots[static_cast<std::size_t>(i)] = {px - dot_size, py - dot_size, px + dot_size, py + dot_size, color};
    }

    const double head = angle_offset / (2 * PI);
    const Star star = star_vertices(center, inner_r, star_rot);
    for (int i = 0; i < star_segments && i < static_cast<int>(frame.lines.size()); ++i) {
        const double progress_start = static_cast<double>(i) / star_segments;
        const double progress_end = static_cast<double>(i + 1) / star_segments;
        double burst_start = 0.0, burst_end = 0.0;
        RingColor color;
        int width;
        if (is_simulating) {
            const double wave_start = mod1(progress_start - head);
            const double wave_end = mod1(progress_end - head);
            const double intensity_start = std::pow(wave_start, 4.0);
            const double intensity_end = std::pow(wave_end, 4.0);
            const double edge_check = std::fabs(std::sin(progress_start * PI * 5));
            if (intensity_start > 0.75 && edge_check < 0.4) burst_start = intensity_start * (1.0 - edge_check);
            const double edge_check_end = std::fabs(std::sin(progress_end * PI * 5));
            if (intensity_end > 0.75 && edge_check_end < 0.4) burst_end = intensity_end * (1.0 - edge_check_end);
            if (intensity_start < 0.15) {
                color = {theme::RING_STAR_DIM.r, theme::RING_STAR_DIM.g, theme::RING_STAR_DIM.b};
                width = std::max(1, trunc_int(line_width * 0.4));
            } else {
                const double hue = i * (2 * PI / star_segments);
                const int r_raw = trunc_int((std::sin(hue) * 0.5 + 0.5) * 255);
                const int g_raw = trunc_int((std::sin(hue + 2 * PI / 3) * 0.5 + 0.5) * 255);
                const int b_raw = trunc_int((std::sin(hue + 4 * PI / 3) * 0.5 + 0.5) * 255);
                color = {trunc_int(r_raw * intensity_start), trunc_int(g_raw * intensity_start),
                         trunc_int(b_raw * intensity_start)};
                width = trunc_int(line_width * (0.6 + intensity_start * 0.7));
            }
        } else {
            const double hue = i * (2 * PI / star_segments) + pulse_val;
            color = {trunc_int((std::sin(hue) * 0.5 + 0.5) * 255), trunc_int((std::sin(hue + 2 * PI / 3) * 0.5 + 0.5) * 255),
                     trunc_int((std::sin(hue + 4 * PI / 3) * 0.5 + 0.5) * 255)};
            width = line_width;
        }
        const auto [x1, y1] = point_on_star(star, progress_start, burst_start);
        const auto [x2, y2] = point_on_star(star, progress_end, burst_end);
        frame.lines[static_cast<std::size_t>(i)] = {x1, y1, x2, y2, color, width};
    }
}

// ---- widget --------------------------------------------------------------------------------------

CyberGlowIndicator::CyberGlowIndicator(QWidget* parent, int size) : QWidget(parent), model_(size) {
    setFixedSize(size, size);
    keep_opaque_paint(this);
    // Every item starts as a point at the centre in the background colour.
    const double c = model_.center;
    const RingColor bg{theme::RING_BACKGROUND.r, theme::RING_BACKGROUND.g, theme::RING_BACKGROUND.b};
    for (auto& dot : frame_.dots) dot = {c, c, c, c, bg};
    for (auto& line : frame_.lines) line = {c, c, c, c, bg, 5};
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(kStepMs);
    connect(timer_, &QTimer::timeout, this, &CyberGlowIndicator::_animate_loop);
    redraw_indicator();
    _animate_loop();
}

QSize CyberGlowIndicator::sizeHint() const { return {model_.size, model_.size}; }

void CyberGlowIndicator::update_status(const QString& text, bool active) {
    model_.is_active = active;
    status_text_ = active ? text.toUpper() : QStringLiteral("READY");
    redraw_indicator();
    emit status_updated(status_text_, active);
}

void CyberGlowIndicator::set_simulation_mode(bool active) {
    model_.is_simulating = active;
    if (!active) model_.angle_offset = 0.0;
    redraw_indicator();
}

void CyberGlowIndicator::_animate_loop() {
    try {
        long long speed = 1;
        if (model_.is_simulating && !model_.is_active && speed_provider_) {
            // Read on every frame, parsed only when it changed.
            const QString text = speed_provider_();
            if (text != speed_text_ || speed_text_.isNull()) {
                speed_ = RingModel::speed_from_text(text);
                speed_text_ = text;
            }
            speed = speed_;
        }
        // The idle look drifts by a fraction of a pixel per 16 ms step: two steps per frame every
        // 32 ms keep its pace and halve the wake-ups; the busy and simulation looks move fast and
        // keep one frame per step.
        const int steps = idle_pace() ? 2 : 1;
        for (int i = 0; i < steps; ++i) model_.step(speed);
        timer_->setInterval(kStepMs * steps);
        redraw_indicator();
    } catch (...) {
        // A failing speed provider must not stop the animation.
    }
    timer_->start();
}

void CyberGlowIndicator::redraw_indicator() {
    model_.compute_frame(frame_);
    update();
}

namespace {

// The coverages of `n` pixels of a row, from column `x` on, for a shape whose core is `core` (a
// point, or a segment when `segment`): four pixels at a time where the processor has SSE, with
// the same operations in the same order as RingDistance and ring_cover, so the result is the same.
// `cover` holds n rounded up to a multiple of four values.
void row_cover(const RingDistance& core, bool segment, float edge, int x, float py, int n, float* cover) {
    int i = 0;
#ifdef __SSE2__
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), e = _mm_set1_ps(edge);
    const __m128 cx = _mm_set1_ps(core.x), cy = _mm_set1_ps(core.y), ddx = _mm_set1_ps(core.dx), ddy = _mm_set1_ps(core.dy);
    const __m128 inv = _mm_set1_ps(core.inv_length2), y = _mm_set1_ps(py);
    const __m128 step = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
    // Whole groups of four: `cover` has room for the few spare values past `n`.
    for (; i < n; i += 4) {
        const __m128 px = _mm_add_ps(_mm_add_ps(_mm_set1_ps(static_cast<float>(x + i)), step), _mm_set1_ps(0.5f));
        __m128 d2;
        if (segment) {
            __m128 t = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(px, cx), ddx), _mm_mul_ps(_mm_sub_ps(y, cy), ddy)), inv);
            t = _mm_min_ps(_mm_max_ps(t, zero), one);
            const __m128 ex = _mm_sub_ps(px, _mm_add_ps(cx, _mm_mul_ps(t, ddx)));
            const __m128 ey = _mm_sub_ps(y, _mm_add_ps(cy, _mm_mul_ps(t, ddy)));
            d2 = _mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey));
        } else {
            const __m128 ex = _mm_sub_ps(px, cx), ey = _mm_sub_ps(y, cy);
            d2 = _mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey));
        }
        const __m128 a = _mm_sub_ps(e, _mm_sqrt_ps(d2));
        _mm_storeu_ps(cover + i, _mm_min_ps(_mm_max_ps(a, zero), one));
    }
#endif
    for (; i < n; ++i) {
        const float px = static_cast<float>(x + i) + 0.5f;
        cover[i] = ring_cover(edge, segment ? core.segment(px, py) : core.point(px, py));
    }
}

// std::floor and std::ceil of a value well within the range of int, without a call into the maths
// library where the processor has no rounding instruction (this runs for every row of every shape).
int floor_int(double v) {
    const int t = static_cast<int>(v);
    return t > v ? t - 1 : t;
}
int ceil_int(double v) {
    const int t = static_cast<int>(v);
    return t < v ? t + 1 : t;
}

// Blends one shape into the opaque image, one pixel row at a time. `span` gives the columns of a
// row that may lie within radius + 0.5 of the shape's core (a superset: each pixel in it is still
// tested), so the pixels far from a small shape in its bounding box cost nothing.
template <typename Span>
void blend_shape(QImage& image, double x0, double y0, double x1, double y1, double radius, const RingColor& c,
                 const RingDistance& core, bool segment, Span span) {
    const int left = std::max(0, static_cast<int>(std::floor(x0 - radius - 1)));
    const int top = std::max(0, static_cast<int>(std::floor(y0 - radius - 1)));
    const int right = std::min(image.width() - 1, static_cast<int>(std::ceil(x1 + radius + 1)));
    const int bottom = std::min(image.height() - 1, static_cast<int>(std::ceil(y1 + radius + 1)));
    const QRgb solid = qRgb(std::clamp(c.r, 0, 255), std::clamp(c.g, 0, 255), std::clamp(c.b, 0, 255));
    const float edge = static_cast<float>(radius + 0.5);
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    constexpr int kRow = 128;
    float cover[kRow + 4];
    for (int y = top; y <= bottom; ++y) {
        double from = left, to = right;
        if (!span(y + 0.5, radius + 0.5, from, to)) continue;
        // One spare pixel each side keeps the span a superset despite rounding.
        const int first = std::max(left, floor_int(from - 0.5) - 1);
        const int last = std::min(right, ceil_int(to - 0.5) + 1);
        auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
        const float py = static_cast<float>(y) + 0.5f;
        for (int begin = first; begin <= last; begin += kRow) {
            const int n = std::min(kRow, last - begin + 1);
            row_cover(core, segment, edge, begin, py, n, cover);
            for (int i = 0; i < n; ++i) line[begin + i] = ring_blend(line[begin + i], solid, cover[i]);
        }
    }
}

const QRgb kBackgroundRgb = qRgb(theme::RING_BACKGROUND.r, theme::RING_BACKGROUND.g, theme::RING_BACKGROUND.b);

}  // namespace

RingDistance ring_dot_distance(const RingDot& dot) {
    return {static_cast<float>((dot.x0 + dot.x1) / 2), static_cast<float>((dot.y0 + dot.y1) / 2), 0.0f, 0.0f, 0.0f};
}

RingDistance ring_line_distance(const RingLine& line) {
    const double dx = line.x1 - line.x0, dy = line.y1 - line.y0;
    const double length2 = dx * dx + dy * dy;
    return {static_cast<float>(line.x0), static_cast<float>(line.y0), static_cast<float>(dx), static_cast<float>(dy),
            length2 > 0 ? static_cast<float>(1.0 / length2) : 0.0f};
}

void paint_ring_frame(QImage& image, const RingFrame& frame) {
    image.fill(kBackgroundRgb);
    for (const auto& dot : frame.dots) {
        const double cx = (dot.x0 + dot.x1) / 2, cy = (dot.y0 + dot.y1) / 2;
        const RingDistance core = ring_dot_distance(dot);
        blend_shape(
            image, cx, cy, cx, cy, (dot.x1 - dot.x0) / 2, dot.color, core, false,
            [=](double py, double reach, double& from, double& to) {
                const double dy = py - cy;
                const double rest = reach * reach - dy * dy;
                if (rest <= 0) return false;
                const double half = std::sqrt(rest);
                from = cx - half;
                to = cx + half;
                return true;
            });
    }
    // A line with round caps: every point within half the pen width of the segment.
    for (const auto& line : frame.lines) {
        const double dx = line.x1 - line.x0, dy = line.y1 - line.y0;
        const RingDistance core = ring_line_distance(line);
        blend_shape(
            image, std::min(line.x0, line.x1), std::min(line.y0, line.y1), std::max(line.x0, line.x1),
            std::max(line.y0, line.y1), line.width / 2.0, line.color, core, true,
            [=](double py, double reach, double& from, double& to) {
                // The core's points whose height lies within reach of the row, widened by reach.
                double t0 = 0.0, t1 = 1.0;
                if (dy != 0) {
                    const double ta = (py - reach - line.y0) / dy, tb = (py + reach - line.y0) / dy;
                    t0 = std::max(0.0, std::min(ta, tb));
                    t1 = std::min(1.0, std::max(ta, tb));
                    if (t0 > t1) return false;
                } else if (std::fabs(py - line.y0) >= reach) {
                    return false;
                }
                const double xa = line.x0 + t0 * dx, xb = line.x0 + t1 * dx;
                // A spare pixel: the coverage is computed in single precision.
                from = std::min(xa, xb) - reach - 1.0;
                to = std::max(xa, xb) + reach + 1.0;
                return true;
            });
    }
}

void CyberGlowIndicator::paintEvent(QPaintEvent*) {
    // The frame is rasterised by hand into a small image (a few dozen microseconds, where the
    // painter's stroking of 114 antialiased shapes took several hundred) and copied in one go.
    if (image_.size() != size()) image_ = QImage(size(), QImage::Format_RGB32);
    paint_ring_frame(image_, frame_);
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

}  // namespace rc
