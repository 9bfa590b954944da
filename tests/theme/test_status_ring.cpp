// The status ring's frame model (stepped without a display) and the widget's mode switches.
#include <QImage>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "ui/theme/status_ring.h"

using namespace rc;

namespace {
constexpr double PI = std::numbers::pi;

// The tolerance is absolute, so it also works against 0. A NaN on either side makes the comparison
// false, and the check fails.
bool near(double a, double b) { return std::fabs(a - b) < 1e-9; }

// Every pixel of the frame tested against every shape: the plain rasteriser the ring's own one
// must match pixel for pixel (it only skips pixels that cannot be reached).
void blend_everywhere(QImage& image, const RingColor& c, double radius, const std::function<float(float, float)>& distance2) {
    const QRgb solid = qRgb(c.r, c.g, c.b);
    // Half a pixel goes on top of the radius, since distances are taken from pixel centres: a dot
    // 8 wide has radius 4 and edge 4.5, a line of width 7 has 3.5 and edge 4.
    const float edge = static_cast<float>(radius + 0.5);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = ring_blend(line[x], solid, ring_cover(edge, distance2(x + 0.5f, y + 0.5f)));
    }
}

// The background and the drawing order, dots first and then lines, have to be those of
// paint_ring_frame: whole images are compared, and each shape is blended onto what lies below it.
// Changing either one there means changing it here.
QImage plain_raster(const RingFrame& frame, int size) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(QStringLiteral("#141426")));
    for (const auto& dot : frame.dots) {
        const RingDistance core = ring_dot_distance(dot);
        blend_everywhere(image, dot.color, (dot.x1 - dot.x0) / 2, [=](float px, float py) { return core.point(px, py); });
    }
    for (const auto& line : frame.lines) {
        const RingDistance core = ring_line_distance(line);
        // The width is an integer, so dividing by 2.0 keeps the half: 7 gives 3.5, where 7 / 2
        // would give 3 and a thinner line.
        blend_everywhere(image, line.color, line.width / 2.0, [=](float px, float py) { return core.segment(px, py); });
    }
    return image;
}

// Corner i of the upright star, counted clockwise because y grows downwards: 0 is at -90°,
// straight up, and 1 at -18°, to the upper right. It is worked out apart from _get_pentagram_point
// so that it can serve as the expected value.
std::pair<double, double> vertex(const RingModel& m, int i, double r) {
    const double angle = -PI / 2 + i * (2 * PI / 5);
    return {m.center + r * std::cos(angle), m.center + r * std::sin(angle)};
}
}  // namespace

// Qt Test calls each test slot, once per row where a slot of the same name with _data exists.
// Tests of the arithmetic step a RingModel directly; those of the timer, the modes and the redraw
// go through CyberGlowIndicator and read its model() and frame(). Each run builds its own ring, so
// the order of the tests does not matter.
class TestStatusRing : public QObject {
    Q_OBJECT

private slots:
    void sizes_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("center");
        QTest::addColumn<int>("outer");
        QTest::addColumn<int>("inner");
        // An odd and an even size, because the centre is a whole number: half of 75 is cut to 37,
        // half of 76 is 38. In both rows the radii are the centre less 4 and less 15.
        QTest::newRow("75") << 75 << 37 << 33 << 22;
        QTest::newRow("76") << 76 << 38 << 34 << 23;
    }
    void sizes() {
        QFETCH(int, size);
        const RingModel m(size);
        QTEST(m.center, "center");
        QTEST(m.outer_radius, "outer");
        QTEST(m.inner_radius, "inner");
        CyberGlowIndicator ring(nullptr, size);
        QCOMPARE(ring.size(), QSize(size, size));
    }

    // The constructor has drawn and already run one idle frame (two steps).
    void fresh_ring_state() {
        CyberGlowIndicator ring(nullptr);
        const RingModel& m = ring.model();
        QCOMPARE(m.size, 75);
        QVERIFY(!m.is_active && !m.is_simulating);
        QCOMPARE(m.angle_offset, 0.0);
        QVERIFY(near(m.pulse_val, 0.08));
        QVERIFY(near(m.ring_offset, 0.01));
        QCOMPARE(m.ring_segments, 64);
        QCOMPARE(m.star_segments, 50);
    }

    // From construction on the ring steps itself with a one-shot timer that every frame re-arms:
    // one step per 16 ms, in the idle look two steps per 32 ms frame.
    void animates_by_itself() {
        CyberGlowIndicator ring(nullptr);
        const auto* timer = ring.findChild<QTimer*>();
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 32);
        QVERIFY(timer->isSingleShot());
        QVERIFY(timer->isActive());
        QVERIFY(near(ring.model().pulse_val, 0.08));
        // The pulse starts at 0.08 and an idle frame adds 0.08, so passing 0.2 takes two timer
        // frames (0.16, 0.24). A timer that was not re-armed would stay at 0.16 until the 20 s
        // limit.
        QTRY_VERIFY_WITH_TIMEOUT(ring.model().pulse_val > 0.04 * 5, 20000);
        QVERIFY(timer->isActive());
        ring.update_status("UPLOADING", true);
        // Read after update_status, with no event loop running before the explicit frame, so the
        // timer cannot slip in a step and the 0.25 belongs to that one frame.
        const double before = ring.model().pulse_val;
        ring._animate_loop();
        QCOMPARE(timer->interval(), 16);
        QVERIFY(near(ring.model().pulse_val, before + 0.25));
    }

    void pentagram_path_data() {
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("vertex_index");
        QTest::newRow("0.0") << 0.0 << 0;
        // Each 0.2 of progress is one straight stroke that skips a corner, so after k strokes the
        // path is at corner 2k mod 5: 0.6 is k = 3, and 6 mod 5 = 1.
        QTest::newRow("0.2") << 0.2 << 2;
        QTest::newRow("0.4") << 0.4 << 4;
        QTest::newRow("0.6") << 0.6 << 1;
        QTest::newRow("0.8") << 0.8 << 3;
        QTest::newRow("1.0") << 1.0 << 0;
    }
    void pentagram_path() {
        QFETCH(double, progress);
        QFETCH(int, vertex_index);
        const RingModel m(75);
        const auto [x, y] = m._get_pentagram_point(progress, 22, 0.0);
        const auto [vx, vy] = vertex(m, vertex_index, 22);
        QVERIFY2(std::fabs(x - vx) < 1e-6 && std::fabs(y - vy) < 1e-6, qPrintable(QString("%1,%2").arg(x).arg(y)));
    }

    void pentagram_wrap_and_burst() {
        const RingModel m(75);
        const auto a = m._get_pentagram_point(-0.1, 22, 0.0);
        const auto b = m._get_pentagram_point(0.9, 22, 0.0);
        QVERIFY(std::fabs(a.first - b.first) < 1e-9 && std::fabs(a.second - b.second) < 1e-9);
        // Radius 0: every point is the centre and a burst cannot move it.
        QCOMPARE(m._get_pentagram_point(0.37, 0, 0.0, 2.0), std::make_pair(37.0, 37.0));
        // No force never moves a point; vertex 0 (straight up) bursts 12 px per unit upwards.
        QCOMPARE(m._get_pentagram_point(0.0, 22, 0.0, 0.0), m._get_pentagram_point(0.0, 22, 0.0));
        const auto up = m._get_pentagram_point(0.0, 22, 0.0, 1.0);
        QVERIFY(near(up.first, 37.0) && near(up.second, 37.0 - 22 - 12));
        // Vertex 1 (upper right): pushed along its direction, 32 px sideways and 12 px vertically per unit.
        const auto [vx, vy] = vertex(m, 1, 22);
        // Progress 0.6 is corner 1. Its offset from the centre divided by the radius is the unit
        // direction, about (0.951, -0.309). Force 0.5 halves the pushes to 16 and 6 px, so the
        // point moves about 15.2 px right and 1.9 px up.
        const auto pushed = m._get_pentagram_point(0.6, 22, 0.0, 0.5);
        QVERIFY(near(pushed.first, vx + (vx - 37) / 22 * 16));
        QVERIFY(near(pushed.second, vy + (vy - 37) / 22 * 6));
    }

    void speed_of_the_comet_data() {
        QTest::addColumn<QString>("speed_text");
        QTest::addColumn<double>("step");
        // The expected steps are 0.05 + 0.001 · speed: x64 gives 0.114 and x256 gives 0.306. The
        // later rows fix how odd input is read, so that no text can stop the comet or drive it
        // faster than 256.
        QTest::newRow("x1") << "x1" << 0.051;
        QTest::newRow("x64") << "x64" << 0.114;
        QTest::newRow("x256") << "x256" << 0.306;
        QTest::newRow("typed x1000 counts as 256") << "x1000" << 0.306;
        QTest::newRow("typed blanks") << " x8 " << 0.058;
        QTest::newRow("unreadable counts as 1") << "fast" << 0.051;
        QTest::newRow("empty counts as 1") << "" << 0.051;
    }
    void speed_of_the_comet() {
        QFETCH(QString, speed_text);
        QFETCH(double, step);
        CyberGlowIndicator ring(nullptr);
        ring.set_speed_provider([speed_text] { return speed_text; });
        ring.set_simulation_mode(true);
        // The constructor's idle frame has already moved the ring and the pulse, so these are
        // compared as differences. The angle needs no start value: idle steps and switching the
        // simulation on both leave it at 0.
        const double ring_before = ring.model().ring_offset, pulse_before = ring.model().pulse_val;
        ring._animate_loop();
        QVERIFY2(near(ring.model().angle_offset, step), qPrintable(QString::number(ring.model().angle_offset)));
        QVERIFY(near(ring.model().ring_offset - ring_before, 0.015));
        QVERIFY(near(ring.model().pulse_val - pulse_before, 0.04));
    }

    void no_speed_setting_counts_as_one() {
        CyberGlowIndicator ring(nullptr);
        ring.set_simulation_mode(true);
        ring._animate_loop();
        QVERIFY(near(ring.model().angle_offset, 0.051));
    }

    void mode_steps_data() {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("simulating");
        QTest::addColumn<double>("d_angle");
        QTest::addColumn<double>("d_ring");
        QTest::addColumn<double>("d_pulse");
        QTest::newRow("idle") << false << false << 0.0 << 0.005 << 0.04;
        QTest::newRow("active") << true << false << 0.04 << -0.12 << 0.25;
        QTest::newRow("active wins over simulating") << true << true << 0.04 << -0.12 << 0.25;
    }
    void mode_steps() {
        QFETCH(bool, active);
        QFETCH(bool, simulating);
        RingModel m(75);
        m.is_active = active;
        m.is_simulating = simulating;
        // Speed 256 would turn a simulated comet by 0.306, so the 0.04 expected in the active rows
        // also shows that the busy look ignores the speed.
        m.step(256);
        QTEST(m.angle_offset, "d_angle");
        QFETCH(double, d_ring);
        QVERIFY(near(m.ring_offset, d_ring));
        QFETCH(double, d_pulse);
        QVERIFY(near(m.pulse_val, d_pulse));
    }

    // Only the idle mode wraps the breathing phase, and only once it is above 2π.
    void idle_wrap_rule() {
        RingModel m(75);
        double start = 2 * PI - 0.04;
        // 2π - 0.04 + 0.04 need not round back to 2π, so start is moved by one representable
        // double at a time, up or down, until the sum hits it. Otherwise the next step would miss
        // the equal case.
        for (int i = 0; i < 8 && start + 0.04 != 2 * PI; ++i) start = std::nextafter(start, start + 0.04 < 2 * PI ? 10.0 : 0.0);
        QCOMPARE(start + 0.04, 2 * PI);
        m.pulse_val = start;
        m.step();
        QCOMPARE(m.pulse_val, 2 * PI);  // equal: kept
        m.step();
        QVERIFY(near(m.pulse_val, 0.04));  // above: wrapped
        m.is_active = true;
        m.pulse_val = 2 * PI;
        m.step();
        QVERIFY(m.pulse_val > 2 * PI);  // other modes keep growing
    }

    void simulation_switch_resets_comet() {
        CyberGlowIndicator ring(nullptr);
        ring.model().angle_offset = 1.5;
        ring.set_simulation_mode(true);
        QCOMPARE(ring.model().angle_offset, 1.5);
        ring.set_simulation_mode(false);
        QCOMPARE(ring.model().angle_offset, 0.0);
        ring.model().angle_offset = 0.7;
        ring.set_simulation_mode(false);  // also when it was not simulating
        QCOMPARE(ring.model().angle_offset, 0.0);
    }

    // update_status redraws at once: busy sizes and the turning star, with the comet colours
    // while the simulation runs.
    void busy_while_simulating() {
        CyberGlowIndicator ring(nullptr);
        ring.set_simulation_mode(true);
        ring.model().angle_offset = 1.0;
        ring.update_status("UPLOADING", true);
        const RingFrame& f = ring.frame();
        QVERIFY(near(f.dots[0].x1 - f.dots[0].x0, 8.0));  // half-size 4.0
        const RingModel& m = ring.model();
        const double r = m.inner_radius + std::sin(m.pulse_val) * 4.0;
        const auto p = m._get_pentagram_point(0.0, r, 1.0);
        QVERIFY(near(f.lines[0].x0, p.first) && near(f.lines[0].y0, p.second));
        bool dark_seen = false;
        for (const auto& line : f.lines) dark_seen |= line.color == RingColor{25, 25, 55};
        QVERIFY(dark_seen);
        ring.update_status("READY", false);
        QVERIFY(near(ring.frame().dots[0].x1 - ring.frame().dots[0].x0, 7.0));  // simulating half-size 3.5
    }

    void dot_colours_by_wave() {
        RingModel m(75);
        RingFrame f{};
        m.compute_frame(f);  // ring_offset 0: dot i's wave = sin(i/64·2π)·0.5 + 0.5
        QCOMPARE(f.dots[0].color.hex(), std::string("#ff7800"));   // 0.5
        QCOMPARE(f.dots[16].color.hex(), std::string("#fff5dc"));  // 1.0
        QCOMPARE(f.dots[48].color.hex(), std::string("#b40f05"));  // 0.0
    }

    void simulating_widths_and_colours() {
        RingModel m(75);
        m.is_simulating = true;
        // The last angle lies beyond a full turn of 2π. At each angle the star splits into dark
        // lines of width 2 and lit ones of 3 to 6, and some line has to stay dark.
        for (double angle : {0.0, 0.9, 2.3, 4.1, 11.0}) {
            m.angle_offset = angle;
            RingFrame f{};
            m.compute_frame(f);
            int dark = 0;
            for (const auto& line : f.lines) {
                if (line.color == RingColor{25, 25, 55}) {
                    QCOMPARE(line.width, 2);
                    ++dark;
                } else {
                    QVERIFY2(line.width >= 3 && line.width <= 6, qPrintable(QString::number(line.width)));
                }
            }
            QVERIFY(dark > 0);
        }
    }

    void colour_texts_data() {
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("b");
        QTest::addColumn<QString>("hex");
        QTest::newRow("fire") << 255 << 120 << 0 << "#ff7800";
        // Without the padding 1, 10 and 15 would give #1af, which is a valid short form of another
        // colour.
        QTest::newRow("small values pad") << 1 << 10 << 15 << "#010a0f";
        QTest::newRow("night") << 25 << 25 << 55 << "#191937";
    }
    void colour_texts() {
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(int, b);
        QFETCH(QString, hex);
        QCOMPARE(QString::fromStdString(RingColor{r, g, b}.hex()), hex);
    }

    // Every item's colour text in every mode: seven characters, lower-case hex.
    void all_colour_texts_are_lower_case() {
        for (int mode = 0; mode < 3; ++mode) {
            RingModel m(75);
            m.is_active = mode == 1;
            m.is_simulating = mode == 2;
            for (int n = 0; n < 40; ++n) {
                m.step(64);
                RingFrame f{};
                m.compute_frame(f);
                // It returns a bool because QVERIFY contains a bare return and cannot stand in a
                // function with a result. The length is tested first, so h[0] is read only when
                // there are characters.
                auto check = [](const RingColor& c) {
                    const std::string h = c.hex();
                    return h.size() == 7 && h[0] == '#' &&
                           h.find_first_not_of("0123456789abcdef", 1) == std::string::npos;
                };
                for (const auto& d : f.dots) QVERIFY(check(d.color));
                for (const auto& l : f.lines) QVERIFY(check(l.color));
            }
        }
    }

    // The frame rasteriser paints exactly what testing every pixel against every shape paints,
    // in each look, including bursts, shapes cut by the edge and horizontal and vertical lines.
    void raster_matches_plain_rasteriser_data() {
        QTest::addColumn<int>("mode");  // 0 idle, 1 busy, 2 simulating
        QTest::addColumn<int>("size");
        QTest::newRow("idle") << 0 << 75;
        QTest::newRow("busy") << 1 << 75;
        QTest::newRow("simulating") << 2 << 75;
        QTest::newRow("simulating, small ring cut at the edges") << 2 << 24;
    }
    void raster_matches_plain_rasteriser() {
        QFETCH(int, mode);
        QFETCH(int, size);
        RingModel m(size);
        m.is_active = mode == 1;
        m.is_simulating = mode == 2;
        // Not filled, and reused for all 60 frames, so paint_ring_frame has to lay down the
        // background itself; anything left from the frame before would make the comparison fail.
        QImage image(size, size, QImage::Format_RGB32);
        for (int n = 0; n < 60; ++n) {
            for (int k = 0; k < 7; ++k) m.step(256);
            RingFrame f{};
            m.compute_frame(f);
            if (n == 0) {  // a horizontal, a vertical and a zero-length line
                // The fields are start, end, colour and width. One coordinate difference is 0 in
                // the first two lines and both are in the third, which leaves no direction to
                // project onto. In the 24 px ring the first line runs off the right edge and the
                // second lies wholly outside.
                f.lines[0] = {10.3, 20.5, 40.7, 20.5, {200, 10, 10}, 7};
                f.lines[1] = {30.5, 5.2, 30.5, 50.9, {10, 200, 10}, 4};
                f.lines[2] = {15.25, 15.75, 15.25, 15.75, {10, 10, 200}, 5};
            }
            paint_ring_frame(image, f);
            const QImage plain = plain_raster(f, size);
            QVERIFY2(image == plain, qPrintable(QStringLiteral("frame %1 differs").arg(n)));
        }
    }
};

// QTEST_MAIN creates the application object the widgets need. The Q_OBJECT class sits in a .cpp,
// so its moc output is included after it; without that its meta-object code is missing at link
// time.
QTEST_MAIN(TestStatusRing)
#include "test_status_ring.moc"
