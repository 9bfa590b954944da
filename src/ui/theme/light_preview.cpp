/*
 * Shows a live mix of the channels' light: the summed colour with a glare oval and a rating, and
 * below it one tile per channel. The constructor builds the widgets, shows the window and runs the
 * first _tick; each tick then re-arms a single-shot 50 ms timer until the window closes. A tick
 * pulls the percentages from the brightness callback and the names and colours from the project,
 * then stores the computed fills in the canvases, whose paint handlers only read them. Fills are
 * compared first, so an unchanged canvas is not repainted.
 */
#include "ui/theme/light_preview.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ui/theme/cyber_ui.h"
#include "ui/theme/theme_table.h"
#include "ui/theme/widgets.h"

namespace rc {

// The mixer canvas: the mix rectangle, the glare oval over it and the rating text, at fixed
// positions (resizing the window shows more black around them).
class MixCanvas : public QWidget {
public:
    explicit MixCanvas(QWidget* parent) : QWidget(parent) {
        keep_opaque_paint(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumSize(1, 1);
        text_font = ui_font(QStringLiteral("Consolas"), 9, true);
    }
    QSize sizeHint() const override { return {LightPreviewWindow::W, LightPreviewWindow::H}; }

    // Written by _tick, which calls update() after a change; painting only reads them.
    theme::Ink rect_fill = theme::BLACK;
    theme::Ink glare_fill = theme::BLACK;
    QString text;
    theme::Ink text_fill = theme::WHITE;
    QFont text_font;

protected:
    void paintEvent(QPaintEvent*) override {
        constexpr int W = LightPreviewWindow::W, H = LightPreviewWindow::H;
        QPainter p(this);
        p.fillRect(rect(), QColor(theme::BLACK));
        p.fillRect(QRect(0, 0, W, H), QColor(rect_fill));
        // The glare is drawn through a 50 % checkerboard, so the mix shows through it.
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(QColor(glare_fill), Qt::Dense4Pattern));
        // Bounding box (W/4, H/4) to (3W/4, 3H/4), right and bottom edges excluded.
        p.drawEllipse(QRect(QPoint(W / 4, H / 4), QSize(3 * W / 4 - W / 4, 3 * H / 4 - H / 4)));
        if (!text.isEmpty()) {
            const QPoint anchor(W / 2, H - 14);
            const QRect box(anchor.x() - W / 2, anchor.y() - 20, W, 40);
            p.drawPixmap(box.topLeft(), text_picture(box.size()));
        }
    }

private:
    // Each rating drawn once into a transparent picture: its colour emoji would otherwise be
    // decoded on every frame, and there are only a few ratings in two colours.
    QPixmap text_picture(const QSize& size) {
        const qreal dpr = devicePixelRatioF();
        // Everything that alters the pixels is part of the key, including the device pixel ratio,
        // so moving to a screen with another scale draws a new picture instead of stretching the
        // old one.
        const QString key = QStringList{text, text_fill.name(), text_font.key(), QString::number(dpr), QString::number(size.width()),
                                        QString::number(size.height())}
                                .join(QLatin1Char('\n'));
        if (auto it = text_pictures_.constFind(key); it != text_pictures_.constEnd()) return *it;
        // Allocated in device pixels and then marked with the ratio, so the painter below still
        // works in logical units: 400 x 40 at a ratio of 2 gives an 800 x 80 pixmap.
        QPixmap pm(size * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter tp(&pm);
        tp.setPen(QColor(text_fill));
        tp.setFont(text_font);
        draw_text(&tp, QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
        tp.end();
        // Bounds the cache by dropping it whole at 32 entries; pictures still needed are drawn
        // again on their next paint.
        if (text_pictures_.size() >= 32) text_pictures_.clear();
        text_pictures_.insert(key, pm);
        return pm;
    }
    QHash<QString, QPixmap> text_pictures_;
};

// A channel swatch: a 55 x 55 colour square inside a 1 px frame.
class SwatchCanvas : public QWidget {
public:
    explicit SwatchCanvas(QWidget* parent) : QWidget(parent) {
        setFixedSize(57, 57);
        keep_opaque_paint(this);
    }
    theme::Ink fill = theme::BLACK;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(theme::BORDER));
        p.fillRect(QRect(1, 1, 55, 55), QColor(fill));
    }
};

namespace {

// First eight characters (code points) of a name.
QString first8(const std::string& name) {
    // Counted in code points because cutting the UTF-16 text could split a surrogate pair, such as
    // that of an emoji, in half.
    const QList<uint> cps = QString::fromStdString(name).toUcs4();
    if (cps.size() <= 8) return QString::fromStdString(name);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), 8);
}

// Reads up to two hex digits at pos, in either case. A single digit left at the end counts by
// itself, so "abc" gives 171 at 0, 12 at 2 and throws at 4.
int hex_component(const std::string& digits, std::size_t pos) {
    if (pos >= digits.size()) throw std::invalid_argument("colour too short");
    const std::string part = digits.substr(pos, 2);
    int value = 0;
    for (char c : part) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            throw std::invalid_argument("not a hex digit");
        value = value * 16 + d;
    }
    return value;
}

void set_if_changed(QLabel* label, const QString& text) {
    if (label->text() != text) set_label_text(label, text);
}

}  // namespace

// Drops every leading '#' and reads three pairs, ignoring whatever follows the sixth digit. An
// empty text, or one of '#' alone, throws from hex_component.
std::array<int, 3> LightPreviewWindow::channel_rgb(const std::string& color) {
    const std::size_t start = color.find_first_not_of('#');
    const std::string digits = start == std::string::npos ? std::string() : color.substr(start);
    return {hex_component(digits, 0), hex_component(digits, 2), hex_component(digits, 4)};
}

// Clamps each component to 0..255, so callers may pass values out of range: (300, 128, -5) gives
// "#ff8000".
QString LightPreviewWindow::color_text(int r, int g, int b) {
    static const char hex[] = "0123456789abcdef";
    QString out(7, QLatin1Char('#'));
    int i = 1;
    for (int c : {r, g, b}) {
        const int v = std::clamp(c, 0, 255);
        out[i++] = QLatin1Char(hex[v >> 4]);
        out[i++] = QLatin1Char(hex[v & 15]);
    }
    return out;
}

// Adds the light of the channels, each scaled by its percentage, and truncates only the totals. 50
// % of #ff0000 plus 100 % of #804000 sums to 255.5, 64 and 0, returned as {255, 64, 0}.
std::array<int, 3> LightPreviewWindow::mix_color(const std::vector<int>& bvals, const std::vector<std::string>& colors) {
    double tr = 0.0, tg = 0.0, tb = 0.0;
    for (std::size_t i = 0; i < bvals.size(); ++i) {
        const int p = bvals[i];
        // A dark channel is skipped before its colour is looked up, so a missing or malformed
        // colour there does not throw here.
        if (p == 0) continue;
        const auto [cr, cg, cb] = channel_rgb(colors.at(i));
        const double f = p / 100.0;
        tr += cr * f;
        tg += cg * f;
        tb += cb * f;
    }
    auto cap = [](double total) { return static_cast<int>(std::min(255.0, std::trunc(total))); };
    return {cap(tr), cap(tg), cap(tb)};
}

std::array<int, 3> LightPreviewWindow::_mix_color(const std::vector<int>& bvals) const {
    return mix_color(bvals, project->ch_colors);
}

// Rates the sum of the percentages over the channels, not their average, so more lit channels rate
// higher: three at 80 make 240, a twilight, and exactly 250 is already overcast. A sum of 800 or
// more reaches the last text.
QString LightPreviewWindow::_brightness_label(const std::vector<int>& bvals) {
    long long total = 0;
    for (int v : bvals) total += v;
    if (total == 0) return QStringLiteral("💤 SYSTEM STANDBY (LIGHTS OFF)");
    if (total < 100) return QStringLiteral("🌑 DEEP ECLIPSE");
    if (total < 250) return QStringLiteral("🌒 TWILIGHT PHASE");
    if (total < 400) return QStringLiteral("🌔 OVERCAST DAYLIGHT");
    if (total < 800) return QStringLiteral("🌕 HIGH SUNSHINE");
    return QStringLiteral("☀️ MAX RADIATION WARNING");
}

LightPreviewWindow::LightPreviewWindow(QWidget* parent, ProjectPtr project_,
                                       std::function<std::vector<int>()> brightness_provider)
    : QWidget(parent, Qt::Window), project(std::move(project_)), get_brightness(std::move(brightness_provider)) {
    // Closing deletes the window, so a plain pointer kept by a caller dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("👁 Light Preview – Live Mix"));
    setObjectName(QStringLiteral("lightPreview"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(theme::dialog_sheet(QStringLiteral("QWidget#lightPreview"), theme::SIDEBAR));
    resize(W, H + 160);
    timer_ = new QTimer(this);
    // Re-armed at the end of _tick, so a slow frame delays the next one instead of letting
    // timeouts follow without a pause.
    timer_->setSingleShot(true);
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, &LightPreviewWindow::_tick);
    // _tick returns at once unless this is set, and it writes into the widgets that _build makes,
    // so both come before the first call.
    _running = true;
    _build();
    show();
    _tick();
}

LightPreviewWindow::~LightPreviewWindow() = default;

// Builds the fixed widget tree once. Qt's parent ownership frees the widgets; the Tile records
// hold plain pointers to them.
void LightPreviewWindow::_build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("LIVE SPECTRUM MIXER"), this);
    title->setFont(ui_font(QStringLiteral("Segoe UI"), 11, true));
    title->setStyleSheet(theme::label_sheet(theme::ACCENT));
    title->setAlignment(Qt::AlignCenter);
    column->addSpacing(8);
    column->addWidget(title);
    column->addSpacing(8);

    light_canvas = new MixCanvas(this);
    auto* canvas_row = new QHBoxLayout;
    canvas_row->setContentsMargins(12, 0, 12, 6);
    canvas_row->addWidget(light_canvas);
    column->addLayout(canvas_row, 1);

    auto* channel_row = new QHBoxLayout;
    channel_row->setContentsMargins(12, 5, 12, 5);
    channel_row->setSpacing(0);
    column->addLayout(channel_row);

    const std::size_t n = static_cast<std::size_t>(NUM_CH);
    for (std::size_t i = 0; i < n; ++i) {
        auto* tile = new QFrame(this);
        tile->setObjectName(QStringLiteral("previewTile"));
        tile->setStyleSheet(QStringLiteral("QFrame#previewTile { background-color: %1; border-radius: 6px; }").arg(theme::DEEP));
        auto* tile_column = new QVBoxLayout(tile);
        tile_column->setContentsMargins(0, 0, 0, 0);
        tile_column->setSpacing(0);

        Tile record;
        record.lbl = new QLabel(tile);
        set_label_text(record.lbl, i < project->ch_names.size() ? first8(project->ch_names[i]) : QString());
        record.lbl->setFont(ui_font(QStringLiteral("Segoe UI"), 9, true));
        record.lbl->setStyleSheet(theme::label_sheet(theme::TEXT_MUTED));
        record.lbl->setAlignment(Qt::AlignCenter);

        record.canvas = new SwatchCanvas(tile);

        record.pct = new QLabel(QStringLiteral("0%"), tile);
        record.pct->setTextFormat(Qt::PlainText);
        record.pct->setFont(ui_font(QStringLiteral("Courier"), 10, true));
        record.pct->setStyleSheet(theme::label_sheet(theme::TEXT_MUTED));
        record.pct->setAlignment(Qt::AlignCenter);

        tile_column->addSpacing(2);
        tile_column->addWidget(record.lbl);
        tile_column->addSpacing(2);
        auto* swatch_row = new QHBoxLayout;
        swatch_row->setContentsMargins(4, 0, 4, 0);
        swatch_row->addWidget(record.canvas, 0, Qt::AlignHCenter);
        tile_column->addLayout(swatch_row);
        tile_column->addSpacing(2);
        tile_column->addWidget(record.pct, 0, Qt::AlignCenter);
        tile_column->addSpacing(2);

        auto* tile_box = new QHBoxLayout;
        tile_box->setContentsMargins(2, 2, 2, 2);
        tile_box->addWidget(tile);
        channel_row->addLayout(tile_box, 1);
        // Appended in channel order, so the index of a tile is also its index into the brightness
        // values, names and colours.
        ch_canvases.push_back(record);
    }
}

// Computes one frame and schedules the next. The mix is updated before the tiles, so an exception
// in a tile leaves the mix and the earlier tiles new and the rest as they were until a later tick.
void LightPreviewWindow::_tick() {
    if (!_running) return;
    try {
        const std::vector<int> bvals = get_brightness();
        const auto [r, g, b] = _mix_color(bvals);
        const theme::Ink mix = color_text(r, g, b);
        // The glare is the mix lightened by 80 per component and capped at 255, so it cannot be
        // told apart on a pure white mix.
        const theme::Ink glare = color_text(std::min(255, r + 80), std::min(255, g + 80), std::min(255, b + 80));
        // Weighted by how bright each primary looks: full green gives about 150 and takes black
        // text, full red about 76 and takes white.
        const double luminance = 0.299 * r + 0.587 * g + 0.114 * b;
        const QString rating = _brightness_label(bvals);
        const theme::Ink rating_fill = luminance > 128 ? theme::BLACK : theme::WHITE;
        // The ticks come every 50 ms while the values mostly stand still: repaint only on a change.
        if (!(light_canvas->rect_fill == mix) || !(light_canvas->glare_fill == glare) || light_canvas->text != rating ||
            !(light_canvas->text_fill == rating_fill)) {
            light_canvas->rect_fill = mix;
            light_canvas->glare_fill = glare;
            light_canvas->text = rating;
            light_canvas->text_fill = rating_fill;
            light_canvas->update();
        }
        for (std::size_t i = 0; i < ch_canvases.size(); ++i) {
            Tile& tile = ch_canvases[i];
            const int p = bvals.at(i);
            const auto [cr, cg, cb] = channel_rgb(project->ch_colors.at(i));
            const double f = p / 100.0;
            const theme::Ink fill = color_text(static_cast<int>(std::trunc(cr * f)), static_cast<int>(std::trunc(cg * f)),
                                               static_cast<int>(std::trunc(cb * f)));
            if (!(tile.canvas->fill == fill)) {
                tile.canvas->fill = fill;
                tile.canvas->update();
            }
            // Fixed to the size of its text and centred by the layout: a new number needs no new
            // layout of the tile.
            set_ticking_label_text(tile.pct, QString::number(p) + QLatin1Char('%'));
            const theme::Ink color = p > 0 ? theme::ACCENT : theme::TEXT_MUTED;
            // Setting a style sheet makes Qt restyle the label, so it is done only when the colour
            // differs from the last one applied.
            if (!(tile.pct_fg == color)) {
                tile.pct_fg = color;
                tile.pct->setProperty("fg", color.name());
                tile.pct->setStyleSheet(theme::label_sheet(color.name()));
            }
            // Names are read from the project on each tick, so a rename shows up without
            // rebuilding the tiles.
            set_if_changed(tile.lbl, first8(project->ch_names.at(i)));
        }
    } catch (...) {
        // A bad frame is dropped; the next tick tries again.
    }
    // Outside the try block, so it runs after a dropped frame too; otherwise one exception would
    // stop the preview for good.
    timer_->start();
}

void LightPreviewWindow::_close() {
    _running = false;
    close();
}

// Also reached when the user closes the window directly, so it clears the flag itself and stops a
// pending timeout.
void LightPreviewWindow::closeEvent(QCloseEvent* event) {
    _running = false;
    timer_->stop();
    event->accept();
}

// These accessors read what the last tick stored, which may not have been painted yet.
QString LightPreviewWindow::mix_fill() const { return light_canvas->rect_fill.name(); }
QString LightPreviewWindow::glare_fill() const { return light_canvas->glare_fill.name(); }
QString LightPreviewWindow::rating_text() const { return light_canvas->text; }
QString LightPreviewWindow::rating_fill() const { return light_canvas->text_fill.name(); }
QString LightPreviewWindow::swatch_fill(int channel) const {
    // A negative channel turns into a huge index through the cast, so at() throws for it as for
    // one past the end.
    return ch_canvases.at(static_cast<std::size_t>(channel)).canvas->fill.name();
}
QLabel* LightPreviewWindow::pct_label(int channel) const { return ch_canvases.at(static_cast<std::size_t>(channel)).pct; }
QLabel* LightPreviewWindow::name_label(int channel) const { return ch_canvases.at(static_cast<std::size_t>(channel)).lbl; }

}  // namespace rc
