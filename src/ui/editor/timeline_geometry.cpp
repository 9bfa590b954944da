/*
 * Turns a day's steps into a flat list of shapes, measures and paints those shapes, and maps
 * canvas pixels back to minutes and channels. build_timeline_shapes lays the shapes down back to
 * front: bands, hour grid, lanes with blocks, markers, and last the time cursor through
 * append_cursor_shapes, which can also be called alone when only the cursor moved. Drawing and hit
 * testing rest on the same row height and minute-to-pixel formula, so a change to one side must
 * reach the other. The scene's steps must be non-null and in time order.
 */
#include "ui/editor/timeline_geometry.h"

#include <QBrush>
#include <QColor>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "common/numbers.h"
#include "ui/editor/editor_style.h"
#include "ui/theme/cyber_ui.h"
#include "ui/theme/theme_table.h"

namespace rc {

namespace {

// Truncation toward zero of a double, clamped to a range that fits the arithmetic here.
long long trunc_ll(double v) {
    // NaN would pass through the clamp unchanged, and casting it to an integer is undefined, so it
    // is caught first.
    if (std::isnan(v)) return 0;
    constexpr double lim = 1e15;
    return static_cast<long long>(std::trunc(std::clamp(v, -lim, lim)));
}

std::string strip(const std::string& s) {
    const char* ws = " \t\n\r\f\v";
    auto b = s.find_first_not_of(ws);
    // A text of nothing but blanks gives an empty string; without this return, npos would reach
    // substr as a start position and throw.
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

QString hex_of(const std::array<int, 3>& rgb) {
    // QColor takes components from 0 to 255 only; scaling by a factor above 1 can exceed that, so
    // the clamp happens here and not in scale_components.
    return QColor(std::clamp(rgb[0], 0, 255), std::clamp(rgb[1], 0, 255), std::clamp(rgb[2], 0, 255)).name();
}

// Indexed by channel, like EN_NAMES. Both tables need NUM_CH entries: one left out would be a null
// pointer, from which default_channel_name would build a std::string.
const char* const DE_NAMES[NUM_CH] = {"Kanal 1 – Kaltweiß", "Kanal 2 – Warmweiß", "Kanal 3 – Rot",
                                      "Kanal 4 – Grün", "Kanal 5 – Blau"};
const char* const EN_NAMES[NUM_CH] = {"Channel 1 – Cool White", "Channel 2 – Warm White", "Channel 3 – Red",
                                      "Channel 4 – Green", "Channel 5 – Blue"};

}  // namespace

double timeline_tx(int width, double minute) {
    const int usable = width - TIMELINE_PAD_L - TIMELINE_PAD_R;
    // A canvas no wider than its two pads puts every minute on the axis instead of running the
    // scale backwards.
    if (usable <= 0) return TIMELINE_PAD_L;
    return TIMELINE_PAD_L + minute / 1440.0 * usable;
}

// The inverse of timeline_tx, rounded down: first to a whole minute, then to a multiple of
// grid_step, so with a step of 2 an x at minute 725 gives 724. A step of 0 or less leaves the
// minute as it is. The clamp comes last, so x in the left pad gives 0 and x beyond the right end
// gives 1440, which is the day's end and not a minute within it.
int timeline_x_to_min(int width, double x, int grid_step) {
    const int usable = width - TIMELINE_PAD_L - TIMELINE_PAD_R;
    if (usable <= 0) return 0;
    long long raw = trunc_ll((x - TIMELINE_PAD_L) / usable * 1440.0);
    if (grid_step > 0) raw = floor_div(raw, grid_step) * grid_step;
    return static_cast<int>(std::clamp<long long>(raw, 0, 1440));
}

int timeline_row_h(int height) {
    // The lanes share what is left above the hour labels: a height of 322 gives 300 / 5 = 60
    // pixels each. On a low canvas the minimum wins, and the lanes together may then be taller
    // than the canvas.
    return std::max<long long>(TIMELINE_MIN_ROW_H, floor_div(height - 22, NUM_CH));
}

int timeline_y_to_ch(int height, double y) {
    const int row_h = timeline_row_h(height);
    // The clamp before the cast keeps huge coordinates within the integer's range. With rows of 60
    // pixels, y = 130 falls in lane 2; a y above or below the lanes gives the first or last
    // channel, never an invalid one.
    const long long lane = static_cast<long long>(std::floor(std::clamp(y, -1e12, 1e12) / row_h));
    return static_cast<int>(std::clamp<long long>(lane, 0, NUM_CH - 1));
}

// The first step in list order within tol pixels wins, the limit itself included, even if a later
// one lies closer. Null entries are passed over, and null comes back when no step is in reach.
StepPtr timeline_find_step_near(int width, const std::vector<StepPtr>& ordered, double x, double tol) {
    for (const auto& s : ordered) {
        if (s && std::abs(timeline_tx(width, s->time_min) - x) <= tol) return s;
    }
    return nullptr;
}

std::vector<StepPtr> steps_in_time_order(const Mode* mode) {
    if (!mode) return {};
    return mode->sorted_steps();
}

int step_value(const Step& step, int ch) {
    // A step may carry fewer values than there are channels; the absent ones read as 0, which
    // draws no block.
    if (ch < 0 || static_cast<size_t>(ch) >= step.brightness.size()) return 0;
    return step.brightness[static_cast<size_t>(ch)];
}

std::string minute_text(int minute) {
    // A throwaway step does the formatting, so the cursor's reading looks the same as the times of
    // real steps.
    Step at;
    at.time_min = minute;
    return at.time_str();
}

bool is_default_channel_name(const std::string& name) {
    // Matches the word anywhere in the name and with this capital letter, so a user's own "Channel
    // reef" counts as a default name too and is shown translated.
    return name.find("Canal") != std::string::npos || name.find("Channel") != std::string::npos ||
           name.find("Kanal") != std::string::npos;
}

std::string default_channel_name(int ch, const std::string& lang) {
    if (ch < 0 || ch >= NUM_CH) return {};
    // Languages other than "de" get the English names.
    return lang == "de" ? DE_NAMES[ch] : EN_NAMES[ch];
}

std::string shown_channel_name(const std::string& name, int ch, const std::string& lang) {
    // Only default names follow the language; a name the user chose comes back unchanged.
    if (is_default_channel_name(name) && ch >= 0 && ch < NUM_CH) return default_channel_name(ch, lang);
    return name;
}

QString lane_label(const std::string& name, int ch, const std::string& lang) {
    const std::string n = strip(name);
    if (is_default_channel_name(n)) {
        // The short form leaves out the colour: channel index 2 reads "Kanal 3" or "Channel 3".
        return QString::fromLatin1(lang == "de" ? "Kanal " : "Channel ") + QString::number(ch + 1);
    }
    // The first nine characters (code points, not bytes).
    const QList<uint> ucs = QString::fromStdString(n).toUcs4();
    // "Moonlight blue" becomes "Moonlight". Cutting the UTF-8 bytes instead could split an umlaut
    // in two.
    const auto count = std::min<qsizetype>(9, ucs.size());
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()), count);
}

namespace {

// The components of a "#rrggbb" colour; a missing or unreadable component counts as 0.
std::array<int, 3> color_components(const std::string& hex_color) {
    std::string h = hex_color;
    // Drops the leading '#' characters; a text with nothing else becomes empty and yields black.
    h.erase(0, h.find_first_not_of('#') == std::string::npos ? h.size() : h.find_first_not_of('#'));
    std::array<int, 3> out{0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        // Each pair of digits is read only if it is there in full: "#ff80" gives 255, 128, 0.
        if (h.size() >= static_cast<size_t>(2 * i + 2)) {
            bool ok = false;
            const int v = QString::fromStdString(h.substr(2 * i, 2)).toInt(&ok, 16);
            if (ok) out[i] = v;
        }
    }
    return out;
}

std::array<int, 3> scale_components(const std::array<int, 3>& rgb, double factor) {
    std::array<int, 3> out{};
    // Fractions are cut off, not rounded, and the result is not limited to 255; hex_of does that
    // where a colour name is made.
    for (int i = 0; i < 3; ++i) out[i] = static_cast<int>(trunc_ll(rgb[i] * factor));
    return out;
}

}  // namespace

std::array<int, 3> scale_color(const std::string& hex_color, double factor) {
    return scale_components(color_components(hex_color), factor);
}

namespace {

// The advance and height of a text in the canvas font; remembered, as the moving cursor asks for
// the same few labels on every frame.
QSizeF text_size(int font_pt, bool bold, const QString& text) {
    struct Key {
        int pt;
        bool bold;
        QString text;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        // Size and weight go into the seed, so that the same text in bold and in regular starts
        // from different seeds.
        std::size_t operator()(const Key& k) const { return qHash(k.text, static_cast<size_t>(k.pt * 2 + k.bold)); }
    };
    // Shared by all callers for the whole run and not locked, so text may be measured from one
    // thread only.
    static std::unordered_map<Key, QSizeF, KeyHash> known;
    Key key{font_pt, bold, text};
    if (auto it = known.find(key); it != known.end()) return it->second;
    // The whole table is dropped once it has outgrown this limit, which bounds its memory; the
    // texts in use are simply measured again.
    if (known.size() > 4096) known.clear();
    const QFontMetricsF fm(editor_palette::consolas_pt(font_pt, bold));
    return known.emplace(std::move(key), QSizeF(fm.horizontalAdvance(text), fm.height())).first->second;
}

// The selected step's label ("12:00 FADE") under its marker's head, in the marker's colour.
TimelineShape step_label(const Step& s, double sx) {
    TimelineShape t;
    t.kind = TimelineShape::Kind::Text;
    // Three pixels below the tip of the marker's head, which is 2 * TIMELINE_MARKER tall. The
    // drawn label and the cursor's gap both come from this function, so they move together.
    t.pts = {QPointF(sx, 2 * TIMELINE_MARKER + 3)};
    t.text = QString::fromStdString(s.time_str()) + (s.fade ? QStringLiteral(" FADE") : QStringLiteral(" JUMP"));
    t.fill = s.fade ? theme::ACCENT : theme::WARNING;
    t.font_pt = 7;
    t.bold = true;
    t.anchor = TimelineShape::Anchor::North;
    return t;
}

// The ground the label stands on, in the timeline's colour: the label reads on any block of the
// first lane, and the cursor's line passes it by.
QRectF step_label_ground(const TimelineShape& label) { return timeline_text_rect(label).adjusted(-2, -1, 2, 1); }

// Where the selected step's label stands, when a step of the picture is selected.
std::optional<QRectF> selected_label_ground(const TimelineScene& sc) {
    for (const auto& s : sc.steps)
        if (s.get() == sc.selected && sc.selected)
            return step_label_ground(step_label(*s, timeline_tx(sc.width, s->time_min)));
    return std::nullopt;
}

}  // namespace

std::vector<TimelineShape> build_timeline_shapes(const TimelineScene& sc) {
    std::vector<TimelineShape> out;
    const int W = sc.width;
    const int H = sc.height;
    // Too small to draw: the list stays empty. append_cursor_shapes tests the same limits, so no
    // cursor appears without a picture.
    if (W < 30 || H < 20) return out;
    out.reserve(64 + sc.steps.size() * (NUM_CH * 2 + 4));

    const double usable = W - TIMELINE_PAD_L - TIMELINE_PAD_R;
    // The formula of timeline_tx, with the usable width worked out once; the selected label's
    // ground is found through timeline_tx, so both must agree.
    auto x = [&](double m) { return TIMELINE_PAD_L + m / 1440.0 * usable; };
    const double bottom = H - 20;

    // The returned pointer holds only until the next shape is appended, as the vector may then
    // move its contents; use it at once, as the bands do.
    auto rect = [&](double x1, double y1, double x2, double y2, theme::Ink fill, theme::Ink outline = {}) {
        TimelineShape s;
        s.kind = TimelineShape::Kind::Rect;
        s.pts = {QPointF(x1, y1), QPointF(x2, y2)};
        s.fill = std::move(fill);
        s.outline = std::move(outline);
        out.push_back(std::move(s));
        return &out.back();
    };
    auto line = [&](double x1, double y1, double x2, double y2, theme::Ink colour, double width, bool dashed = false) {
        TimelineShape s;
        s.kind = TimelineShape::Kind::Line;
        s.pts = {QPointF(x1, y1), QPointF(x2, y2)};
        s.outline = std::move(colour);
        s.width = width;
        s.dashed = dashed;
        out.push_back(std::move(s));
    };
    auto text = [&](double tx, double ty, QString str, theme::Ink colour, int pt, bool bold, TimelineShape::Anchor a) {
        TimelineShape s;
        s.kind = TimelineShape::Kind::Text;
        s.pts = {QPointF(tx, ty)};
        s.text = std::move(str);
        s.fill = std::move(colour);
        s.font_pt = pt;
        s.bold = bold;
        s.anchor = a;
        out.push_back(std::move(s));
    };

    // Morning and evening bands.
    rect(x(300), 0, x(480), bottom, theme::WARNING_DAWN)->stipple = true;
    // Minutes 1080 to 1260 are 18:00 to 21:00, and 300 to 480 above are 05:00 to 08:00. Both bands
    // go in first, so the grid and the lanes lie over them.
    rect(x(1080), 0, x(1260), bottom, theme::WARNING_DUSK)->stipple = true;

    // Hour grid.
    const int g = sc.grid_step;
    // Hour 24 is included so that the day's end gets a line, but it gets no label.
    for (int h = 0; h <= 24; ++h) {
        // Here grid_step counts hours. The test for 0 or less must come first, since h % 0 is
        // undefined; such a step draws no grid.
        if (g <= 0 || h % g != 0) continue;
        const double gx = x(h * 60);
        // Every third line is stronger: with a step of 2 those are 0, 6, 12, 18 and 24.
        line(gx, 0, gx, bottom, (h % (3 * g) == 0) ? theme::BORDER : theme::SUBTLE, 1);
        if (h < 24) {
            char buf[16];
            if (g >= 2) std::snprintf(buf, sizeof buf, "%02d:00", h);
            else std::snprintf(buf, sizeof buf, "%02d", h);
            text(gx + 2, H - 10, QString::fromLatin1(buf), theme::TEXT_HINT, 8, false,
                 TimelineShape::Anchor::West);
        }
    }

    // Lanes with their value blocks.
    const int row_h = timeline_row_h(H);
    for (int ch = 0; ch < NUM_CH; ++ch) {
        // Two pixels stay free above and below each lane: with rows of 60, lane 1 runs from 62 to
        // 118 with its middle at 90, and lane 2 starts at 122.
        const int y_top = ch * row_h + 2;
        const int y_bot = y_top + row_h - 4;
        const int y_mid = static_cast<int>(floor_div(y_top + y_bot, 2));
        // The lane colour's components, read once for all of its blocks.
        const std::array<int, 3> rgb =
            color_components(static_cast<size_t>(ch) < sc.ch_colors.size() ? sc.ch_colors[ch] : std::string(theme::BLACK.data()));
        const std::string name = static_cast<size_t>(ch) < sc.ch_names.size() ? sc.ch_names[ch] : "";

        text(10, y_mid, lane_label(name, ch, sc.lang), theme::TEXT_LANE, 9, true,
             TimelineShape::Anchor::West);
        rect(TIMELINE_PAD_L, y_top, W - TIMELINE_PAD_R, y_bot, theme::WINDOW_LANE, theme::SUBTLE);
        if (sc.steps.empty()) continue;

        // A stretch of minutes with one value. Blocks are flat: a fading step is drawn at its own
        // value up to the next step, without a slope.
        struct Segment { int t1, t2, pct; };
        std::vector<Segment> segs;
        segs.reserve(sc.steps.size() + 1);
        // The time before the first step shows that step's own value. Steps at 06:00 with 40 and
        // 18:00 with 80 give 0 to 360 at 40, 360 to 1080 at 40 and 1080 to 1440 at 80.
        if (sc.steps.front()->time_min > 0)
            segs.push_back({0, sc.steps.front()->time_min, step_value(*sc.steps.front(), ch)});
        for (size_t i = 0; i < sc.steps.size(); ++i) {
            const int t2 = i + 1 < sc.steps.size() ? sc.steps[i + 1]->time_min : 1440;
            segs.push_back({sc.steps[i]->time_min, t2, step_value(*sc.steps[i], ch)});
        }
        for (const auto& sg : segs) {
            if (sg.pct == 0) continue;
            const double x1 = x(sg.t1);
            const double x2 = x(sg.t2);
            // Also drops the zero-width stretch between two steps at the same minute.
            if (x2 - x1 < 1) continue;
            // Starts at 0.18 so that a low value still shows its hue: 50% gives 0.59, which turns
            // a component of 255 into 150.
            const double intensity = 0.18 + 0.82 * sg.pct / 100;
            const QString block = hex_of(scale_components(rgb, intensity));
            // Height is proportional to the value, at least one pixel: in a lane 56 pixels high,
            // 50% gives 28, while 1% gives 0.56, cut to 0 and raised to 1.
            const long long bar_h = std::max<long long>(1, trunc_ll(static_cast<double>((y_bot - y_top) * sg.pct) / 100));
            rect(x1 + 1, y_bot - bar_h, x2 - 1, y_bot, block);
            // Narrower blocks carry no label, as it would run into its neighbours.
            if (x2 - x1 > 30) {
                const QString label = QString::number(sg.pct) + QLatin1Char('%');
                // The label stands at the lane's middle whatever the block's height, so over a low
                // block it lies on the lane's ground and takes the paler ink.
                const QString own(sg.pct > 35 ? theme::WHITE : theme::TEXT_PALE);
                text((x1 + x2) / 2, y_mid, label, own, 7, false, TimelineShape::Anchor::Center);
                // Where the label lies on a block it does not stand out from (white on a light
                // channel), that part is drawn again in a contrasting ink.
                const QColor ink = readable_text_on(QColor(block), QColor(own), SMALL_TEXT_CONTRAST);
                if (ink != QColor(own)) {
                    text((x1 + x2) / 2, y_mid, label, ink.name(), 7, false, TimelineShape::Anchor::Center);
                    // Clipped to the block just drawn: the copy covers the first label there, and
                    // any part above the block keeps its first ink.
                    out.back().clip = QRectF(QPointF(x1 + 1, y_bot - bar_h), QPointF(x2 - 1, y_bot));
                }
            }
        }
    }

    // Step markers.
    const int M = TIMELINE_MARKER;
    for (const auto& s : sc.steps) {
        const double sx = x(s->time_min);
        const bool sel = s.get() == sc.selected && sc.selected != nullptr;
        theme::Ink line_col, head_col;
        // A jump step has the warning colour whether selected or not; its selection shows in the
        // thicker line and the label.
        if (!s->fade) {
            line_col = head_col = theme::WARNING;
        } else if (sel) {
            line_col = theme::WHITE;
            head_col = theme::ACCENT;
        } else {
            line_col = head_col = theme::TEXT_IDLE;
        }
        line(sx, 0, sx, bottom, line_col, sel ? 2 : 1, true);
        // The head's shape tells the kind: a triangle pointing down for a fade, a square for a
        // jump.
        if (s->fade) {
            TimelineShape tri;
            tri.kind = TimelineShape::Kind::Polygon;
            tri.pts = {QPointF(sx - M, 0), QPointF(sx + M, 0), QPointF(sx, 2 * M)};
            tri.fill = head_col;
            out.push_back(std::move(tri));
        } else {
            rect(sx - M, 1, sx + M, 2 * M + 1, head_col);
        }
        if (sel) {
            TimelineShape label = step_label(*s, sx);
            const QRectF ground = step_label_ground(label);
            // The ground must precede its label, as later shapes cover earlier ones.
            rect(ground.left(), ground.top(), ground.right(), ground.bottom(), theme::DEEP);
            out.push_back(std::move(label));
        }
    }

    // Last, so that the cursor lies over everything and its shapes form the tail of the list.
    append_cursor_shapes(out, sc);
    return out;
}

void append_cursor_shapes(std::vector<TimelineShape>& out, const TimelineScene& sc) {
    const int W = sc.width;
    const int H = sc.height;
    if (W < 30 || H < 20 || !sc.sim_x) return;
    const double c = *sc.sim_x;
    const double bottom = H - 20;
    auto line = [&](double from, double to) {
        TimelineShape cursor_line;
        cursor_line.kind = TimelineShape::Kind::Line;
        cursor_line.pts = {QPointF(c, from), QPointF(c, to)};
        cursor_line.outline = theme::WARNING_BRIGHT;
        cursor_line.width = 2;
        // The cursor flag sets these shapes apart from the rest of the picture; each shape made in
        // this function carries it.
        cursor_line.cursor = true;
        out.push_back(std::move(cursor_line));
    };
    // The line leaves a gap where it would cross the selected step's label.
    const std::optional<QRectF> step_ground = selected_label_ground(sc);
    // The line is 2 pixels wide, so it reaches 1 pixel to each side of c.
    if (step_ground && c + 1 > step_ground->left() && c - 1 < step_ground->right()) {
        line(0, step_ground->top());
        line(step_ground->bottom(), bottom);
    } else {
        line(0, bottom);
    }
    // The time is read back from the pixel position, so it is snapped to grid_step and may lie a
    // little before the simulated minute.
    const QString reading = QString::fromStdString(minute_text(timeline_x_to_min(W, c, sc.grid_step)));
    // The box and its time stand centred on the line, but not left of the axis: the lane names
    // lie there.
    const double box_mid =
        std::max({c, static_cast<double>(TIMELINE_PAD_L + 22), TIMELINE_PAD_L + text_size(12, true, reading).width() / 2});
    TimelineShape box;
    box.kind = TimelineShape::Kind::Rect;
    // Near the axis the box stops while the line goes on: at midnight the line stands at the box's
    // left edge or left of it.
    box.pts = {QPointF(box_mid - 22, H - 42), QPointF(box_mid + 22, H - 22)};
    box.fill = theme::DEEP;
    box.outline = theme::WARNING_BRIGHT;
    TimelineShape label;
    label.kind = TimelineShape::Kind::Text;
    label.pts = {QPointF(box_mid, H - 32)};
    label.text = reading;
    label.fill = theme::WARNING_BRIGHT;
    label.font_pt = 12;
    label.bold = true;
    label.anchor = TimelineShape::Anchor::Center;
    // Box before label, so that the text is drawn on top of its fill.
    for (TimelineShape* s : {&box, &label}) {
        s->cursor = true;
        out.push_back(std::move(*s));
    }
}


QRectF timeline_text_rect(const TimelineShape& s) {
    if (s.kind != TimelineShape::Kind::Text || s.pts.empty()) return {};
    const QSizeF size = text_size(s.font_pt, s.bold, s.text);
    const QPointF a = s.pts[0];
    // Each anchor must match the alignment used for it in paint_timeline_shapes; otherwise the
    // label's ground and the repainted areas miss the drawn text.
    switch (s.anchor) {
    case TimelineShape::Anchor::West: return QRectF(QPointF(a.x(), a.y() - size.height() / 2), size);
    case TimelineShape::Anchor::North: return QRectF(QPointF(a.x() - size.width() / 2, a.y()), size);
    case TimelineShape::Anchor::Center: return QRectF(a - QPointF(size.width() / 2, size.height() / 2), size);
    }
    return {};
}

QRect timeline_shape_bounds(const TimelineShape& s) {
    if (s.kind == TimelineShape::Kind::Text) {
        if (s.pts.empty()) return {};
        // Glyphs may reach past their advance (bold, italics): a generous margin.
        return timeline_text_rect(s).toAlignedRect().adjusted(-6, -4, 6, 4);
    }
    if (s.pts.empty()) return {};
    double x0 = s.pts[0].x(), x1 = x0, y0 = s.pts[0].y(), y1 = y0;
    for (const QPointF& pt : s.pts) {
        x0 = std::min(x0, pt.x());
        x1 = std::max(x1, pt.x());
        y0 = std::min(y0, pt.y());
        y1 = std::max(y1, pt.y());
    }
    // Half the pen would do for the stroke itself; the excess covers rounding and also gives a
    // vertical line, whose points span no width, an area. A 2 pixel line at x = 200.4 covers 196
    // to 205.
    const int pen = static_cast<int>(std::ceil(s.width)) + 2;
    return QRect(QPoint(static_cast<int>(std::floor(x0)) - pen, static_cast<int>(std::floor(y0)) - pen),
                 QPoint(static_cast<int>(std::ceil(x1)) + pen, static_cast<int>(std::ceil(y1)) + pen));
}

namespace {

// Tk's "gray25" stipple: one pixel in four on every row, shifted by two on alternate rows.
QBrush stipple_brush(const QColor& colour) {
    QImage img(4, 4, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; clearing it lets what lies below show between the dots.
    img.fill(Qt::transparent);
    for (int row = 0; row < 4; ++row) img.setPixelColor(row % 2 == 0 ? 3 : 1, row, colour);
    return QBrush(img);
}

}  // namespace

void paint_timeline_shapes(QPainter& p, const std::vector<TimelineShape>& shapes) {
    using Kind = TimelineShape::Kind;
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const auto& s : shapes) {
        switch (s.kind) {
        case Kind::Rect: {
            if (s.pts.size() < 2) break;
            // The two points may be any opposite corners; normalizing keeps width and height from
            // being negative.
            const QRectF r = QRectF(s.pts[0], s.pts[1]).normalized();
            if (!s.fill.isEmpty()) {
                if (s.stipple) p.fillRect(r, stipple_brush(QColor(s.fill)));
                else p.fillRect(r, QColor(s.fill));
            }
            if (!s.outline.isEmpty()) {
                QPen pen(QColor(s.outline));
                pen.setWidthF(s.width);
                p.setPen(pen);
                // A polygon drawn earlier leaves its brush set, which would fill this outline.
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
            }
            break;
        }
        case Kind::Line: {
            if (s.pts.size() < 2) break;
            QPen pen(QColor(s.outline));
            pen.setWidthF(s.width);
            pen.setCapStyle(Qt::FlatCap);
            // Qt counts dashes in pen widths, so dividing by the width keeps them 3 pixels long:
            // at width 2 the pattern is 1.5. A dashed line therefore needs a width above 0.
            if (s.dashed) pen.setDashPattern({3.0 / s.width, 3.0 / s.width});
            p.setPen(pen);
            p.drawLine(s.pts[0], s.pts[1]);
            break;
        }
        case Kind::Polygon: {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(s.fill));
            // Only the slanted edges of polygons are smoothed; it is switched off again so that
            // the following lines and boxes stay sharp.
            p.setRenderHint(QPainter::Antialiasing, true);
            p.drawPolygon(QPolygonF(QList<QPointF>(s.pts.begin(), s.pts.end())));
            p.setRenderHint(QPainter::Antialiasing, false);
            break;
        }
        case Kind::Text: {
            if (s.pts.empty()) break;
            if (s.clip) {
                p.save();
                // Intersecting keeps a clip the painter already has, such as the area being
                // repainted; the restore after the text brings that one back.
                p.setClipRect(*s.clip, Qt::IntersectClip);
            }
            const QFont f = editor_palette::consolas_pt(s.font_pt, s.bold);
            p.setFont(f);
            p.setPen(QColor(s.fill));
            const QPointF a = s.pts[0];
            // A box far larger than any label: the alignment alone places the text against the
            // anchor, and nothing is cut off.
            constexpr double big = 4000;
            QRectF box;
            int flags = Qt::TextSingleLine;
            switch (s.anchor) {
            case TimelineShape::Anchor::West:
                box = QRectF(a.x(), a.y() - big / 2, big, big);
                flags |= Qt::AlignLeft | Qt::AlignVCenter;
                break;
            case TimelineShape::Anchor::North:
                box = QRectF(a.x() - big / 2, a.y(), big, big);
                flags |= Qt::AlignHCenter | Qt::AlignTop;
                break;
            case TimelineShape::Anchor::Center:
                box = QRectF(a.x() - big / 2, a.y() - big / 2, big, big);
                flags |= Qt::AlignCenter;
                break;
            }
            p.drawText(box, flags, s.text);
            if (s.clip) p.restore();
            break;
        }
        }
    }
}

}  // namespace rc
