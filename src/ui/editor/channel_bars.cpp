#include "ui/editor/channel_bars.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QWheelEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "ui/window_host.h"
#include "ui/theme/shell_widgets.h"
#include "ui/theme/styling.h"
#include "common/numbers.h"
#include "ui/editor/day_schedule_editor.h"
#include "ui/editor/editor_style.h"
#include "ui/editor/timeline_geometry.h"
#include "ui/theme/cyber_ui.h"
#include "ui/theme/theme_table.h"
#include "ui/theme/widgets.h"

namespace rc {

namespace pal = editor_palette;

namespace {

QLabel* muted_label(QWidget* parent, const QString& text) {
    auto* l = new TextLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(pal::consolas_pt(9));
    l->setStyleSheet(theme::ground_sheet(QStringLiteral("QLabel"), theme::CARD, theme::TEXT_MUTED));
    return l;
}

QFrame* rule(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFixedHeight(1);
    f->setStyleSheet(theme::ground_sheet(QStringLiteral("QFrame"), theme::BORDER));
    return f;
}

QString dot_style(const std::string& colour) {
    return theme::ground_sheet(QStringLiteral("QLabel"), QString::fromStdString(colour));
}

// Integer part of a number text ("42", " 7 ", "12.9", "-3"); nothing for other text.
std::optional<int> int_part(const QString& text) {
    bool ok = false;
    const QString t = text.trimmed();
    const long long whole = t.toLongLong(&ok);
    if (ok) return static_cast<int>(std::clamp<long long>(whole, -1000000000LL, 1000000000LL));
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return static_cast<int>(std::trunc(std::clamp(d, -1e9, 1e9)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ChannelBarCanvas::ChannelBarCanvas(QWidget* parent) : QWidget(parent) {
    setFixedHeight(ChannelBarsWidget::BAR_H);
    setCursor(Qt::PointingHandCursor);
    keep_opaque_paint(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(20);
}

void ChannelBarCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(theme::DIALOG));
    if (fill_width > 0 && !fill_color.isEmpty())
        p.fillRect(QRectF(0, 3, fill_width, ChannelBarsWidget::BAR_H - 6), QColor(fill_color));
    const QString shown = shown_text();
    // A text cut at the bar's end offers the whole text as the bar's tooltip.
    if (const QString tip = shown == text ? QString() : text; toolTip() != tip) setToolTip(tip);
    if (!shown.isEmpty()) {
        const QColor white(theme::WHITE);
        const QRectF area(10, 0, 4000, ChannelBarsWidget::BAR_H);
        p.setPen(white);
        p.setFont(text_font());
        p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        // Where the text lies on a fill it does not stand out from (a white channel) it is drawn
        // again in a dark ink.
        if (fill_width > 10 && !fill_color.isEmpty()) {
            const QColor ink = readable_text_on(QColor(fill_color), white);
            if (ink != white) {
                p.setClipRect(QRectF(0, 3, fill_width, ChannelBarsWidget::BAR_H - 6));
                p.setPen(ink);
                p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
            }
        }
    }
}

QFont ChannelBarCanvas::text_font() { return pal::consolas_pt(12, true); }

QString ChannelBarCanvas::shown_text() const {
    // The text starts 10 px into the bar and keeps as much clear of its right end.
    const int room = width() - 20;
    const QFontMetrics fm(text_font());
    if (fm.horizontalAdvance(text) <= room) return text;
    return fm.elidedText(text, Qt::ElideRight, std::max(0, room));
}

void ChannelBarCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && on_press_or_drag) on_press_or_drag(e->position().toPoint().x());
}

void ChannelBarCanvas::mouseMoveEvent(QMouseEvent* e) {
    if ((e->buttons() & Qt::LeftButton) && on_press_or_drag) on_press_or_drag(e->position().toPoint().x());
}

// ---------------------------------------------------------------------------------------------

PercentSpinBox::PercentSpinBox(QWidget* parent) : PercentSpinBox(parent, nullptr) {}

PercentSpinBox::PercentSpinBox(QWidget* parent, const QFont& font) : PercentSpinBox(parent, &font) {}

PercentSpinBox::PercentSpinBox(QWidget* parent, const QFont* font) : QAbstractSpinBox(parent) {
    // The font before the first number: a text is laid out as it is set, and the application's
    // font lays digits out in the colour emoji font (decoding their pictures) only to do it again.
    if (font) setFont(*font);
    setWrapping(false);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    lineEdit()->setText(QStringLiteral("0"));
    // Focus by click or tab only: the wheel neither focuses nor steps the box.
    setFocusPolicy(Qt::StrongFocus);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { typed_ = true; });
}

void PercentSpinBox::wheelEvent(QWheelEvent* e) { e->ignore(); }

std::optional<int> PercentSpinBox::value() const {
    // The bar reads the box after every shown number: the stored number's text is not parsed again.
    const QString text = lineEdit()->text();
    if (!shown_text_.isNull() && text == shown_text_) return shown_value_;
    return int_part(text);
}

void PercentSpinBox::set_number(double v) {
    typed_ = false;
    const QString text = std::isfinite(v) && v == std::trunc(v) ? QString::number(static_cast<long long>(v))
                                                                 : QString::fromStdString(num_text(v));
    QLineEdit* edit = lineEdit();
    if (edit->text() == text && edit->cursorPosition() == 0) return;
    // The box reads its value from the text itself: the spin box's own handling of a new text
    // (validating it and repainting the frame) is skipped for a number the program shows; the
    // box set it several times a second while a day plays.
    const QSignalBlocker quiet(edit);
    // The entry checks every new text with validate(); a finite number's text is a number (the
    // check took about 1 % of the program's CPU while a day plays).
    showing_number_ = std::isfinite(v);
    edit->setText(text);
    showing_number_ = false;
    if (std::isfinite(v)) {
        // The text reads back as v itself, so its integer part is v's (as int_part takes it).
        shown_text_ = text;
        shown_value_ = static_cast<int>(std::trunc(std::clamp(v, -1e9, 1e9)));
    } else {
        shown_text_ = QString();
    }
    // A number wider than the box shows its start (setText leaves the cursor, and so the view, at
    // the end: 4.8809762 would read "09762").
    edit->setCursorPosition(0);
}

void PercentSpinBox::set_solid_background(const QColor& colour, const QColor& buttons) {
    // The style sheet leaves a spin box's entry unpainted (the box paints behind it): the entry
    // gets what the box paints there, its background and the arrow buttons' where a button
    // reaches under the entry.
    // The buttons' places, in the entry's coordinates, are asked of the style once for each style,
    // size and place of the box and its entry (the entry repaints on every shown number).
    struct ButtonPlaces {
        const QStyle* style = nullptr;
        QSize box, entry;
        QPoint at;
        QRect up, down;
    };
    auto places = std::make_shared<ButtonPlaces>();
    keep_opaque_paint(lineEdit(), [this, colour, buttons, places](QPainter& painter, const QRect& area) {
        painter.fillRect(area, colour);
        QLineEdit* entry = lineEdit();
        if (places->style != style() || places->box != size() || places->entry != entry->size() || places->at != entry->pos()) {
            QStyleOptionSpinBox option;
            initStyleOption(&option);
            places->style = style();
            places->box = size();
            places->entry = entry->size();
            places->at = entry->pos();
            places->up = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this).translated(-entry->pos());
            places->down = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, this).translated(-entry->pos());
        }
        painter.fillRect(places->up & area, buttons);
        painter.fillRect(places->down & area, buttons);
    });
}

void PercentSpinBox::set_text(const QString& text) {
    lineEdit()->setText(text);
    typed_ = true;
}

void PercentSpinBox::commit() {
    typed_ = false;
    if (on_commit) on_commit();
}

// Typing keeps the box a number: a text the box reads as a number is acceptable (also one above
// 100 or below 0: the report clamps it), the beginning of one ("", "-", "12.", "1e") may stand
// while typing, anything else (letters, a comma) is refused as typed.
QValidator::State PercentSpinBox::validate(QString& input, int&) const {
    if (showing_number_ || int_part(input)) return QValidator::Acceptable;
    static const QRegularExpression number_start(QStringLiteral(R"(^\s*[+-]?\d*\.?\d*([eE][+-]?\d*)?\s*$)"));
    // "e" alone or after a sign is no beginning of a number.
    static const QRegularExpression no_digits(QStringLiteral(R"(^\s*[+-]?\.?[eE])"));
    if (number_start.match(input).hasMatch() && !no_digits.match(input).hasMatch()) return QValidator::Intermediate;
    return QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled PercentSpinBox::stepEnabled() const {
    return QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
}

void PercentSpinBox::stepBy(int steps) {
    const int v = value().value_or(0);
    set_number(std::clamp(v + steps, 0, 100));
    commit();
}

void PercentSpinBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        commit();
        e->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(e);
}

// Leaving the box reports its value only when the user typed into it: passing through the box
// must not write the shown value into the selected step.
void PercentSpinBox::focusOutEvent(QFocusEvent* e) {
    QAbstractSpinBox::focusOutEvent(e);
    if (typed_) commit();
}

// ---------------------------------------------------------------------------------------------

ChannelBarsWidget::ChannelBarsWidget(QWidget* parent, ProjectPtr project_, std::function<void(int, int)> on_change_)
    : QFrame(parent), project(std::move(project_)), on_change(std::move(on_change_)) {
    setObjectName(QStringLiteral("ChannelBarsWidget"));
    style_frame(this, theme::CARD);
    choose_color = [this](const QString& initial, const QString& title) -> std::optional<QString> {
        const QColor c = QColorDialog::getColor(QColor(initial), this, title);
        if (!c.isValid()) return std::nullopt;
        return c.name();
    };
    build_rows();
}

void ChannelBarsWidget::build_rows() {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    auto* header = new QWidget(this);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(10, 6, 10, 2);
    hl->setSpacing(0);
    lbl_table_channel = muted_label(header, QStringLiteral("Channel"));
    // The name entries are 20 characters wide, or as wide as the longest default name in either
    // language (which would be cut otherwise); the column header widens with them.
    const QFontMetrics name_metrics(pal::consolas_pt(11));
    int name_width = name_metrics.horizontalAdvance(QLatin1Char('0')) * 20 + 6;
    for (int ch = 0; ch < NUM_CH; ++ch)
        for (const char* lang : {"en", "de"})
            name_width = std::max(name_width, name_metrics.horizontalAdvance(QString::fromStdString(
                                                  default_channel_name(ch, lang))) + 12);
    const int name_widening = name_width - (name_metrics.horizontalAdvance(QLatin1Char('0')) * 20 + 6);
    lbl_table_channel->setFixedWidth(lbl_table_channel->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 22 +
                                     name_widening);
    lbl_table_brightness = muted_label(header, QStringLiteral("Brightness"));
    hl->addWidget(lbl_table_channel);
    hl->addWidget(lbl_table_brightness);
    hl->addSpacing(8);
    hl->addStretch(1);
    hl->addWidget(muted_label(header, QStringLiteral("%")));
    hl->addSpacing(6);
    lay->addWidget(header);

    auto* upper = new QHBoxLayout();
    upper->setContentsMargins(10, 0, 10, 4);
    upper->addWidget(rule(this));
    lay->addLayout(upper);

    const QString input_style =
        theme::entry_sheet(QStringLiteral("QLineEdit"), {theme::INPUT, theme::WHITE, {}, -1, {}, theme::BORDER});
    const QString spin_style = theme::spin_box_sheet(theme::INPUT, theme::TEXT, theme::CARD);

    for (int ch = 0; ch < NUM_CH; ++ch) {
        ChannelBarRow row;
        const std::string name = project && static_cast<size_t>(ch) < project->ch_names.size() ? project->ch_names[ch] : "";
        row.color = project && static_cast<size_t>(ch) < project->ch_colors.size() ? project->ch_colors[ch] : std::string(theme::WHITE.data());

        auto* frame = new QWidget(this);
        auto* rl = new QHBoxLayout(frame);
        rl->setContentsMargins(10, 2, 10, 2);
        rl->setSpacing(0);

        row.dot = new QLabel(frame);
        row.dot->setFixedSize(20, 22);
        row.dot->setStyleSheet(dot_style(row.color));
        row.dot->setCursor(Qt::PointingHandCursor);
        row.dot->installEventFilter(this);
        rl->addWidget(row.dot);
        rl->addSpacing(6);

        row.name_var = new QLineEdit(frame);
        // The font before the text: the text is laid out as it is set (in the application's font
        // its digits and blanks come from the colour emoji font, whose pictures are decoded).
        row.name_var->setFont(pal::consolas_pt(11));
        row.name_var->setText(QString::fromStdString(name));
        row.name_var->setCursorPosition(0);
        row.name_var->setStyleSheet(input_style);
        row.name_var->setFixedWidth(name_width);
        row.name_var->installEventFilter(this);
        // Text set by the program shows from its start, as a fixed-width entry does; a name longer
        // than the entry has the whole name as its tooltip.
        const auto follow_text = [e = row.name_var] {
            if (!e->hasFocus()) e->setCursorPosition(0);
            const bool cut = e->fontMetrics().horizontalAdvance(e->text()) > e->width() - 8;
            e->setToolTip(cut ? e->text() : QString());
        };
        connect(row.name_var, &QLineEdit::textChanged, row.name_var, follow_text);
        follow_text();
        connect(row.name_var, &QLineEdit::returnPressed, this, [this, ch] { guarded_call([&] { _save_name(ch); }, "ChannelBars name"); });
        rl->addWidget(row.name_var);
        rl->addSpacing(8);

        row.canvas = new ChannelBarCanvas(frame);
        row.canvas->on_press_or_drag = [this, ch](int x) { guarded_call([&] { _bar_click(ch, x); }, "ChannelBars bar"); };
        rl->addWidget(row.canvas, 1);
        rl->addSpacing(8);

        row.pct_var = new PercentSpinBox(frame, pal::consolas_pt(9));
        row.pct_var->setStyleSheet(spin_style);
        row.pct_var->set_solid_background(QColor(theme::INPUT), QColor(theme::CARD));
        row.pct_var->setFixedWidth(row.pct_var->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 4 + 26);
        row.pct_var->on_commit = [this, ch] { guarded_call([&] { _spinbox_change(ch); }, "ChannelBars spinbox"); };
        rl->addWidget(row.pct_var);

        auto* eye = muted_label(frame, QStringLiteral("👁"));
        rl->addWidget(eye);
        rl->addSpacing(4);

        row.vis_var = new QCheckBox(frame);
        row.vis_var->setChecked(true);
        row.vis_var->setStyleSheet(theme::ground_sheet(QStringLiteral("QCheckBox"), theme::CARD, theme::TEXT_MUTED));
        connect(row.vis_var, &QCheckBox::toggled, this, [this, ch] { guarded_call([&] { _vis_change(ch); }, "ChannelBars visibility"); });
        rl->addWidget(row.vis_var);

        lay->addWidget(frame);
        rows.push_back(row);
    }

    auto* lower = new QHBoxLayout();
    lower->setContentsMargins(10, 4, 10, 6);
    lower->addWidget(rule(this));
    lay->addLayout(lower);
    shown_project_ = project;
}

bool ChannelBarsWidget::eventFilter(QObject* watched, QEvent* event) {
    for (int ch = 0; ch < static_cast<int>(rows.size()); ++ch) {
        if (watched == rows[ch].dot && event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            guarded_call([&] { _pick_color(ch); }, "ChannelBars colour");
            return true;
        }
        if (watched == rows[ch].name_var && event->type() == QEvent::FocusOut) {
            guarded_call([&] { _save_name(ch); }, "ChannelBars name");
        }
    }
    return QFrame::eventFilter(watched, event);
}

void ChannelBarsWidget::set_project(ProjectPtr p) {
    project = std::move(p);
    sync_rows_to_project();
}

void ChannelBarsWidget::refresh_channels() {
    shown_project_.reset();
    sync_rows_to_project();
}

void ChannelBarsWidget::sync_rows_to_project() {
    if (shown_project_.lock() == project) return;
    shown_project_ = project;
    if (!project) return;
    for (int ch = 0; ch < static_cast<int>(rows.size()); ++ch) {
        auto& row = rows[ch];
        if (static_cast<size_t>(ch) < project->ch_names.size())
            row.name_var->setText(QString::fromStdString(project->ch_names[ch]));
        if (static_cast<size_t>(ch) < project->ch_colors.size()) {
            row.color = project->ch_colors[ch];
            row.dot->setStyleSheet(dot_style(row.color));
        }
    }
}

std::string ChannelBarsWidget::current_lang() const {
    if (WindowHost* a = window_host_of(this)) return a->language();
    return "en";
}

int ChannelBarsWidget::bar_width(int ch) const {
    const int w = rows[ch].canvas->width();
    return w == 0 ? BAR_W : w;
}

void ChannelBarsWidget::set_brightness(int ch, double pct, bool redraw) {
    if (ch < 0 || ch >= static_cast<int>(rows.size())) return;
    if (std::isnan(pct)) pct = 0;
    pct = std::max(0.0, std::min(100.0, pct));
    rows[ch].pct_var->set_number(pct);
    if (redraw) _redraw_bar(ch);
}

void ChannelBarsWidget::set_all_brightness(const std::vector<double>& bvals) {
    const size_t n = std::min<size_t>(bvals.size(), rows.size());
    for (size_t i = 0; i < n; ++i) set_brightness(static_cast<int>(i), bvals[i], false);
    for (int ch = 0; ch < static_cast<int>(rows.size()); ++ch) _redraw_bar(ch);
}

void ChannelBarsWidget::set_all_brightness(const std::vector<int>& bvals) {
    set_all_brightness(std::vector<double>(bvals.begin(), bvals.end()));
}

std::optional<int> ChannelBarsWidget::get_brightness(int ch) const {
    if (ch < 0 || ch >= static_cast<int>(rows.size())) return std::nullopt;
    return rows[ch].pct_var->value();
}

std::vector<int> ChannelBarsWidget::get_all_brightness() const {
    std::vector<int> out;
    for (int ch = 0; ch < static_cast<int>(rows.size()); ++ch) out.push_back(get_brightness(ch).value_or(0));
    return out;
}

bool ChannelBarsWidget::is_visible(int ch) const {
    return ch >= 0 && ch < static_cast<int>(rows.size()) && rows[ch].vis_var->isChecked();
}

std::string ChannelBarsWidget::get_color(int ch) const {
    if (ch < 0 || ch >= static_cast<int>(rows.size())) return {};
    return rows[ch].color;
}

void ChannelBarsWidget::_redraw_bar(int ch) {
    if (ch < 0 || ch >= static_cast<int>(rows.size())) return;
    sync_rows_to_project();
    const auto pct_opt = get_brightness(ch);
    if (!pct_opt) return;  // the box holds text that is no number
    const int pct = *pct_opt;
    const int width = bar_width(ch);
    const long long w = static_cast<long long>(std::trunc((pct / 100.0) * width));
    const long long ten_bit = static_cast<long long>(round_half_even(pct / 100.0 * 1023));
    auto& row = rows[ch];
    const QString fill_color = row.vis_var->isChecked() ? QString::fromStdString(row.color) : QString(theme::BORDER_HIDDEN);
    const double fill_width = static_cast<double>(std::max<long long>(2, w));

    QString text;
    if (w > 140) {
        std::string name;
        if (project && static_cast<size_t>(ch) < project->ch_names.size()) name = project->ch_names[ch];
        const std::string shown = shown_channel_name(name, ch, current_lang());
        text = QString::number(pct) + QStringLiteral("% (") + QString::number(ten_bit) + QStringLiteral("pts) – ") +
               QString::fromStdString(shown);
    } else if (w > 50) {
        text = QString::number(pct) + QLatin1Char('%');
    }
    // The simulation cursor redraws every bar on each move; a bar whose picture stays the same
    // is not repainted.
    ChannelBarCanvas* c = row.canvas;
    if (c->fill_color == fill_color && c->fill_width == fill_width && c->text == text) return;
    c->fill_color = fill_color;
    c->fill_width = fill_width;
    c->text = text;
    c->update();
}

void ChannelBarsWidget::_bar_click(int ch, int x) {
    if (ch < 0 || ch >= static_cast<int>(rows.size())) return;
    const int width = bar_width(ch);
    const double raw = (static_cast<double>(x) / width) * 100;
    const int pct = static_cast<int>(std::clamp(std::trunc(std::clamp(raw, -1e9, 1e9)), 0.0, 100.0));
    set_brightness(ch, pct);
    if (on_change) on_change(ch, pct);
    emit timeline_redraw_requested();
}

void ChannelBarsWidget::_spinbox_change(int ch) {
    const auto v = get_brightness(ch);
    if (!v) return;
    const int clamped = std::clamp(*v, 0, 100);
    set_brightness(ch, clamped);
    if (on_change) on_change(ch, clamped);
    emit timeline_redraw_requested();
}

void ChannelBarsWidget::_vis_change(int ch) {
    _redraw_bar(ch);
    emit timeline_redraw_requested();
}

void ChannelBarsWidget::_pick_color(int ch) {
    if (ch < 0 || ch >= static_cast<int>(rows.size()) || !choose_color) return;
    sync_rows_to_project();
    const auto chosen = choose_color(QString::fromStdString(rows[ch].color),
                                     QStringLiteral("Farbe Kanal ") + QString::number(ch + 1));
    if (!chosen || chosen->isEmpty()) return;
    auto& row = rows[ch];
    row.color = chosen->toStdString();
    row.dot->setStyleSheet(dot_style(row.color));
    if (project && static_cast<size_t>(ch) < project->ch_colors.size()) project->ch_colors[ch] = row.color;
    _redraw_bar(ch);
}

void ChannelBarsWidget::_save_name(int ch) {
    if (ch < 0 || ch >= static_cast<int>(rows.size())) return;
    sync_rows_to_project();
    const std::string name = rows[ch].name_var->text().trimmed().toStdString();
    if (name.empty()) return;
    if (project && static_cast<size_t>(ch) < project->ch_names.size()) project->ch_names[ch] = name;
    if (const auto autoc = color_for_name(name)) {
        auto& row = rows[ch];
        row.color = *autoc;
        row.dot->setStyleSheet(dot_style(row.color));
        if (project && static_cast<size_t>(ch) < project->ch_colors.size()) project->ch_colors[ch] = *autoc;
        _redraw_bar(ch);
    }
}

}  // namespace rc
