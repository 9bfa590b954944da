#pragma once
// The floating live colour-mix preview (MIX): the channels' mixed colour, a brightness rating and
// one swatch per channel, refreshed every 50 ms from a brightness provider.
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "model/model.h"
#include "ui/theme/theme_table.h"

class QLabel;
class QTimer;

namespace rc {

class MixCanvas;
class SwatchCanvas;

class LightPreviewWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int W = 420;
    static constexpr int H = 300;

    // Builds, shows and starts the window; it deletes itself when closed.
    LightPreviewWindow(QWidget* parent, ProjectPtr project, std::function<std::vector<int>()> brightness_provider);
    ~LightPreviewWindow() override;

    // The mixed colour of the channel values; channels at 0 are skipped. Throws on a malformed
    // colour of a lit channel or a lit value without a channel colour.
    std::array<int, 3> _mix_color(const std::vector<int>& bvals) const;
    static std::array<int, 3> mix_color(const std::vector<int>& bvals, const std::vector<std::string>& colors);
    // Rating of the total brightness.
    static QString _brightness_label(const std::vector<int>& bvals);
    // "#rrggbb", lower-case hex.
    static QString color_text(int r, int g, int b);
    // Red, green and blue of a channel colour ("#RRGGBB", leading "#" removed, either case).
    static std::array<int, 3> channel_rgb(const std::string& color);

    // One frame: reads the provider and reconfigures the canvas and tiles; re-arms the timer.
    void _tick();
    // Stops the ticks and closes the window.
    void _close();

    bool running() const { return _running; }

    // What the last frames left on screen (for readers and tests).
    QString mix_fill() const;
    QString glare_fill() const;
    QString rating_text() const;
    QString rating_fill() const;
    QString swatch_fill(int channel) const;
    QLabel* pct_label(int channel) const;
    QLabel* name_label(int channel) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _build();

    struct Tile {
        SwatchCanvas* canvas = nullptr;
        QLabel* pct = nullptr;
        QLabel* lbl = nullptr;
        theme::Ink pct_fg;  // the percentage's text colour, its name also kept as the label's "fg" property
    };

    ProjectPtr project;
    std::function<std::vector<int>()> get_brightness;
    bool _running = true;
    MixCanvas* light_canvas = nullptr;
    std::vector<Tile> ch_canvases;
    QTimer* timer_ = nullptr;
};

}  // namespace rc
