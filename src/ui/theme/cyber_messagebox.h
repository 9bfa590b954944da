#pragma once
// Themed message boxes: modal, 420 x 220, centred on their parent, colours drawn per box. A text
// that does not fit makes its box larger, as far as the screen allows. Return answers OK or YES,
// Escape OK or NO.
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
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

// Show a box with one OK button; each returns when the box is closed. Called off the UI thread,
// the box is shown on the UI thread and the call returns at once.
void showinfo(const QString& title, const QString& message, QWidget* parent = nullptr);
void showwarning(const QString& title, const QString& message, QWidget* parent = nullptr);
void showerror(const QString& title, const QString& message, QWidget* parent = nullptr);
// Asks with YES and NO; true only for YES (NO or closing the window give false). Called off the
// UI thread, it waits there for the answer of the box shown on the UI thread.
bool askyesno(const QString& title, const QString& message, QWidget* parent = nullptr);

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

// Builds, shows and waits for one box; returns its answer flag.
std::optional<bool> cyber_box(const QString& title, const QString& message, bool ask = false,
                              QWidget* parent = nullptr);

}  // namespace rc
