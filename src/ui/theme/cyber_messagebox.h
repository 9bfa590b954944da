#pragma once
// Themed message boxes: modal, 420 x 220, centred on their parent, colours drawn per box. A text
// that does not fit makes its box larger, as far as the screen allows. Return answers OK or YES,
// Escape OK or NO. No call waits for its box: what follows the answer goes into a step that the
// box runs once it has closed.
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "common/random.h"
#include "ui/theme/theme_table.h"

class QLabel;
class QPushButton;

namespace rc {

// The pools a box draws its colours from (the theme table's).
inline constexpr const auto& NEON_COLORS = theme::BOX_NEON;
inline constexpr const auto& BG_COLORS = theme::BOX_BACKGROUND;
inline constexpr const auto& TEXT_COLORS = theme::BOX_TEXT;

inline constexpr int BOX_WIDTH = 420;
inline constexpr int BOX_HEIGHT = 220;

// One uniformly random entry of a colour list.
template <std::size_t N>
QString random_color(const std::array<const char*, N>& pool) {
    return QString::fromLatin1(pool[static_cast<std::size_t>(random_int(0, static_cast<long long>(N) - 1))]);
}

// The five colours of one box, drawn in this order.
struct BoxColors {
    QString background, neon, title, text, button;
    static BoxColors draw();
};

// Top-left corner of a box centred on a parent at (x, y) of the given size:
// x + floor((w - 420) / 2), y + floor((h - 220) / 2) for a box of 420 x 220, and likewise for a
// box that grew to `box_size`.
QPoint centred_box_position(const QRect& parent_geometry, const QSize& box_size = QSize(BOX_WIDTH, BOX_HEIGHT));

// Registers the default parent of every box shown without one (the main window).
void set_messagebox_parent(QWidget* parent);
QWidget* messagebox_parent();

// What a box tells its caller once it has closed (by a button, a key, the window manager, or its
// parent going away). Runs on the UI thread, once.
using BoxClosed = std::function<void()>;
using BoxAnswer = std::function<void(bool yes)>;

// Show a box with one OK button and return at once; `closed`, when given, runs when the box has
// closed. The box is modal to the whole application while open. Any thread: called off the UI
// thread, the box is shown on the UI thread.
void showinfo(const QString& title, const QString& message, QWidget* parent = nullptr, BoxClosed closed = {});
void showwarning(const QString& title, const QString& message, QWidget* parent = nullptr, BoxClosed closed = {});
void showerror(const QString& title, const QString& message, QWidget* parent = nullptr, BoxClosed closed = {});
// Asks with YES and NO and returns at once; `answered` gets true only for YES (NO, closing the
// window or its parent going away give false). Any thread, as above. A job that must wait for the
// answer asks through ask_ui() (common/jobs.h), which ends the wait on the job's stop.
void askyesno(const QString& title, const QString& message, QWidget* parent, BoxAnswer answered);
inline void askyesno(const QString& title, const QString& message, BoxAnswer answered) {
    askyesno(title, message, nullptr, std::move(answered));
}

// One themed box. Built by the functions above; public so tests can find and answer it.
class CyberMessageBox : public QDialog {
    Q_OBJECT
public:
    // `available`: the screen area the box may take (empty: the screen of the parent, or the
    // primary screen).
    CyberMessageBox(const QString& title, const QString& message, bool ask, QWidget* parent,
                    const BoxColors& colors, const QRect& available = QRect());

    // Unset when the window was closed other than by YES or NO.
    std::optional<bool> result_flag() const { return result_; }
    const BoxColors& colors() const { return colors_; }
    bool is_question() const { return ask_; }
    QString title_text() const;
    QString message_text() const;
    // The OK, YES or NO button (nullptr when the box has none of that text).
    QPushButton* button(const QString& text) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void answer(std::optional<bool> value);
    // Sizes the message and the box so that the whole message shows, wrapped, within `available`.
    void fit_message(const QString& message, const QRect& available);

    BoxColors colors_;
    bool ask_;
    std::optional<bool> result_;
    QLabel* title_label_ = nullptr;
    QLabel* message_label_ = nullptr;
};

// Builds and shows one box and returns at once; `done`, when given, gets its answer flag once the
// box has closed (unset for OK, the window manager's close, or the parent going away). UI thread
// for the box; from another thread the box is handed to the UI thread.
void cyber_box(const QString& title, const QString& message, bool ask, QWidget* parent,
               std::function<void(std::optional<bool> answer)> done = {});

}  // namespace rc
