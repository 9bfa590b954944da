#pragma once
// Applying the looks of the theme table (ui/theme/theme_table.h) to widgets: button looks that
// hover handlers can change in parts, frames, labels, combo boxes, and the fonts of the themed
// widgets. Every colour these take comes from the theme table.
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include "ui/theme/theme_table.h"

class QComboBox;
class QPushButton;
class QWidget;

namespace rc {

// A label that measures a plain one-line text once. A label asks for its text's size three times
// (for its size hint, its one-line height and its narrowest width), shaping the text each time,
// and the colour emoji in a text are decoded on every shaping; for plain text without word wrap
// the three are one size. Other labels (rich text, word wrap, pictures, a buddy) measure as
// labels do. The class keeps QLabel's name for style sheets.
class TextLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // What the size depends on, and the size measured for it.
    struct Measure {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        int frame = 0;
        Qt::Alignment alignment;
        QSize minimum;
        QSize size;
        bool valid = false;
    };
    mutable Measure measured_;
    bool measures_once() const;
    QSize one_line_size() const;
};

// A one-line plain label that shows as much of its text as its width allows: a longer text is cut
// with "…" (at its end, or in its middle for a path) and then has the whole text as its tooltip.
// It has no narrowest width, so a layout short of room squeezes it before the labels beside it
// (and, with no room at all, it shows nothing). text() is always the whole text.
class ElidingLabel : public TextLabel {
public:
    explicit ElidingLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);
    QSize minimumSizeHint() const override;
    // The text as the label draws it at its present width.
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void follow_width();
    Qt::TextElideMode mode_;
};

// A push button with a one-line text that shows as much of it as its width allows: a longer text
// is cut with "…" (at its end, or in its middle for a path). text() is always the whole text (with
// "&&" for "&", as a button's text has it). It has no narrowest width, so a layout short of room
// narrows it instead of widening its column. While the text is cut, its tooltip is the whole text;
// while the whole text shows, the tooltip given with set_whole_tooltip (none by default).
class ElidingButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString shown_text READ shown_text)
public:
    explicit ElidingButton(const QString& text, QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);
    QSize minimumSizeHint() const override;
    // The text as the button draws it at its present width ("&" where text() has "&&").
    QString shown_text() const;
    // The whole text as it reads ("&" where text() has "&&").
    QString whole_text() const;
    bool cut() const { return shown_text() != whole_text(); }
    // The tooltip while the whole text shows; `follow` false leaves the tooltip alone altogether
    // (for a button whose hover shows a tooltip of its own).
    void set_whole_tooltip(const QString& tip, bool follow = true);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void follow_width();
    Qt::TextElideMode mode_;
    QString whole_tip_;
    bool follow_ = true;
};

using theme::ButtonLook;

// Styles the button; the look is kept on the button so later changes can replace single parts.
void set_button_look(QPushButton* button, const ButtonLook& look);
ButtonLook button_look(const QPushButton* button);
void set_button_text_color(QPushButton* button, const QString& color);
void set_button_border_width(QPushButton* button, int width);
// Border width and text colour together, in one restyle (the glow of a hovered button).
void set_button_glow(QPushButton* button, int border_width, const QString& text_color);

// Background, corner radius and optional border of a frame, without styling its children.
void style_frame(QWidget* frame, const QString& background, int radius = 0, const QString& border = QString(),
                 int border_width = 0);
// Text colour of a label on a transparent background.
void style_label(QLabel* label, const QString& color);
// For a label whose text changes while a day plays, on a panel of one colour `fill`: the label
// paints that colour under its text and is marked opaque, so a new text repaints the label alone
// and not the panels behind it.
void style_ticking_label(QLabel* label, const QString& fill);
// Font sizes are in the widget layer's units (pixels), as everywhere in the theme kit.
// Font "Consolas" (or its installed stand-in).
void set_consolas(QWidget* widget, int size, bool bold);
// The widget layer's default family (a sans-serif), for texts whose font names no family.
void set_default_font(QWidget* widget, int size, bool bold);
// A label showing `text` as plain text in `color` on a transparent background, in Consolas, or in
// the default family when `consolas` is false.
QLabel* themed_label(QWidget* parent, const QString& text, const QString& color, int size, bool bold,
                     bool consolas = true);

// The dark look of the editable combo boxes (speed box, day box), Consolas at `size`.
void style_combo_box(QComboBox* box, int size);

// An id selector ("#name") for the widget alone (its children keep their own styles); names the
// widget when it has no name yet.
QString object_selector(QWidget* w);

}  // namespace rc
