/*
 * Builds two small themed windows and returns each one already shown. Each call takes one theme
 * from cyber_window and hands it to its labels and buttons, so a window is consistent in itself.
 * The picker's answer goes from the clicked button into a shared slot and reaches the callback
 * only when the window is destroyed.
 */
#include "ui/theme/cyber_windows.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/theme/cyber_ui.h"
#include "ui/theme/theme_table.h"

namespace rc {

QWidget* cyber_firmware_picker(QWidget* parent, const QStringList& paths, std::function<void(std::optional<QString>)> chosen) {
    auto [win, theme] = cyber_window(parent, QStringLiteral("⚡ Firmware Core"), QStringLiteral("600x400"));
    win->setObjectName(QStringLiteral("cyberWindow"));
    auto* box = new QVBoxLayout(win);
    auto* heading = cyber_label(win, QStringLiteral("AVAILABLE FIRMWARE FILES"), theme, 16, true);
    heading->setAlignment(Qt::AlignCenter);
    box->addWidget(heading);
    auto* scroll = new QScrollArea(win);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    auto* column = new QWidget(scroll);
    column->setObjectName(QStringLiteral("cyberColumn"));
    column->setStyleSheet(theme::transparent_sheet(QStringLiteral("#cyberColumn")));
    auto* rows = new QVBoxLayout(column);
    // Shared between the buttons and the destroyed handler, which run after this function has
    // returned; it stays empty until a click, so closing the window otherwise reports none.
    auto pressed = std::make_shared<std::optional<QString>>();
    QPointer<QWidget> window(win);
    for (const QString& path : paths) {
        rows->addWidget(cyber_button(column, path, [pressed, path, window] {
            *pressed = path;
            if (window) window->close();
        }, theme));
    }
    rows->addStretch(1);
    scroll->setWidget(column);
    box->addWidget(scroll, 1);
    // The 600 and 400 repeat the size text above and must change with it. A parent at (100, 100)
    // of 1000 x 800 puts the window at (300, 300).
    if (parent) {
        const QRect g = parent->geometry();
        win->move(g.x() + (g.width() - 600) / 2, g.y() + (g.height() - 400) / 2);
    }
    // Tied to destruction, not to the click, so a pick and a plain close both end in one call of
    // chosen.
    QObject::connect(win, &QObject::destroyed, [pressed, chosen = std::move(chosen)] {
        if (chosen) chosen(*pressed);
    });
    win->show();
    return win;
}

QWidget* cyber_message(QWidget* parent, const QString& title, const QString& text, const QString& kind) {
    (void)kind;
    auto [win, theme] = cyber_window(parent, title, QStringLiteral("420x220"));
    auto* box = new QVBoxLayout(win);
    auto* heading = cyber_label(win, title, theme, 14, true);
    heading->setAlignment(Qt::AlignCenter);
    auto* body = cyber_label(win, text, theme, 12);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignCenter);
    box->addWidget(heading);
    box->addWidget(body, 1);
    // Turns null once the window is deleted, so the click handler cannot reach a dead widget.
    QPointer<QWidget> window(win);
    auto* ok = cyber_button(win, QStringLiteral("OK"), [window] {
        if (window) window->close();
    }, theme);
    box->addWidget(ok, 0, Qt::AlignCenter);
    if (parent) {
        const QRect g = parent->geometry();
        win->move(g.x() + (g.width() - 420) / 2, g.y() + (g.height() - 220) / 2);
    }
    win->show();
    return win;
}

}  // namespace rc
