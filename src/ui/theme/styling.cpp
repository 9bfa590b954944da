/*
 * Applies looks to Qt widgets and draws labels and buttons whose text is cut to the width they
 * have. The measuring label keeps its last size together with everything that size was computed
 * from, and measures again when one of those differs. The eliding widgets work out the shown text
 * anew on each paint, and bring their tooltip into line with it on paint, on resize and just
 * before a tooltip appears. A button's look lives in dynamic properties on the button itself, so
 * the setters read it back, change a part and rebuild the whole style sheet.
 */
#include "ui/theme/styling.h"

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariant>
#include <QWidget>
#include <QMovie>
#include <QPainter>
#include <QPicture>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

#include "ui/theme/cyber_ui.h"
#include "ui/theme/widgets.h"

namespace rc {

// The format must be set to PlainText outright: under QLabel's default AutoText the text might be
// rich, and this returns false. A buddy also rules it out, because QLabel then reads "&" as a
// shortcut mark.
bool TextLabel::measures_once() const {
    return textFormat() == Qt::PlainText && !text().isEmpty() && !wordWrap() && pixmap().isNull() && !buddy() && !movie() &&
           picture().isNull();
}

// The saved size is returned only while every input still matches, so a new input to the
// calculation must also join Measure and this comparison, or a stale size would be returned.
QSize TextLabel::one_line_size() const {
    ensurePolished();  // a style sheet may set the font, padding or margins
    const QString shown = text();
    const QMargins margins = contentsMargins();
    if (measured_.valid && measured_.text == shown && measured_.font == font() && measured_.margins == margins &&
        measured_.margin == margin() && measured_.indent == indent() && measured_.frame == frameWidth() &&
        measured_.alignment == alignment() && measured_.minimum == minimumSize())
        return measured_.size;
    // As QLabel measures a plain text: the alignment as the text runs, without the centring.
    const QFontMetrics fm = fontMetrics();
    const int align = QStyle::visualAlignment(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight,
                                              QFlag(int(alignment()) | Qt::TextExpandTabs));
    // With margin 2, indent 10 and a left-aligned, vertically centred text, hextra becomes 2 * 2 +
    // 10 = 14 and vextra stays 4, as the indent counts only along an edge the text is aligned to.
    int hextra = 2 * margin();
    int vextra = hextra;
    int m = indent();
    // A negative indent means none was set; with a frame it is derived from the width of "x", and
    // without one it stays negative and adds nothing.
    if (m < 0 && frameWidth()) m = fm.horizontalAdvance(QLatin1Char('x')) - margin() * 2;
    if (m > 0) {
        if ((align & Qt::AlignLeft) || (align & Qt::AlignRight)) hextra += m;
        if ((align & Qt::AlignTop) || (align & Qt::AlignBottom)) vextra += m;
    }
    const int flags = align & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    const int width = std::max(2000, minimumWidth()) - (hextra + margins.left() + margins.right());
    const QRect br = fm.boundingRect(0, 0, width, 2000, flags, shown);
    const QSize size = (QSize(br.width() + hextra, br.height() + vextra) +
                        QSize(margins.left() + margins.right(), margins.top() + margins.bottom()))
                           .expandedTo(minimumSize());
    // The values are matched to Measure's fields by position. Margin, indent and frame are all
    // plain ints, so swapping them would still compile and make the comparison above fail or match
    // wrongly.
    measured_ = {shown, font(), margins, margin(), indent(), frameWidth(), alignment(), minimumSize(), size, true};
    return size;
}

QSize TextLabel::sizeHint() const { return measures_once() ? one_line_size() : QLabel::sizeHint(); }

// A one-line plain text's narrowest width and its height are those of its size hint.
QSize TextLabel::minimumSizeHint() const { return measures_once() ? one_line_size() : QLabel::minimumSizeHint(); }

ElidingLabel::ElidingLabel(QWidget* parent, Qt::TextElideMode mode) : TextLabel(parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
}

// Only the width is given up; the height stays that of the full text, so a squeezed label keeps
// its line height.
QSize ElidingLabel::minimumSizeHint() const { return {0, TextLabel::minimumSizeHint().height()}; }

QString ElidingLabel::shown_text() const {
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString whole = text();
    if (fontMetrics().horizontalAdvance(whole) <= area.width()) return whole;
    return fontMetrics().elidedText(whole, mode_, area.width());
}

// This owns the tooltip: one set from outside is replaced at the next paint or resize, and cleared
// when the whole text fits. Comparing first avoids a tooltip change event on each paint.
void ElidingLabel::follow_width() {
    const QString whole = text();
    const QString tip = shown_text() == whole ? QString() : whole;
    if (toolTip() != tip) setToolTip(tip);
}

void ElidingLabel::paintEvent(QPaintEvent* event) {
    const QString shown = shown_text();
    if (shown == text()) {
        TextLabel::paintEvent(event);
    } else {
        // The cut text is drawn directly instead of through setText(), which would lose the whole
        // text and trigger another layout and repaint.
        QPainter painter(this);
        drawFrame(&painter);
        const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                              isEnabled(), shown, foregroundRole());
    }
    follow_width();
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
    TextLabel::resizeEvent(event);
    follow_width();
}

// The tooltip is refreshed before the base class handles the event, since that is where toolTip()
// is read and shown.
bool ElidingLabel::event(QEvent* event) {
    // The text may have changed since the last paint.
    if (event->type() == QEvent::ToolTip) follow_width();
    return TextLabel::event(event);
}

namespace {

// A button text as it reads: "&&" is one "&", a single "&" marks a shortcut and shows nothing.
QString readable_button_text(const QString& text) {
    QString out;
    out.reserve(text.size());
    // "R&&D" reads as "R&D" and "&Save" as "Save": on "&" the index moves on and the character
    // after it is copied whatever it is. A lone "&" at the end has nothing after it and is
    // dropped.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (++i >= text.size()) break;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

ElidingButton::ElidingButton(const QString& text, QWidget* parent, Qt::TextElideMode mode)
    : QPushButton(text, parent), mode_(mode) {
    // A push button's size hint is its narrowest width; this one may be narrower.
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

QSize ElidingButton::minimumSizeHint() const { return {0, QPushButton::minimumSizeHint().height()}; }

QString ElidingButton::whole_text() const { return readable_button_text(text()); }

QString ElidingButton::shown_text() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    // The room is what the current style leaves inside border and padding, so a thicker border
    // from a new look can cut a text that fitted before.
    const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    const QString whole = whole_text();
    if (fontMetrics().horizontalAdvance(whole) <= room) return whole;
    return fontMetrics().elidedText(whole, mode_, std::max(0, room));
}

// Both values are stored before the refresh, which depends on them. With `follow` false the
// refresh returns at once and the present tooltip stays as it is.
void ElidingButton::set_whole_tooltip(const QString& tip, bool follow) {
    whole_tip_ = tip;
    follow_ = follow;
    follow_width();
}

void ElidingButton::follow_width() {
    if (!follow_) return;
    const QString tip = cut() ? whole_text() : whole_tip_;
    if (toolTip() != tip) setToolTip(tip);
}

void ElidingButton::paintEvent(QPaintEvent* event) {
    const QString shown = shown_text();
    if (shown == whole_text()) {
        QPushButton::paintEvent(event);
    } else {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // The style reads "&" as a shortcut mark, so the readable text has to be escaped again:
        // "R&D…" goes in as "R&&D…" and is drawn as "R&D…".
        option.text = QString(shown).replace(QLatin1Char('&'), QLatin1String("&&"));
        painter.drawControl(QStyle::CE_PushButton, option);
    }
    follow_width();
}

void ElidingButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    follow_width();
}

bool ElidingButton::event(QEvent* event) {
    // The text may have changed since the last paint.
    if (event->type() == QEvent::ToolTip) follow_width();
    return QPushButton::event(event);
}

// An unnamed widget is named after its address in hex, which no other living widget shares; the
// leading "w" keeps the name from starting with a digit, which an id selector may not do. Renaming
// a widget after its sheet is set leaves the sheet matching nothing.
QString object_selector(QWidget* w) {
    if (w->objectName().isEmpty())
        w->setObjectName(QStringLiteral("w%1").arg(reinterpret_cast<quintptr>(w), 0, 16));
    return QStringLiteral("#") + w->objectName();
}

void set_button_look(QPushButton* button, const ButtonLook& look) {
    button->setProperty("look_fill", look.fill);
    button->setProperty("look_hover", look.hover);
    button->setProperty("look_border", look.border);
    button->setProperty("look_text", look.text);
    button->setProperty("look_border_width", look.border_width);
    button->setProperty("look_radius", look.radius);
    // This replaces the button's entire sheet, so rules a caller appended to it earlier are gone
    // and must be added again.
    button->setStyleSheet(theme::button_sheet(object_selector(button), look));
}

ButtonLook button_look(const QPushButton* button) {
    ButtonLook look;
    look.fill = button->property("look_fill").toString();
    look.hover = button->property("look_hover").toString();
    look.border = button->property("look_border").toString();
    look.text = button->property("look_text").toString();
    // A missing property would read as 0, which is also a valid width, so isValid() tells "never
    // set" (1) from a stored 0. The radius below works the same way with 4.
    look.border_width = button->property("look_border_width").isValid() ? button->property("look_border_width").toInt() : 1;
    look.radius = button->property("look_radius").isValid() ? button->property("look_radius").toInt() : 4;
    return look;
}

void set_button_text_color(QPushButton* button, const QString& color) {
    ButtonLook look = button_look(button);
    look.text = color;
    set_button_look(button, look);
}

void set_button_border_width(QPushButton* button, int width) {
    ButtonLook look = button_look(button);
    look.border_width = width;
    set_button_look(button, look);
}

void set_button_glow(QPushButton* button, int border_width, const QString& text_color) {
    ButtonLook look = button_look(button);
    look.border_width = border_width;
    look.text = text_color;
    set_button_look(button, look);
}

void style_frame(QWidget* frame, const QString& background, int radius, const QString& border, int border_width) {
    const QString css = theme::frame_sheet(object_selector(frame), background, radius, border, border_width);
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setStyleSheet(css);
}

void style_label(QLabel* label, const QString& color) { label->setStyleSheet(theme::label_sheet(color)); }

void style_ticking_label(QLabel* label, const QString& fill) { keep_opaque_paint(label, solid_backdrop(QColor(fill))); }

void style_combo_box(QComboBox* box, int size) {
    box->setStyleSheet(theme::combo_sheet());
    set_consolas(box, size, false);
    // Only an editable box has a line edit. It copies the box's font, so this has to come after
    // set_consolas.
    if (box->lineEdit()) {
        box->lineEdit()->setFont(box->font());
        box->lineEdit()->setStyleSheet(theme::combo_entry_sheet());
    }
}

void set_consolas(QWidget* widget, int size, bool bold) {
    widget->setFont(ui_font(QStringLiteral("Consolas"), size, bold));
}

void set_default_font(QWidget* widget, int size, bool bold) {
    widget->setFont(ui_font(QStringLiteral("Segoe UI"), size, bold));
}

QLabel* themed_label(QWidget* parent, const QString& text, const QString& color, int size, bool bold, bool consolas) {
    // The parent owns the label; with a null parent the caller does.
    auto* label = new TextLabel(parent);
    set_label_text(label, text);
    style_label(label, color);
    if (consolas) set_consolas(label, size, bold);
    else set_default_font(label, size, bold);
    return label;
}

}  // namespace rc
