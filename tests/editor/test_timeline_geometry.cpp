// Coordinates and picture of the day timeline, as pure functions of canvas size and data.
#include <QtTest>

#include <QImage>
#include <QPainter>

#include "fakes/pixels.h"
#include "ui/editor/timeline_geometry.h"
#include "ui/theme/cyber_ui.h"
#include "ui/theme/theme_table.h"

using namespace rc;

namespace {

// Returns a shared pointer because steps are told apart by address, not by content: the markers
// test builds two steps with equal data and expects only one of them to count as selected. The
// default is a fading step, so a jump has to be asked for with false.
StepPtr step(int minute, std::vector<long long> values, bool fade = true) {
    return std::make_shared<Step>(minute, values, fade);
}

// Fills in the canvas size, the steps and the default channel names and colours. The selection,
// the cursor position and the language keep the defaults of TimelineScene, so a test sets them
// afterwards when it needs them. An empty step list gives the bare background: bands, grid and
// lanes.
TimelineScene scene(int w, int h, std::vector<StepPtr> steps) {
    TimelineScene sc;
    sc.width = w;
    sc.height = h;
    sc.steps = std::move(steps);
    sc.ch_names = default_ch_names();
    sc.ch_colors = default_ch_colors();
    return sc;
}

// Copies the matching shapes and keeps their drawing order. Since the result owns its shapes, the
// list passed in may be a temporary.
std::vector<TimelineShape> of_kind(const std::vector<TimelineShape>& all, TimelineShape::Kind k) {
    std::vector<TimelineShape> out;
    for (const auto& s : all)
        if (s.kind == k) out.push_back(s);
    return out;
}

// Returns the first match in drawing order, so a text drawn again later with a clip is found here
// as its first copy. The pointer leads into the vector passed in: with a temporary, as in some
// checks below, it may only be tested for null within the same expression. An empty colour accepts
// every fill; a given one separates equal texts, such as the grid's 10:00 and the cursor's.
const TimelineShape* text_shape(const std::vector<TimelineShape>& all, const QString& text,
                                const QString& colour = {}) {
    for (const auto& s : all)
        if (s.kind == TimelineShape::Kind::Text && s.text == text && (colour.isEmpty() || s.fill == colour)) return &s;
    return nullptr;
}

// Value blocks are the filled rectangles that stand on a lane box's bottom edge.
std::vector<TimelineShape> blocks(const std::vector<TimelineShape>& all) {
    std::vector<TimelineShape> out;
    // The y test drops rectangles that start at the canvas top, among them the head of a jump
    // marker, which starts at y 1. A block at 100 % still passes: in the first lane of a 397 px
    // canvas it is 71 px high on a bottom edge at 73, so its top lies at 2.
    for (const auto& s : of_kind(all, TimelineShape::Kind::Rect))
        if (s.outline.isEmpty() && !s.stipple && s.pts[0].y() > 1) out.push_back(s);
    return out;
}

}  // namespace

// Qt Test runs every private slot as a test of its own, and one with a matching _data slot once
// for each row. The class has no fields, so each slot builds its own scene and none relies on the
// order in which they run.
class TimelineGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void minute_to_x_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("minute");
        QTest::addColumn<double>("x");
        // The axis starts at x 75 and ends 10 px before the right edge. A width of 1525 leaves
        // 1440 px, one for each minute of the day, which is why most tests use it: x is then
        // simply the minute plus 75. A width of 805 leaves 720 px, so minute 720 lands at 75 + 360
        // = 435.
        QTest::newRow("one px per minute") << 1525 << 600.0 << 675.0;
        QTest::newRow("axis end") << 1525 << 1440.0 << 1515.0;
        QTest::newRow("half px per minute") << 805 << 720.0 << 435.0;
        // The two margins take 85 px together. At that width or less no axis is left, and each
        // minute falls on the axis start instead of running backwards with a negative scale.
        QTest::newRow("no usable width") << 85 << 600.0 << 75.0;
        QTest::newRow("narrower still") << 40 << 1200.0 << 75.0;
    }
    void minute_to_x() {
        QFETCH(int, width);
        QFETCH(double, minute);
        QFETCH(double, x);
        QCOMPARE(timeline_tx(width, minute), x);
    }

    void x_to_minute_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("minute");
        // With a snap of 2, x 676 is minute 601 and goes down to 600, while 677 is minute 602 and
        // stays.
        QTest::newRow("snaps down to even") << 1525 << 676.0 << 600;
        QTest::newRow("even stays") << 1525 << 677.0 << 602;
        QTest::newRow("axis start") << 1525 << 75.0 << 0;
        QTest::newRow("left margin") << 1525 << 10.0 << 0;
        QTest::newRow("axis end") << 1525 << 1515.0 << 1440;
        QTest::newRow("right of axis") << 1525 << 2000.0 << 1440;
        // With no axis left there is no scale to divide by, so the result is 0 even for an x far
        // to the right.
        QTest::newRow("no usable width") << 85 << 500.0 << 0;
        // At half a pixel per minute, 0.9 px past the axis start is 1.8 minutes. Rounding to the
        // nearest even minute would give 2; the result has to be 0.
        QTest::newRow("fraction truncates") << 805 << 75.9 << 0;
    }
    void x_to_minute() {
        QFETCH(int, width);
        QFETCH(double, x);
        QFETCH(int, minute);
        // The last argument is the snap in minutes. Positions left and right of the axis are
        // clamped to 0 and 1440, so a caller always gets a minute of the day, with 1440 included.
        QCOMPARE(timeline_x_to_min(width, x, 2), minute);
    }

    void y_to_lane_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("lane");
        QTest::newRow("400 px, middle lane") << 400 << 160.0 << 2;
        // The strip under the lanes belongs to no lane of its own. A y down there yields the last
        // index, 4, so the result can be used as a channel index without a further check, just as
        // a negative y yields 0.
        QTest::newRow("400 px, bottom clamps") << 400 << 399.0 << 4;
        QTest::newRow("negative y") << 400 << -3.0 << 0;
        // The boundary pixel belongs to the lower lane: y 75 is already lane 1, not the end of
        // lane 0.
        QTest::newRow("lane boundary") << 400 << 75.0 << 1;
        QTest::newRow("minimum lane height") << 150 << 140.0 << 4;
        QTest::newRow("minimum lane height, lane 1") << 150 << 35.0 << 1;
    }
    void y_to_lane() {
        QFETCH(int, height);
        QFETCH(double, y);
        QFETCH(int, lane);
        QCOMPARE(timeline_y_to_ch(height, y), lane);
    }

    // The steps sit at x 675 and 687, and the tolerance reaches 10 px to each side. The comparison
    // is between shared pointers, so the very same object must come back. At x 700 the nearer step
    // is 13 px away and the result is null.
    void nearest_step_is_the_earliest_within_tolerance() {
        auto a = step(600, {1, 1, 1, 1, 1});
        auto b = step(612, {2, 2, 2, 2, 2});
        // x 686 is 11 px from a and 1 px from b: only b qualifies.
        QCOMPARE(timeline_find_step_near(1525, {a, b}, 686), b);
        // x 681 lies within 10 px of both; the earlier wins although b is closer.
        QCOMPARE(timeline_find_step_near(1525, {a, b}, 681), a);
        QCOMPARE(timeline_find_step_near(1525, {a, b}, 685), a);  // exactly 10 px: inclusive
        QVERIFY(!timeline_find_step_near(1525, {a, b}, 700));
    }

    void scale_color_data() {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("b");
        // The factor is the one blocks use for their brightness: even a small percentage keeps a
        // base of 0.18. At 50 % it is 0.59, so 51, 153 and 255 become 30.09, 90.27 and 150.45, cut
        // to 30, 90 and 150.
        QTest::newRow("50 %") << "#3399FF" << (0.18 + 0.82 * 50 / 100) << 30 << 90 << 150;
        // This row tells truncation from rounding: with a factor of 0.1882 the blue part is 255 *
        // 0.1882 = 47.99, and 47 is expected, not 48.
        QTest::newRow("1 %") << "#3399FF" << (0.18 + 0.82 * 1 / 100) << 9 << 28 << 47;
        QTest::newRow("100 %") << "#F4C17F" << 1.0 << 0xF4 << 0xC1 << 0x7F;
        // All leading number signs are skipped, not just one; 0x10, 0x20 and 0x30 are then halved.
        QTest::newRow("several number signs") << "##102030" << 0.5 << 8 << 16 << 24;
    }
    void scale_color() {
        QFETCH(QString, hex);
        QFETCH(double, factor);
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(int, b);
        // The qualifier is needed: inside the class the plain name finds this test slot first and
        // hides the function.
        const auto c = rc::scale_color(hex.toStdString(), factor);
        QCOMPARE(c[0], r);
        QCOMPARE(c[1], g);
        QCOMPARE(c[2], b);
    }

    void lane_labels_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("ch");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("label");
        // A default name in one language is recognised under another and replaced by the word of
        // the current language plus the channel number. The index counts from 0, the label from 1.
        // Languages other than German fall back to the English word in these rows.
        QTest::newRow("default, English") << QString::fromUtf8("Canal 1 – Cool White") << 0 << "en" << "Channel 1";
        QTest::newRow("default, German") << QString::fromUtf8("Canal 3 – Red") << 2 << "de" << "Kanal 3";
        QTest::newRow("default, other language") << QString::fromUtf8("Kanal 5 – Blau") << 4 << "fr" << "Channel 5";
        QTest::newRow("custom name cut to nine") << "Actinic Blue" << 1 << "en" << "Actinic B";
        QTest::newRow("stripped first") << "  Deep Red  " << 2 << "en" << "Deep Red";
        // The ü takes two bytes in UTF-8. Cutting after nine bytes would lose the final i, and a
        // cut in the middle of a character would leave broken text.
        QTest::newRow("cut by characters") << QString::fromUtf8("Grünes Licht") << 3 << "de" << QString::fromUtf8("Grünes Li");
        // Only the exact spelling counts as a default name. In lower case this is a custom name
        // and is cut to nine characters like the others.
        QTest::newRow("case matters") << "channel glow" << 0 << "en" << "channel g";
    }
    void lane_labels() {
        QFETCH(QString, name);
        QFETCH(int, ch);
        QFETCH(QString, lang);
        QFETCH(QString, label);
        QCOMPARE(lane_label(name.toStdString(), ch, lang.toStdString()), label);
        // The picture uses the same label at the lane's centre line.
        auto sc = scene(1525, 397, {});
        sc.ch_names[ch] = name.toStdString();
        sc.lang = lang.toStdString();
        QVERIFY(text_shape(build_timeline_shapes(sc), label));
    }

    void too_small_canvas_draws_nothing_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<bool>("empty");
        // Each of the first two rows is one pixel short in one direction only, so both limits are
        // tested apart. The third sits on both limits and must draw.
        QTest::newRow("narrow") << 29 << 300 << true;
        QTest::newRow("low") << 300 << 19 << true;
        QTest::newRow("smallest drawn") << 30 << 20 << false;
    }
    void too_small_canvas_draws_nothing() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(bool, empty);
        // A step with values is passed in so that an empty result can only come from the canvas
        // size, not from a lack of data.
        QCOMPARE(build_timeline_shapes(scene(w, h, {step(600, {50, 50, 50, 50, 50})})).empty(), empty);
    }

    void bands_grid_and_lanes() {
        // Without steps there are no dashed markers, and without a cursor position no cursor line,
        // so the lines counted below are the grid alone.
        const auto shapes = build_timeline_shapes(scene(1525, 397, {}));
        int stippled = 0;
        for (const auto& s : of_kind(shapes, TimelineShape::Kind::Rect)) {
            if (!s.stipple) continue;
            ++stippled;
            // The bands end 20 px above the canvas bottom, leaving room for the hour labels. Step
            // markers end at the same y.
            QCOMPARE(s.pts[1].y(), 377.0);
        }
        QCOMPARE(stippled, 2);
        // Grid every 2 hours: 13 lines, the strong colour every 6 hours, 12 labels.
        const auto lines = of_kind(shapes, TimelineShape::Kind::Line);
        // Both ends of the day have a line: 0, 2, 4 and so on to 24 makes 13. The strong ones are
        // 0, 6, 12, 18 and 24. The line at 24:00 has no label, which leaves 12 labels.
        QCOMPARE(lines.size(), size_t(13));
        int strong = 0;
        for (const auto& l : lines) strong += l.outline == "#3a3a60";
        QCOMPARE(strong, 5);
        QVERIFY(text_shape(shapes, "06:00"));
        QVERIFY(!text_shape(shapes, "24:00"));
        QVERIFY(!text_shape(shapes, "01:00"));
        // Lane boxes: 75 px lanes, 4 px apart.
        std::vector<QRectF> boxes;
        for (const auto& s : of_kind(shapes, TimelineShape::Kind::Rect))
            if (s.outline == "#22223A") boxes.push_back(QRectF(s.pts[0], s.pts[1]));
        QCOMPARE(boxes.size(), size_t(5));
        // Each box is inset by 2 px at the top and bottom of its 75 px lane. Lane 0 thus runs from
        // 2 to 73, and lane 4 starts at 4 * 75 + 2 = 302.
        QCOMPARE(boxes[0], QRectF(QPointF(75, 2), QPointF(1515, 73)));
        QCOMPARE(boxes[4], QRectF(QPointF(75, 302), QPointF(1515, 373)));
    }

    void bands_are_painted_with_a_quarter_of_their_pixels() {
        std::vector<TimelineShape> bands;
        for (const auto& s : build_timeline_shapes(scene(1525, 397, {})))
            if (s.stipple) bands.push_back(s);
        QCOMPARE(bands.size(), size_t(2));
        QImage img(1525, 397, QImage::Format_ARGB32_Premultiplied);
        // On a transparent ground a pixel with any alpha was set by the pattern, so counting alpha
        // counts painted pixels. The bands are painted alone, since grid and lanes would fill the
        // gaps.
        img.fill(Qt::transparent);
        QPainter p(&img);
        paint_timeline_shapes(p, bands);
        p.end();
        // A 40 x 40 square inside the morning band (x 375 to 555): every row has one pixel in four.
        for (int y = 100; y < 140; ++y) {
            int row_set = 0;
            for (int x = 400; x < 440; ++x) row_set += qAlpha(img.pixel(x, y)) != 0;
            // Ten of 40 in every single row means the pattern is spread evenly; an average over
            // the square would also accept full rows between empty ones.
            QCOMPARE(row_set, 10);
        }
        QCOMPARE(QColor(img.pixel(403, 100)).name(), QString("#1a1200"));
    }

    // The time before the first step shows that step's values, not those of the day's last step:
    // the first block is 28 px high for 40 %, where 80 % would give 56. The blocks cover 0 to 360,
    // 360 to 1200 and 1200 to 1440, each inset by 1 px on both sides.
    void lead_segment_and_held_values() {
        // First step at 06:00 with 40 % on the first channel; the last step holds to 24:00.
        auto sc = scene(1525, 397, {step(360, {40, 0, 0, 0, 0}), step(1200, {80, 0, 0, 0, 0}, false)});
        const auto bl = blocks(build_timeline_shapes(sc));
        QCOMPARE(bl.size(), size_t(3));  // only the first lane has values
        QCOMPARE(bl[0].pts[0].x(), 76.0);    // x(0) + 1
        QCOMPARE(bl[0].pts[1].x(), 434.0);   // x(360) - 1
        QCOMPARE(bl[1].pts[0].x(), 436.0);
        QCOMPARE(bl[1].pts[1].x(), 1274.0);  // x(1200) - 1: the jump is not a ramp
        QCOMPARE(bl[2].pts[1].x(), 1514.0);  // x(1440) - 1
        // Height: 71 px lane interior times 40 %, truncated, standing on the bottom edge.
        QCOMPARE(bl[0].pts[0].y(), 73.0 - 28);
        QCOMPARE(bl[0].pts[1].y(), 73.0);
        // The factor at 40 % is 0.18 + 0.82 * 0.4 = 0.508. The channel colour parts 232, 244 and
        // 255 become 117, 123 and 129, giving #757b81. The field width of 2 with a zero as fill
        // keeps parts below 16 two digits long.
        QCOMPARE(bl[0].fill, QString("#%1%2%3").arg(int(0xE8 * 0.508), 2, 16, QChar('0'))
                                 .arg(int(0xF4 * 0.508), 2, 16, QChar('0')).arg(int(0xFF * 0.508), 2, 16, QChar('0')));
        QVERIFY(text_shape(build_timeline_shapes(sc), "40%"));
    }

    void block_sizes_and_value_texts_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("t2");
        QTest::addColumn<int>("pct");
        QTest::addColumn<int>("blockCount");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("textColour");  // empty: no value text
        // 71 px * 1 % is 0.71 and would truncate to nothing, yet a value above 0 must stay
        // visible, so the height is at least 1 px. At 35 % and 36 % the products 24.85 and 25.56
        // are truncated to 24 and 25.
        QTest::newRow("1 % is one px") << 1525 << 600 << 1 << 1 << 1 << "#9999cc";
        QTest::newRow("0 % draws nothing") << 1525 << 600 << 0 << 0 << 0 << "";
        // The limit applies to the whole segment, not to the inset block: at one pixel per minute,
        // 30 minutes are 30 px and get no text, 31 do.
        QTest::newRow("exactly 30 px, no text") << 1525 << 30 << 50 << 1 << 35 << "";
        QTest::newRow("31 px, text") << 1525 << 31 << 50 << 1 << 35 << "#ffffff";
        QTest::newRow("35 % muted text") << 1525 << 600 << 35 << 1 << 24 << "#9999cc";
        QTest::newRow("36 % white text") << 1525 << 600 << 36 << 1 << 25 << "#ffffff";
        // At a width of 805 one minute is half a pixel, too narrow for a block even though the
        // value is 50 %.
        QTest::newRow("under 1 px draws nothing") << 805 << 1 << 50 << 0 << 0 << "";
    }
    void block_sizes_and_value_texts() {
        QFETCH(int, width);
        QFETCH(int, t2);
        QFETCH(int, pct);
        QFETCH(int, blockCount);
        QFETCH(int, height);
        QFETCH(QString, textColour);
        // Steps at 0 and t2; only the segment [0, t2) carries pct in the first lane.
        const auto shapes = build_timeline_shapes(scene(width, 397, {step(0, {pct, 0, 0, 0, 0}), step(t2, {0, 0, 0, 0, 0})}));
        const auto bl = blocks(shapes);
        QCOMPARE(int(bl.size()), blockCount);
        // The guard keeps the access to the first block from running on an empty list in the rows
        // without blocks.
        if (blockCount) QCOMPARE(int(bl[0].pts[1].y() - bl[0].pts[0].y()), height);
        const auto* t = text_shape(shapes, QString::number(pct) + "%");
        if (textColour.isEmpty()) {
            QVERIFY(!t);
        } else {
            QVERIFY(t);
            QCOMPARE(t->fill, textColour);
            QCOMPARE(t->font_pt, 7);
        }
    }

    void step_at_1440_draws_no_block() {
        // The segment after this step would run from 1440 to 1440 and has no width. What remains
        // is the lead segment, which spans the whole day.
        const auto bl = blocks(build_timeline_shapes(scene(1525, 397, {step(1440, {50, 0, 0, 0, 0})})));
        QCOMPARE(bl.size(), size_t(1));  // only the lead segment 0..1440
        QCOMPARE(bl[0].pts[0].x(), 76.0);
    }

    void markers_data() {
        QTest::addColumn<bool>("fade");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("lineColour");
        QTest::addColumn<QString>("headColour");
        QTest::addColumn<double>("lineWidth");
        QTest::addColumn<QString>("label");
        QTest::newRow("fading, selected") << true << true << "#ffffff" << "#00cc66" << 2.0 << "10:00 FADE";
        QTest::newRow("fading") << true << false << "#aaaacc" << "#aaaacc" << 1.0 << "";
        QTest::newRow("jumping, selected") << false << true << "#ffbb22" << "#ffbb22" << 2.0 << "10:00 JUMP";
        QTest::newRow("jumping") << false << false << "#ffbb22" << "#ffbb22" << 1.0 << "";
    }
    void markers() {
        QFETCH(bool, fade);
        QFETCH(bool, selected);
        QFETCH(QString, lineColour);
        QFETCH(QString, headColour);
        QFETCH(double, lineWidth);
        QFETCH(QString, label);
        auto s = step(600, {0, 0, 0, 0, 0}, fade);
        auto sc = scene(1525, 397, {s});
        // A different object with the same data is not the selection.
        auto twin = step(600, {0, 0, 0, 0, 0}, fade);
        // The scene holds the selection as a plain pointer and does not keep the step alive, so
        // the step or its twin has to outlive the call that builds the shapes. Selection goes by
        // address, which is why the twin leaves the marker unselected.
        sc.selected = selected ? s.get() : twin.get();
        const auto shapes = build_timeline_shapes(sc);
        std::vector<TimelineShape> dashed;
        for (const auto& l : of_kind(shapes, TimelineShape::Kind::Line))
            if (l.dashed) dashed.push_back(l);
        QCOMPARE(dashed.size(), size_t(1));
        QCOMPARE(dashed[0].outline, lineColour);
        QCOMPARE(dashed[0].width, lineWidth);
        QCOMPARE(dashed[0].pts[0], QPointF(675, 0));
        QCOMPARE(dashed[0].pts[1], QPointF(675, 377));
        if (fade) {
            const auto tri = of_kind(shapes, TimelineShape::Kind::Polygon);
            QCOMPARE(tri.size(), size_t(1));
            QCOMPARE(tri[0].fill, headColour);
            // The head is 12 px wide, centred on x 675 and pointing down to y 12. A jumping step
            // has a square of the same size instead, 1 px lower; the label at y 15 starts below
            // either.
            QCOMPARE(tri[0].pts, (std::vector<QPointF>{{669, 0}, {681, 0}, {675, 12}}));
        } else {
            bool found = false;
            for (const auto& r : of_kind(shapes, TimelineShape::Kind::Rect))
                found |= r.pts[0] == QPointF(669, 1) && r.pts[1] == QPointF(681, 13) && r.fill == headColour;
            QVERIFY(found);
        }
        const TimelineShape* t = label.isEmpty() ? nullptr : text_shape(shapes, label);
        if (!label.isEmpty()) {
            QVERIFY(t);
            QCOMPARE(t->pts[0], QPointF(675, 15));
            QCOMPARE(t->anchor, TimelineShape::Anchor::North);
            QCOMPARE(t->fill, fade ? QString("#00cc66") : QString("#ffbb22"));
        } else {
            QVERIFY(!text_shape(shapes, "10:00 FADE") && !text_shape(shapes, "10:00 JUMP"));
        }
    }

    // A lane's value text stands out from the block it lies on (white on the near-white Cool
    // White block was invisible, white on the Blue block at 95 % kept 2.9:1): where text and block
    // meet, the text drawn there last has a colour with a contrast of 3 to the block, on every
    // default channel colour; its part off the block keeps the text's own colour, and the
    // picture's sharpest text pixel on the block keeps a contrast of 3 (the small text's smoothed
    // edges take some of its colour's contrast).
    void value_text_reads_on_its_block_data() {
        QTest::addColumn<int>("ch");
        QTest::addColumn<int>("pct");
        // All levels lie above 35 %, where the value text is white, so the expected fill below is
        // the same in every row.
        for (int ch = 0; ch < NUM_CH; ++ch)
            for (int pct : {50, 65, 80, 90, 95, 100}) QTest::addRow("channel %d at %d %%", ch + 1, pct) << ch << pct;
    }
    void value_text_reads_on_its_block() {
        QFETCH(int, ch);
        QFETCH(int, pct);
        std::vector<long long> values(NUM_CH, 0);
        values[ch] = pct;
        // The second step sets all channels to 0 at 10:00, which ends the block there and leaves
        // exactly one in the whole picture.
        const auto shapes = build_timeline_shapes(scene(1525, 397, {step(0, values), step(600, std::vector<long long>(NUM_CH, 0))}));
        const auto bl = blocks(shapes);
        QCOMPARE(bl.size(), size_t(1));
        const QRectF block = QRectF(bl[0].pts[0], bl[0].pts[1]).normalized();
        const QString label = QString::number(pct) + "%";
        const auto* t = text_shape(shapes, label);
        // The first copy of the text is the unclipped one in the text's own colour. Where that
        // would not read on the block, a later copy clipped to the block can paint over it.
        QVERIFY(t && !t->clip);
        QCOMPARE(t->fill, QString("#ffffff"));
        const QRectF meet = timeline_text_rect(*t).intersected(block);
        // Without an overlap the contrast checks below would measure nothing, so a text that moved
        // off its block fails here.
        QVERIFY(!meet.isEmpty());
        const QColor fill(bl[0].fill);
        QColor ink(t->fill);
        // The loop runs on after a match because the last copy painted is the one seen. A clip
        // counts only if it covers the whole overlap; a partial one would leave some of the text
        // in the old colour.
        for (const auto& s : shapes)
            if (s.kind == TimelineShape::Kind::Text && s.text == label && s.clip && s.clip->contains(meet)) ink = QColor(s.fill);
        QVERIFY2(contrast_ratio(ink, fill) >= 3.0, qPrintable(ink.name() + " on " + fill.name()));
        QImage picture(1525, 397, QImage::Format_RGB32);
        picture.fill(Qt::black);
        QPainter painter(&picture);
        paint_timeline_shapes(painter, shapes);
        painter.end();
        // Aligning grows the rectangle outwards to whole pixels, so it is cut to the block again.
        // Otherwise pixels beside the block could supply a contrast that the text on it does not
        // have.
        const QRect area = meet.toAlignedRect().intersected(block.toRect());
        const double best = test::sharpest_contrast(picture, area, fill);
        QVERIFY2(best >= 3.0, qPrintable(QStringLiteral("%1:1, %2 on %3").arg(best, 0, 'f', 2).arg(ink.name(), fill.name())));
    }

    // The selected step's label ("12:00 FADE", "12:00 JUMP") reads on whatever block of the first
    // lane lies under it (green on the light Cool White block kept 1.4:1), and the simulation
    // cursor's line passes it by instead of running through it, wherever the cursor crosses it.
    void selected_step_label_reads_data() {
        QTest::addColumn<bool>("fade");
        QTest::addColumn<int>("pct");
        // NaN stands for no cursor because 0 is a real offset, the cursor on the step itself. It
        // has to be tested with qIsNaN, as NaN does not even equal itself.
        QTest::addColumn<double>("cursor");  // from the step's minute; none when NaN
        for (bool fade : {true, false})
            for (int pct : {0, 100}) {
                const char* how = fade ? "FADE" : "JUMP";
                QTest::addRow("%s on Cool White at %d %%, no cursor", how, pct) << fade << pct << qQNaN();
                QTest::addRow("%s on Cool White at %d %%, cursor on the step", how, pct) << fade << pct << 0.0;
                QTest::addRow("%s on Cool White at %d %%, cursor at the label's end", how, pct) << fade << pct << 18.0;
            }
    }
    void selected_step_label_reads() {
        QFETCH(bool, fade);
        QFETCH(int, pct);
        QFETCH(double, cursor);
        auto s = step(720, {pct, pct, pct, pct, pct}, fade);
        // Both steps carry the same values, so the blocks left and right of 12:00 are equally high
        // and both halves of the label are tested on the same level.
        auto sc = scene(1525, 397, {step(0, {pct, pct, pct, pct, pct}), s});
        sc.selected = s.get();
        if (!qIsNaN(cursor)) sc.sim_x = timeline_tx(1525, 720) + cursor;
        const auto shapes = build_timeline_shapes(sc);
        const QString text = fade ? "12:00 FADE" : "12:00 JUMP";
        const TimelineShape* label = text_shape(shapes, text);
        QVERIFY(label);
        QImage picture(1525, 397, QImage::Format_RGB32);
        picture.fill(Qt::black);
        QPainter painter(&picture);
        paint_timeline_shapes(painter, shapes);
        painter.end();
        const QRect area = timeline_text_rect(*label).toAlignedRect();
        // The text left and right of the step's own dashed line.
        const int sx = int(timeline_tx(1525, 720));
        // Each part stays 3 px away from the step's line at x 795. The line is 2 px wide when
        // selected, and its colour could otherwise pass for the label's sharpest pixel.
        for (const QRect& part : {QRect(QPoint(area.left(), area.top()), QPoint(sx - 3, area.bottom())),
                                  QRect(QPoint(sx + 3, area.top()), area.bottomRight())}) {
            // The ground is read from the picture rather than from the block's fill, so the check
            // holds for whatever really lies behind the text, at 0 % as well as at 100 %.
            const QColor ground = test::commonest_colour(picture, part);
            const double best = test::sharpest_contrast(picture, part, ground);
            QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("%1:1 on %2").arg(best, 0, 'f', 2).arg(ground.name())));
        }
        // No pixel of the cursor's line within the label.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                QVERIFY2(picture.pixelColor(x, y) != QColor(theme::WARNING_BRIGHT), qPrintable(QStringLiteral("cursor at %1,%2").arg(x).arg(y)));
        // The line runs on above and below it.
        if (!qIsNaN(cursor)) {
            const int cx = int(*sc.sim_x);
            // With the cursor on the step, this pixel lies inside the marker's head, so the
            // cursor's line has to be painted after the markers.
            QCOMPARE(picture.pixelColor(cx, 2), QColor(theme::WARNING_BRIGHT));
            QCOMPARE(picture.pixelColor(cx, area.bottom() + 6), QColor(theme::WARNING_BRIGHT));
        }
    }

    // The cursor's time box never covers a lane name, also with the cursor at 00:00 on a canvas
    // whose last lane runs beside the box, and for a custom name of nine wide letters.
    void cursor_box_is_clear_of_the_lane_names_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("name");
        // The early minutes are the critical ones. At 00:00 the cursor stands at x 75, and a box
        // reaching 22 px to each side would begin at 53, in the margin where the lane names are
        // written.
        for (int h : {TIMELINE_MIN_HEIGHT, 230, 300, 397})
            for (int m : {0, 20, 60}) {
                QTest::addRow("%d px high, minute %d", h, m) << h << m << QString();
                QTest::addRow("%d px high, minute %d, wide name", h, m) << h << m << QStringLiteral("WWWWWWWWW");
            }
    }
    void cursor_box_is_clear_of_the_lane_names() {
        QFETCH(int, height);
        QFETCH(int, minute);
        QFETCH(QString, name);
        auto sc = scene(862, height, {});
        // The wide name has exactly nine letters, so it is not shortened and gives the longest
        // label that can occur with this letter. A null name keeps the default names.
        if (!name.isEmpty()) sc.ch_names.assign(NUM_CH, name.toStdString());
        sc.sim_x = timeline_tx(862, minute);
        const auto shapes = build_timeline_shapes(sc);
        QRectF box;
        const TimelineShape* reading = nullptr;
        for (const auto& s : shapes) {
            if (s.cursor && s.kind == TimelineShape::Kind::Rect) box = QRectF(s.pts[0], s.pts[1]).normalized();
            if (s.cursor && s.kind == TimelineShape::Kind::Text) reading = &s;
        }
        // A box that was never found stays an empty rectangle, which intersects nothing; without
        // this check the tests below would pass for a missing cursor.
        QVERIFY(!box.isEmpty() && reading);
        QVERIFY(box.contains(timeline_text_rect(*reading).center()));
        int names = 0;
        for (const auto& s : shapes) {
            // Lane names are recognised by their x of 10. If they move, the count at the end no
            // longer matches, so the test fails instead of checking nothing.
            if (s.kind != TimelineShape::Kind::Text || s.pts[0].x() != 10) continue;
            ++names;
            const QRectF label = timeline_text_rect(s);
            QVERIFY2(!label.intersects(box), qPrintable(s.text));
            QVERIFY2(!label.intersects(timeline_text_rect(*reading)), qPrintable(s.text));
        }
        QCOMPARE(names, NUM_CH);
    }

    void cursor_reads_its_snapped_minute() {
        auto sc = scene(1525, 397, {});
        // Minute 601 snaps to 600 for the reading, but the line, the text and the box stay at the
        // unsnapped x 676. The box spans 22 px to each side and 10 px above and below the text's
        // centre at y 365.
        sc.sim_x = timeline_tx(1525, 601);
        QCOMPARE(*sc.sim_x, 676.0);
        const auto shapes = build_timeline_shapes(sc);
        const auto* t = text_shape(shapes, "10:00", "#ffdd00");  // not the grid label of that name
        QVERIFY(t);
        QCOMPARE(t->pts[0], QPointF(676, 365));
        QCOMPARE(t->fill, QString("#ffdd00"));
        bool box = false;
        for (const auto& r : of_kind(shapes, TimelineShape::Kind::Rect))
            box |= r.pts[0] == QPointF(654, 355) && r.pts[1] == QPointF(698, 375) && r.outline == "#ffdd00";
        QVERIFY(box);
        // Nothing of the cursor without a position.
        QVERIFY(!text_shape(build_timeline_shapes(scene(1525, 397, {})), "10:00", "#ffdd00"));
    }
};

// Supplies main() with the application object, which Qt needs for its fonts before text can be
// measured or painted into an image.
QTEST_MAIN(TimelineGeometryTest)
#include "test_timeline_geometry.moc"
