#include "ui/sidebars/load_browser.h"

#include <QDir>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>
#include <iostream>

#include "ui/theme/shell_widgets.h"
#include "ui/theme/theme_table.h"
#include "model/slot_files.h"
#include "ui/theme/cyber_ui.h"
#include "ui/theme/styling.h"

namespace rc {

namespace {

// Button texts show "&" literally instead of as a shortcut marker.

QPushButton* list_button(QWidget* parent, const QString& text, const QString& fill, const QString& hover,
                         const QString& color, int height, const QString& align = QStringLiteral("left")) {
    auto* b = new QPushButton(plain_button_text(text), parent);
    b->setFixedHeight(height);
    b->setFont(ui_font(QStringLiteral("Segoe UI"), 13));
    b->setStyleSheet(theme::list_button_sheet(fill, hover, color, align));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

LoadBrowserPanel::LoadBrowserPanel(QWidget* main_window, const QString& folder, Actions actions)
    : QFrame(main_window), folder_(folder), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("loadBrowserPanel"));
    setStyleSheet(theme::panel_sheet(QStringLiteral("QFrame#loadBrowserPanel"), theme::DEEP_NIGHT, 8, theme::AQUA));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 12, 0, 12);
    col->setSpacing(0);

    // A long path keeps its start and its end, cut in the middle, with the whole path as tooltip.
    lbl_path = new ElidingLabel(this, Qt::ElideMiddle);
    lbl_path->setContentsMargins(12, 0, 12, 0);
    lbl_path->setFont(ui_font(QStringLiteral("Courier"), 11, true));
    lbl_path->setStyleSheet(theme::label_sheet(theme::AQUA));
    lbl_path->setAlignment(Qt::AlignCenter);
    set_label_text(lbl_path, QStringLiteral("📂 PATH: ") + folder);
    col->addWidget(lbl_path);
    col->addSpacing(6);

    // The parent and folder buttons close this panel and open the panel of their folder.
    auto open_on_click = [this](QPushButton* button, const QString& target) {
        connect(button, &QPushButton::clicked, this, [this, target]() {
            guarded_console_call([&]() {
                hide();
                deleteLater();
                if (actions_.open_folder) actions_.open_folder(target);
            }, "[❌ Cyberpunk Callback Error] ");
        });
    };
    if (auto parent = slot_files::browser_parent(folder)) {
        btn_parent = list_button(this, QStringLiteral("⬆ PARENT DIRECTORY (ORDNER HOCH)"), theme::WINDOW_BLUE,
                                 theme::PANEL_BLUE, theme::INFO, 28, QStringLiteral("center"));
        auto* wrap = new QHBoxLayout();
        wrap->setContentsMargins(20, 2, 20, 2);
        wrap->addWidget(btn_parent);
        col->addLayout(wrap);
        open_on_click(btn_parent, *parent);
    }

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setObjectName(QStringLiteral("loadBrowserList"));
    scroll->setStyleSheet(theme::panel_sheet(QStringLiteral("QScrollArea#loadBrowserList"), theme::INPUT, 6, theme::BORDER));
    auto* inner = new QWidget(scroll);
    inner->setObjectName(QStringLiteral("loadBrowserInner"));
    inner->setStyleSheet(theme::dialog_sheet(QStringLiteral("QWidget#loadBrowserInner"), theme::INPUT));
    auto* list = new QVBoxLayout(inner);
    list->setContentsMargins(10, 3, 10, 3);
    list->setSpacing(6);

    for (const auto& [label, place] : actions_.places) {
        if (place.isEmpty() || QDir::cleanPath(place) == QDir::cleanPath(folder)) continue;
        // A place's folder may be longer than the list is wide: its row is cut in the middle with
        // the whole text in the tooltip, and the list never scrolls sideways for it.
        auto* b = new ElidingButton(plain_button_text(label), inner, Qt::ElideMiddle);
        b->setFixedHeight(32);
        b->setFont(ui_font(QStringLiteral("Segoe UI"), 13));
        b->setStyleSheet(theme::list_button_sheet(theme::WARNING_PLACE, theme::WARNING_PLACE_HOVER, theme::WARNING_GOLD,
                                                  QStringLiteral("left")));
        b->setCursor(Qt::PointingHandCursor);
        b->set_whole_tooltip(place);
        list->addWidget(b);
        place_buttons.push_back(b);
        open_on_click(b, place);
    }
    const slot_files::FolderListing listing = slot_files::list_browser_folder(folder);
    for (const QString& name : listing.folders) {
        auto* b = list_button(inner, QStringLiteral("📁  [") + name.toUpper() + QStringLiteral("]"),
                              theme::ACCENT_FOLDER, theme::ACCENT_FOLDER_HOVER, theme::AQUA, 32);
        list->addWidget(b);
        folder_buttons.push_back(b);
        open_on_click(b, QDir(folder).filePath(name));
    }
    for (const QString& name : listing.files) {
        auto* b = list_button(inner, QStringLiteral("💾  ") + name, theme::CARD, theme::BORDER,
                              theme::TEXT, 32);
        list->addWidget(b);
        file_buttons.push_back(b);
        const QString target = QDir(folder).filePath(name);
        connect(b, &QPushButton::clicked, this, [this, target]() {
            guarded_console_call([&]() {
                if (actions_.load) actions_.load(target, this);
            }, "[❌ Cyberpunk Callback Error] ");
        });
    }
    list->addStretch(1);
    scroll->setWidget(inner);
    auto* wrap = new QHBoxLayout();
    wrap->setContentsMargins(20, 8, 20, 8);
    wrap->addWidget(scroll);
    col->addLayout(wrap, 1);

    btn_cancel = new QPushButton(QStringLiteral("✕ CANCEL ENGINES"), this);
    btn_cancel->setFixedSize(160, 30);
    btn_cancel->setFont(ui_font(QStringLiteral("Segoe UI"), 13, true));
    btn_cancel->setStyleSheet(theme::outlined_button_sheet(theme::DANGER_CANCEL, theme::DANGER_CANCEL_HOVER, theme::DANGER, 6));
    btn_cancel->setCursor(Qt::PointingHandCursor);
    col->addSpacing(8);
    col->addWidget(btn_cancel, 0, Qt::AlignHCenter);
    connect(btn_cancel, &QPushButton::clicked, this, [this]() {
        hide();
        deleteLater();
    });

    if (main_window) main_window->installEventFilter(this);
    // Modal within its window, as the program's dialogs are: see eventFilter.
    qApp->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    place();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

bool LoadBrowserPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    // While the panel shows, the rest of its window takes no click, wheel, key or shortcut (the
    // assistant, the slots and the editor wait until the panel is closed); Escape cancels the
    // panel. Other windows (a message box over the panel) are left alone.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut: {
        if (!isVisible() || !parentWidget()) break;
        QObject* owner = watched;  // a shortcut belongs to the widget it was made on
        while (owner && !owner->isWidgetType()) owner = owner->parent();
        auto* widget = static_cast<QWidget*>(owner);
        if (!widget || widget->window() != parentWidget()->window()) break;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            btn_cancel->click();
            return true;
        }
        if (widget != this && !isAncestorOf(widget)) return true;
        break;
    }
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void LoadBrowserPanel::place() {
    QWidget* p = parentWidget();
    if (!p) return;
    const int w = static_cast<int>(p->width() * 0.45);
    const int h = static_cast<int>(p->height() * 0.6);
    setGeometry((p->width() - w) / 2, (p->height() - h) / 2, w, h);
}

}  // namespace rc
