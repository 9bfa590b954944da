#include "ui/editor/step_list.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>
#include <array>

#include "common/app_paths.h"
#include "ui/window_host.h"
#include "ui/theme/shell_widgets.h"
#include "common/files.h"
#include "common/json.h"
#include "model/model.h"
#include "ui/editor/editor_style.h"
#include "ui/theme/theme_table.h"
#include "ui/theme/styling.h"
#include "ui/editor/timeline_geometry.h"

namespace rc {

namespace pal = editor_palette;

namespace {

constexpr int kValueCell = 32;   // width of one value's cell
constexpr int kValueGap = 2;     // between two cells
constexpr int kValueInset = 5;   // left and right of the cells

// The step values' colours: the default channel colours, read once.
const QColor& channel_colour(int k) {
    static const std::array<QColor, NUM_CH> colours = [] {
        std::array<QColor, NUM_CH> made;
        const auto& defaults = default_ch_colors();
        for (int i = 0; i < NUM_CH; ++i)
            made[i] = static_cast<size_t>(i) < defaults.size() ? QColor(QString::fromStdString(defaults[i]))
                                                               : QColor(QString(theme::WHITE));
        return made;
    }();
    return colours.at(static_cast<size_t>(k));
}

const char* const DEFAULT_TITLE = "── TIME POINTS (JSON SCHEDULE) ──";

QString translations_path() {
    const QString configured = app_paths().translations_path;
    if (!configured.isEmpty()) return configured;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations.json");
}

// Width a row of widgets side by side needs: margins, spacing and each widget's wanted width.
// Counted from the widgets themselves, so it holds before the new rows are first shown.
int row_width(const QLayout* layout) {
    if (!layout) return 0;
    const QMargins m = layout->contentsMargins();
    int width = m.left() + m.right();
    int items = 0;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (const QWidget* w = item->widget()) {
            if (qobject_cast<const StepValueStrip*>(w))
                // Counted with one gap after the last cell: the list has always kept that room.
                width += w->sizeHint().width() + kValueGap;
            else
                width += w->layout() ? std::max(w->minimumWidth(), row_width(w->layout()))
                                     : std::max(w->minimumWidth(), w->sizeHint().width());
        } else if (item->spacerItem()) {
            width += item->spacerItem()->sizeHint().width();
        }
        ++items;
    }
    if (const auto* box = qobject_cast<const QBoxLayout*>(layout); box && items > 1)
        width += (items - 1) * std::max(0, box->spacing());
    return width;
}


}  // namespace

StepValueStrip::StepValueStrip(QWidget* parent, QStringList texts) : QWidget(parent), texts_(std::move(texts)) {
    setObjectName(QStringLiteral("value_strip"));
    // Takes the room left in the row, as a stretch after the cells would.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QRect StepValueStrip::cell(int k) const { return QRect(kValueInset + k * (kValueCell + kValueGap), 0, kValueCell, height()); }

QSize StepValueStrip::sizeHint() const {
    // As tall as a label of these texts in this font would ask to be.
    const QFontMetrics fm(font());
    int h = 0;
    for (const QString& text : texts_) h = std::max(h, fm.boundingRect(0, 0, 2000, 2000, 0, text).height());
    return QSize(2 * kValueInset + NUM_CH * kValueCell + (NUM_CH - 1) * kValueGap, h);
}

QSize StepValueStrip::minimumSizeHint() const { return sizeHint(); }

void StepValueStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QPalette pal = palette();
    for (int k = 0; k < NUM_CH && k < texts_.size(); ++k) {
        const QRect r = cell(k);
        pal.setColor(QPalette::WindowText, channel_colour(k));
        p.save();
        p.setClipRect(r);
        style()->drawItemText(&p, r, Qt::AlignCenter | Qt::TextForceLeftToRight, pal, isEnabled(), texts_[k],
                              QPalette::WindowText);
        p.restore();
    }
}

QString ModernStepList::title_from(const QString& path, const std::string& lang) {
    const QString fallback = QString::fromUtf8(DEFAULT_TITLE);
    try {
        QByteArray bytes;
        if (path.isEmpty() || !read_file(path, &bytes)) return fallback;
        const Json doc = parse_json(bytes.constData(), bytes.constData() + bytes.size());
        if (!doc.is_object() || !doc.contains(lang) || !doc[lang].is_object()) return fallback;
        const Json& table = doc[lang];
        if (!table.contains("lbl_timepoints_list") || !table["lbl_timepoints_list"].is_string()) return fallback;
        return QString::fromStdString(table["lbl_timepoints_list"].get<std::string>());
    } catch (const std::exception&) {
        return fallback;
    }
}

ModernStepList::ModernStepList(QWidget* parent, WindowHost* app_) : QFrame(parent), app(app_), shelf_(new QWidget) {
    const std::string lang = app ? app->language() : std::string("en");
    const QString title = title_from(translations_path(), lang);

    setObjectName(QStringLiteral("ModernStepList"));
    setStyleSheet(theme::panel_sheet(QStringLiteral("QFrame#ModernStepList"), theme::SIDEBAR, 12));

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(6, 6, 6, 6);
    lay->setSpacing(2);
    header_ = new TextLabel(this);
    header_->setTextFormat(Qt::PlainText);
    header_->setText(title);
    header_->setAlignment(Qt::AlignCenter);
    header_->setFont(pal::consolas_px(10, true));
    header_->setStyleSheet(theme::label_sheet(theme::TEXT_HEADER));
    lay->addWidget(header_);

    scroll_ = new QScrollArea(this);
    auto* scroll = scroll_;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(theme::transparent_sheet(QStringLiteral("QScrollArea")));
    body_ = new QWidget(scroll);
    body_->setObjectName(QStringLiteral("step_list_body"));
    body_->setStyleSheet(theme::step_list_sheet());
    body_layout_ = new QVBoxLayout(body_);
    body_layout_->setContentsMargins(0, 0, 0, 0);
    body_layout_->setSpacing(0);
    hidden_room_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    body_layout_->addItem(hidden_room_);
    body_layout_->addStretch(1);
    scroll->setWidget(body_);
    lay->addWidget(scroll, 1);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        show_rows_in_view();
        build_more_when_near_end();
    });
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        show_rows_in_view();
        build_more_when_near_end();
    });
    scroll->viewport()->installEventFilter(this);

    // The list is as wide as one row needs (and the scroll bar) from the start, and stays so:
    // the sidebar keeps one width whatever the list shows.
    steps_ = {std::make_shared<Step>(0, std::vector<long long>{100, 100, 100, 100, 100})};
    build_rows(1);
    int width = row_width(step_rows.front()->layout());
    width += scroll->verticalScrollBar()->sizeHint().width() + 2 * scroll->frameWidth();
    scroll->setMinimumWidth(width);
    delete step_rows.front();
    step_rows.clear();
    steps_.clear();
    rows_shown_ = 0;
}

ModernStepList::~ModernStepList() = default;

void ModernStepList::refresh_steps(const ModePtr& mode) {
    // Keep the user's place: the focus leaves the rows before they go (otherwise it walks from
    // button to button down to the last row and the list scrolls there), and the scroll position
    // comes back once the new rows are laid out.
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int place = bar->value();
    if (QWidget* focus = QApplication::focusWidget(); focus && body_->isAncestorOf(focus))
        scroll_->setFocus(Qt::OtherFocusReason);
    const size_t shown_before = step_rows.size();
    for (QFrame* row : step_rows) {
        row->hide();
        row->deleteLater();
    }
    step_rows.clear();
    steps_.clear();
    rows_shown_ = 0;
    show_rows_in_view();
    if (!mode) return;

    steps_ = mode->sorted_steps();
    // Rows are made as the list is scrolled: a profile of thousands of steps costs only the rows
    // that can be seen, and a list that was scrolled far gets its rows back up to that place.
    build_rows(std::max(kRowsPerBatch, shown_before));
    if (place > 0) {
        body_layout_->activate();
        bar->setValue(place);
        QTimer::singleShot(0, this, [this, place] { scroll_->verticalScrollBar()->setValue(place); });
    }
}

void ModernStepList::build_rows(size_t count) {
    const size_t end = std::min(steps_.size(), step_rows.size() + count);
    for (size_t i = step_rows.size(); i < end; ++i) {
        const StepPtr step = steps_[i];

        auto* holder = new QFrame(shelf_.get());
        holder->setObjectName(QStringLiteral("step_row"));
        auto* hl = new QHBoxLayout(holder);
        hl->setContentsMargins(4, 2, 4, 2);
        hl->setSpacing(0);
        auto* row = new QFrame(holder);
        row->setObjectName(QStringLiteral("step_row_fill"));
        row->setProperty("fill", QString(i % 2 == 0 ? theme::WINDOW : theme::SUBTLE));
        hl->addWidget(row);

        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(8, 3, 6, 3);
        rl->setSpacing(0);

        auto* time_lbl = new TextLabel(row);
        time_lbl->setObjectName(QStringLiteral("time_label"));
        time_lbl->setTextFormat(Qt::PlainText);
        time_lbl->setText(step ? QStringLiteral("⏱ ") + QString::fromStdString(step->time_str()) : QString());
        time_lbl->setFont(pal::consolas_px(11, true));
        rl->addWidget(time_lbl);
        rl->addSpacing(8);

        QStringList values;
        for (int k = 0; k < NUM_CH; ++k)
            values << (step ? QString::number(step_value(*step, k)) + QLatin1Char('%') : QString());
        auto* strip = new StepValueStrip(row, values);
        strip->setFont(pal::consolas_px(10, true));
        rl->addWidget(strip, 1);

        auto* edit = new QPushButton(QStringLiteral("Edit"), row);
        edit->setObjectName(QStringLiteral("edit_button"));
        edit->setFixedSize(45, 22);
        edit->setFont(pal::consolas_px(10, true));
        edit->setCursor(Qt::PointingHandCursor);
        connect(edit, &QPushButton::clicked, this, guarded([this, step] {
                    if (step) emit edit_clicked(step);
                }, "StepList Edit"));
        rl->addSpacing(6);
        rl->addWidget(edit);

        // On the shelf until it comes near the visible part (show_rows_in_view).
        step_rows.push_back(holder);
    }
    show_rows_in_view();
}

void ModernStepList::show_rows_in_view() {
    if (!hidden_room_) return;
    // Into the list before the spacer that keeps the waiting rows' room.
    const auto move_in = [this](QFrame* row) {
        row->setParent(body_);
        body_layout_->insertWidget(body_layout_->count() - 2, row);
        row->show();
    };
    if (rows_shown_ == 0 && !step_rows.empty()) move_in(step_rows[rows_shown_++]);
    int row_height = 0;
    if (!step_rows.empty()) {
        // Rows are built alike; the first one's height (as the layout gives it) is every row's.
        QFrame* first = step_rows.front();
        first->ensurePolished();
        row_height = first->sizeHint().height();
    }
    // Down to the bottom of the visible part and two rows further, so the keyboard focus can
    // step from the last visible Edit button to the next one.
    const QScrollBar* bar = scroll_->verticalScrollBar();
    const int bottom = bar->value() + scroll_->viewport()->height();
    const size_t wanted =
        row_height > 0 ? std::min(step_rows.size(), static_cast<size_t>(bottom / row_height + 3)) : step_rows.size();
    for (; rows_shown_ < wanted; ++rows_shown_) move_in(step_rows[rows_shown_]);
    const int room = static_cast<int>(step_rows.size() - rows_shown_) * row_height;
    if (hidden_room_->sizeHint().height() != room) {
        hidden_room_->changeSize(0, room, QSizePolicy::Minimum, QSizePolicy::Fixed);
        body_layout_->invalidate();
    }
}

bool ModernStepList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) show_rows_in_view();
    return QFrame::eventFilter(watched, event);
}

void ModernStepList::build_more_when_near_end() {
    QScrollBar* bar = scroll_->verticalScrollBar();
    if (step_rows.size() < steps_.size() && bar->value() >= bar->maximum() - bar->pageStep()) build_rows(kRowsPerBatch);
}

}  // namespace rc
