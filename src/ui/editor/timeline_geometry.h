#pragma once
// The day timeline's coordinate rules and its picture, as plain functions of the canvas size and
// the mode's data. The editor widget resolves the mode and paints what these return.
#include <QPointF>
#include <QRect>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/model.h"
#include "ui/theme/theme_table.h"

class QPainter;

namespace rc {

// Margins of the time axis and the half width of a step's head mark, in pixels.
inline constexpr int TIMELINE_PAD_L = 75;
inline constexpr int TIMELINE_PAD_R = 10;
inline constexpr int TIMELINE_MARKER = 6;
// The lowest a channel lane gets, and the canvas height that holds the five lanes at that height
// and the time axis under them.
inline constexpr int TIMELINE_MIN_ROW_H = 35;
inline constexpr int TIMELINE_MIN_HEIGHT = NUM_CH * TIMELINE_MIN_ROW_H + 22;

// Minute -> canvas x. With no usable width every minute lies at the left margin.
double timeline_tx(int width, double minute);
// Canvas x -> minute 0..1440, snapped down to a multiple of grid_step.
int timeline_x_to_min(int width, double x, int grid_step);
// Height of one channel lane (at least 35 px).
int timeline_row_h(int height);
// Canvas y -> lane 0..NUM_CH-1.
int timeline_y_to_ch(int height, double y);
// First step (in the given time order) whose marker lies within tol px of x, or null.
StepPtr timeline_find_step_near(int width, const std::vector<StepPtr>& ordered, double x, double tol = 10);

// A mode's steps by minute (stable); none for no mode.
std::vector<StepPtr> steps_in_time_order(const Mode* mode);
// Channel value of a step; a missing value counts as 0.
int step_value(const Step& step, int ch);

// "HH:MM" of a minute, as a step at that minute shows its time (hours by floor division, no wrap).
std::string minute_text(int minute);

// True for the names the program gave its channels ("Canal", "Channel" or "Kanal" in them).
bool is_default_channel_name(const std::string& name);
// The default name of position ch in the interface language: German for "de", else English.
std::string default_channel_name(int ch, const std::string& lang);
// The name a channel bar shows: default names follow the language, others stay as saved.
std::string shown_channel_name(const std::string& name, int ch, const std::string& lang);
// The lane label left of the timeline: "Channel N" / "Kanal N" for default names, else the
// stripped name, at most 9 characters.
QString lane_label(const std::string& name, int ch, const std::string& lang);

// A "#rrggbb" colour's components scaled by factor, each truncated toward zero.
std::array<int, 3> scale_color(const std::string& hex_color, double factor);

// One item of the timeline picture.
struct TimelineShape {
    enum class Kind { Rect, Line, Polygon, Text };
    enum class Anchor { West, North, Center };
    Kind kind = Kind::Rect;
    std::vector<QPointF> pts;  // Rect: two corners; Line: two ends; Polygon: corners; Text: anchor point
    theme::Ink fill;           // fill (Rect, Polygon) or text colour; empty: none
    theme::Ink outline;        // outline or line colour; empty: none
    double width = 1;          // line or outline width
    bool dashed = false;       // 3 px on, 3 px off
    bool stipple = false;      // 25 % dot pattern
    QString text;
    Anchor anchor = Anchor::West;
    int font_pt = 8;
    bool bold = false;
    bool cursor = false;  // part of the simulation cursor (drawn over the cached rest)
    std::optional<QRectF> clip;  // drawn only inside this rectangle

    bool operator==(const TimelineShape&) const = default;
};

// Everything the picture depends on.
struct TimelineScene {
    int width = 0;
    int height = 0;
    int grid_step = 2;
    std::vector<StepPtr> steps;  // in time order
    std::vector<std::string> ch_names;
    std::vector<std::string> ch_colors;
    const Step* selected = nullptr;
    std::optional<double> sim_x;
    std::string lang = "en";
};

// The whole picture, back to front. Empty when the canvas is below 30 x 20 px.
std::vector<TimelineShape> build_timeline_shapes(const TimelineScene& scene);
// The simulation cursor's shapes (the last ones of the picture, marked `cursor`); none without a
// cursor position.
void append_cursor_shapes(std::vector<TimelineShape>& out, const TimelineScene& scene);
// Where a text shape's text lies (its advance and line height at its anchor), without margins.
QRectF timeline_text_rect(const TimelineShape& shape);
// The pixels a shape can paint on (with a margin for pens and antialiasing).
QRect timeline_shape_bounds(const TimelineShape& shape);
// Paints the shapes (fonts: Consolas in points, with the program's fallbacks).
void paint_timeline_shapes(QPainter& painter, const std::vector<TimelineShape>& shapes);

}  // namespace rc
