#include "ui/theme/cyber_messagebox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <utility>

#include "common/numbers.h"
#include "common/threading.h"
#include "ui/theme/cyber_ui.h"

namespace rc {

namespace {
QPointer<QWidget> g_default_parent;
// Message lines wrap at this width.
constexpr int kWrapWidth = 360;
}

BoxColors BoxColors::draw() {
    BoxColors c;
    c.background = random_color(BG_COLORS);
    c.neon = random_color(NEON_COLORS);
    c.title = random_color(NEON_COLORS);
    c.text = random_color(TEXT_COLORS);
    c.button = random_color(NEON_COLORS);
    return c;
}

QPoint centred_box_position(const QRect& parent_geometry, const QSize& box_size) {
    const long long x = parent_geometry.x() + floor_div(parent_geometry.width() - box_size.width(), 2);
    const long long y = parent_geometry.y() + floor_div(parent_geometry.height() - box_size.height(), 2);
    return {static_cast<int>(x), static_cast<int>(y)};
}

void set_messagebox_parent(QWidget* parent) { g_default_parent = parent; }

QWidget* messagebox_parent() { return g_default_parent.data(); }

static QPushButton* make_button(QWidget* parent, const QString& text, const QString& fill, const QString& hover,
                                int height, int radius) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(text);
    button->setFixedSize(100, height);
    button->setFont(ui_font(QStringLiteral("Consolas"), 13, true));
    // No focus frame: the box itself takes Return and Escape (keyPressEvent).
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %4; border: none;"
                                         " border-radius: %3px; }"
                                         " QPushButton:hover { background-color: %2; }")
                              .arg(fill, hover)
                              .arg(radius)
                              .arg(theme::BOX_BUTTON_TEXT));
    return button;
}

CyberMessageBox::CyberMessageBox(const QString& title, const QString& message, bool ask, QWidget* parent,
                                 const BoxColors& colors, const QRect& available)
    : QDialog(parent), colors_(colors), ask_(ask) {
    setWindowTitle(title);
    setFixedSize(BOX_WIDTH, BOX_HEIGHT);
    setWindowModality(Qt::ApplicationModal);
    setObjectName(QStringLiteral("cyberBox"));
    setStyleSheet(QStringLiteral("QDialog#cyberBox { background-color: %1; }").arg(colors.background));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("cyberBoxFrame"));
    frame->setStyleSheet(QStringLiteral("QFrame#cyberBoxFrame { background-color: %1; border: 2px solid %2;"
                                        " border-radius: 12px; }")
                             .arg(colors.background, colors.neon));
    outer->addWidget(frame);

    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);

    title_label_ = new QLabel(frame);
    set_label_text(title_label_, QStringLiteral("\u26A1 ") + title);
    title_label_->setFont(ui_font(QStringLiteral("Consolas"), 16, true));
    title_label_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; border: none; }")
                                    .arg(colors.title));
    title_label_->setAlignment(Qt::AlignCenter);

    message_label_ = new QLabel(frame);
    set_label_text(message_label_, message);
    message_label_->setFont(ui_font(QStringLiteral("Consolas"), 11, false));
    message_label_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; border: none; }")
                                      .arg(colors.text));
    message_label_->setAlignment(Qt::AlignCenter);
    message_label_->setWordWrap(true);

    column->addSpacing(20);
    column->addWidget(title_label_);
    column->addSpacing(20);
    column->addWidget(message_label_, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    if (!ask) {
        auto* ok = make_button(frame, QStringLiteral("OK"), colors.button, colors.neon, 28, 6);
        connect(ok, &QPushButton::clicked, this, [this] { answer(std::nullopt); });
        column->addSpacing(15);
        column->addWidget(ok, 0, Qt::AlignHCenter);
        column->addSpacing(15);
        column->addStretch(1);
    } else {
        // YES at the left and NO at the right, both centred in the space below the message.
        auto* yes = make_button(frame, QStringLiteral("YES"), colors.button, colors.neon, 28, 6);
        auto* no = make_button(frame, QStringLiteral("NO"), theme::ROSE, theme::BOX_NO_HOVER, 28, 6);
        connect(yes, &QPushButton::clicked, this, [this] { answer(true); });
        connect(no, &QPushButton::clicked, this, [this] { answer(false); });
        auto* row = new QHBoxLayout;
        row->setContentsMargins(50, 15, 50, 15);
        row->addWidget(yes);
        row->addStretch(1);
        row->addWidget(no);
        column->addStretch(1);
        column->addLayout(row);
        column->addStretch(1);
    }

    QRect area = available;
    if (area.isEmpty()) {
        QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        if (screen) area = screen->availableGeometry();
    }
    fit_message(message, area);
}

void CyberMessageBox::fit_message(const QString& message, const QRect& available) {
    // Room around the message inside the box: the box is 420 wide for a 360 px text.
    constexpr int side = BOX_WIDTH - kWrapWidth;
    const QFontMetrics metrics(message_label_->font());
    int widest_line = 0, widest_word = 0;
    for (const QString& line : message.split(QLatin1Char('\n')))
        widest_line = std::max(widest_line, metrics.horizontalAdvance(line) + 4);
    for (const QString& word : message.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest_word = std::max(widest_word, metrics.horizontalAdvance(word) + 4);
    const int widest_allowed = available.isEmpty() ? 1 << 20 : std::max(kWrapWidth, available.width() - side);
    const int tallest_allowed = available.isEmpty() ? 1 << 20 : std::max(BOX_HEIGHT, available.height());

    // Lines wrap at 360 px and a shorter message keeps its own width; a word longer than that
    // (a folder path) widens the text so that it is not cut.
    int width = std::clamp(widest_line, 1, kWrapWidth);
    if (widest_word > width) width = std::min(widest_word, widest_allowed);
    QSize needed;  // what the contents need, before the box's own minimum
    auto box_size_for = [&](int w) {
        message_label_->setFixedSize(w, message_label_->heightForWidth(w));
        message_label_->parentWidget()->layout()->invalidate();
        layout()->invalidate();
        needed = layout()->minimumSize();
        return needed.expandedTo(QSize(BOX_WIDTH, BOX_HEIGHT));
    };
    QSize size = box_size_for(width);
    // Too tall for the screen: wrap wider, up to the screen's width.
    while (size.height() > tallest_allowed && width < widest_allowed && widest_line > width) {
        width = std::min({widest_allowed, widest_line, width + 120});
        size = box_size_for(width);
    }
    if (size.height() > tallest_allowed) {
        // Still taller than the screen: the message scrolls inside a box of the screen's height.
        auto* column = static_cast<QVBoxLayout*>(message_label_->parentWidget()->layout());
        auto* scroll = new QScrollArea(message_label_->parentWidget());
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        column->replaceWidget(message_label_, scroll);
        scroll->setWidget(message_label_);
        const int scrollbar = scroll->verticalScrollBar()->sizeHint().width();
        scroll->setFixedWidth(width + scrollbar);
        const int over = size.height() - tallest_allowed;
        scroll->setFixedHeight(std::max(40, message_label_->height() - over));
        // The contents are now the scroll area's height lower and its scroll bar wider.
        size = QSize(std::max(BOX_WIDTH, needed.width() + scrollbar), tallest_allowed);
    }
    setFixedSize(size);
}

QString CyberMessageBox::title_text() const { return label_text(title_label_); }

QString CyberMessageBox::message_text() const { return label_text(message_label_); }

QPushButton* CyberMessageBox::button(const QString& text) const {
    for (auto* b : findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

void CyberMessageBox::keyPressEvent(QKeyEvent* event) {
    // Return and Enter press the default button (OK, or YES of a question), Escape the cancelling
    // one (OK, or NO); no other key answers or closes the box.
    const int key = event->key();
    event->accept();
    if (event->modifiers() & ~Qt::KeypadModifier) return;
    const bool confirm = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!confirm && key != Qt::Key_Escape) return;
    const QString name = !ask_ ? QStringLiteral("OK") : confirm ? QStringLiteral("YES") : QStringLiteral("NO");
    if (QPushButton* b = button(name)) b->click();
}

void CyberMessageBox::answer(std::optional<bool> value) {
    result_ = value;
    done(0);
}

void cyber_box(const QString& title, const QString& message, bool ask, QWidget* parent,
               std::function<void(std::optional<bool> answer)> done) {
    if (!on_ui_thread()) {
        // Widgets live on the UI thread: a box asked for elsewhere is shown there.
        QPointer<QWidget> guard(parent);
        const bool had_parent = parent != nullptr;
        post_to_ui([=] {
            // A parent that went away meanwhile takes its box with it: the box is not shown.
            if (had_parent && !guard) {
                if (done) done(std::nullopt);
                return;
            }
            cyber_box(title, message, ask, guard.data(), done);
        });
        return;
    }
    if (!parent) parent = g_default_parent.data();
    const BoxColors colors = BoxColors::draw();
    // The parent may go away while the box is open, taking the box with it.
    auto* box = new CyberMessageBox(title, message, ask, parent, colors);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    // The caller hears of the box once: from its close, or else from its end with its parent
    // (then a moment later, not from inside the parent's destruction).
    auto pending = std::make_shared<std::function<void(std::optional<bool>)>>(std::move(done));
    QObject::connect(box, &QDialog::finished, box, [box, pending] {
        box->deleteLater();
        if (auto step = std::exchange(*pending, nullptr)) step(box->result_flag());
    });
    QObject::connect(box, &QObject::destroyed, [pending] {
        if (auto step = std::exchange(*pending, nullptr)) post_to_ui([step] { step(std::nullopt); });
    });
    if (parent) {
        const QPoint origin = parent->mapToGlobal(QPoint(0, 0));
        QPoint at = centred_box_position(QRect(origin, parent->size()), box->size());
        // A box that grew for its text stays on the screen, so that the whole text shows.
        if (box->size() != QSize(BOX_WIDTH, BOX_HEIGHT) && parent->screen()) {
            const QRect area = parent->screen()->availableGeometry();
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - box->width())));
            at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - box->height())));
        }
        box->move(at);
    }
    // Modal to the whole application (set by the box itself), shown without a local event loop.
    box->show();
    box->raise();
    box->activateWindow();
}

namespace {

void show_ok_box(const QString& title, const QString& message, QWidget* parent, BoxClosed closed) {
    std::function<void(std::optional<bool>)> done;
    if (closed) done = [closed = std::move(closed)](std::optional<bool>) { closed(); };
    cyber_box(title, message, false, parent, std::move(done));
}

}  // namespace

void showinfo(const QString& title, const QString& message, QWidget* parent, BoxClosed closed) {
    show_ok_box(title, message, parent, std::move(closed));
}

void showwarning(const QString& title, const QString& message, QWidget* parent, BoxClosed closed) {
    show_ok_box(title, message, parent, std::move(closed));
}

void showerror(const QString& title, const QString& message, QWidget* parent, BoxClosed closed) {
    show_ok_box(title, message, parent, std::move(closed));
}

void askyesno(const QString& title, const QString& message, QWidget* parent, BoxAnswer answered) {
    cyber_box(title, message, true, parent, [answered = std::move(answered)](std::optional<bool> answer) {
        if (answered) answered(answer.value_or(false));
    });
}

}  // namespace rc
