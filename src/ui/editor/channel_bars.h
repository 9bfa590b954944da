#pragma once
// The five channel bars above the day editor: colour dot, name entry, brightness bar, value box
// and visibility switch per channel.
#include <QAbstractSpinBox>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/model.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace rc {


// The drawn bar of one channel: a fill from the left and a text over it.
class ChannelBarCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ChannelBarCanvas(QWidget* parent);

    double fill_width = 0;  // right end of the fill; 0 until first drawn
    QString fill_color;
    QString text;
    // The text as the bar draws it: cut with "…" where the bar is too short for it (the bar's
    // tooltip then holds the whole text).
    QString shown_text() const;
    static QFont text_font();

    std::function<void(int x)> on_press_or_drag;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

// The value box: free text like a Tk spinbox on an integer variable. The arrows step by 1 within
// 0..100; reading takes the integer part of the text and fails for text that is no number.
class PercentSpinBox : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit PercentSpinBox(QWidget* parent);
    // font: the box's font, set before the box shows its first number.
    PercentSpinBox(QWidget* parent, const QFont& font);

    // The stored number's integer part, or nothing when the text is not a number.
    std::optional<int> value() const;
    // Stores a number; the box shows it as given (integral numbers without decimals).
    void set_number(double v);
    // Replaces the text as typing would.
    void set_text(const QString& text);
    // The colours of the box's own background and of its arrow buttons (as its style sheet paints
    // them): the entry inside then paints them itself and repaints alone when a shown number
    // changes, instead of the box and the panel behind it repainting too.
    void set_solid_background(const QColor& colour, const QColor& buttons);

    std::function<void()> on_commit;  // arrows, Return, focus loss after typing

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The wheel passes by: scrolling over the panel must not write into the selected step.
    void wheelEvent(QWheelEvent* event) override;

private:
    PercentSpinBox(QWidget* parent, const QFont* font);
    void commit();
    bool typed_ = false;  // text typed since the last report or stored number
    bool showing_number_ = false;  // a finite number of the program's is being put in the entry
    // The text of the last finite number stored and its integer part (what value() reads from it).
    QString shown_text_;
    int shown_value_ = 0;
};

struct ChannelBarRow {
    QLabel* dot = nullptr;
    QLineEdit* name_var = nullptr;  // the name entry
    ChannelBarCanvas* canvas = nullptr;
    PercentSpinBox* pct_var = nullptr;  // the value box
    QCheckBox* vis_var = nullptr;
    std::string color;
};

class ChannelBarsWidget : public QFrame {
    Q_OBJECT
public:
    static constexpr int BAR_H = 28;
    static constexpr int BAR_W = 320;

    ChannelBarsWidget(QWidget* parent, ProjectPtr project, std::function<void(int, int)> on_change = {});

    ProjectPtr project;
    std::function<void(int ch, int pct)> on_change;
    std::vector<ChannelBarRow> rows;
    QLabel* lbl_table_channel = nullptr;
    QLabel* lbl_table_brightness = nullptr;

    // Replaces the project; the rows take its names and colours.
    void set_project(ProjectPtr p);

    void set_brightness(int ch, double pct, bool redraw = true);
    void set_all_brightness(const std::vector<double>& bvals);
    void set_all_brightness(const std::vector<int>& bvals);
    void _redraw_bar(int ch);
    std::optional<int> get_brightness(int ch) const;
    // The rows take the project's channel names and colours again, after they changed in place.
    void refresh_channels();
    std::vector<int> get_all_brightness() const;
    bool is_visible(int ch) const;
    std::string get_color(int ch) const;

    void _bar_click(int ch, int x);
    void _spinbox_change(int ch);
    void _vis_change(int ch);
    void _pick_color(int ch);
    void _save_name(int ch);

    // The colour chooser (initial colour, title) -> chosen "#rrggbb", or nothing when cancelled.
    // The standard colour dialog unless replaced.
    std::function<std::optional<QString>(const QString&, const QString&)> choose_color;

signals:
    // A bar, a value box or a visibility switch changed: the day timeline is drawn anew.
    void timeline_redraw_requested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_rows();
    void sync_rows_to_project();
    std::string current_lang() const;
    int bar_width(int ch) const;

    // The project the rows' names and colours came from. Held weakly, so that a later project
    // that happens to reuse a freed one's address still counts as a replacement.
    std::weak_ptr<Project> shown_project_;
};

}  // namespace rc
