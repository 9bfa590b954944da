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
#include <memory>

#include "ui/theme/shell_widgets.h"
#include "ui/theme/theme_table.h"
#include "model/slot_files.h"
#include "ui/theme/cyber_ui.h"
#include "ui/theme/styling.h"

namespace rc {

namespace {

// Button texts show "&" literally instead of as a shortcut marker.

// A button of the list whose look comes from a sheet around it.
QPushButton* list_button(QWidget* parent, const QString& text, int height) {
    auto* b = new QPushButton(plain_button_text(text), parent);
    b->setFixedHeight(height);
    b->setFont(ui_font(QStringLiteral("Segoe UI"), 13));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QPushButton* list_button(QWidget* parent, const QString& text, const QString& fill, const QString& hover,
                         const QString& color, int height, const QString& align = QStringLiteral("left")) {
    auto* b = list_button(parent, text, height);
    b->setStyleSheet(theme::list_button_sheet(fill, hover, color, align));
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
    // The folder and file buttons take their look from the list's one sheet (a sheet per button is
    // parsed once for each, which a folder of thousands cannot afford).
    inner->setStyleSheet(theme::dialog_sheet(QStringLiteral("QWidget#loadBrowserInner"), theme::INPUT) +
                         theme::list_button_sheet(theme::ACCENT_FOLDER, theme::ACCENT_FOLDER_HOVER, theme::AQUA,
                                                  QStringLiteral("left"), QStringLiteral("QPushButton#loadBrowserFolder")) +
                         theme::list_button_sheet(theme::CARD, theme::BORDER, theme::TEXT, QStringLiteral("left"),
                                                  QStringLiteral("QPushButton#loadBrowserFile")));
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
    // A folder may hold thousands of entries: their buttons are made a batch at a time while the
    // panel shows (make_rows_in_batches), at most kMostEntries of them; a line at the end of the
    // list says how many were left out.
    auto listing = std::make_shared<const slot_files::FolderListing>(slot_files::list_browser_folder(folder));
    const auto folders = static_cast<qsizetype>(listing->folders.size());
    const auto total = folders + static_cast<qsizetype>(listing->files.size());
    list->addStretch(1);
    if (total > kMostEntries) {
        left_out_label = new QLabel(inner);
        left_out_label->setFont(ui_font(QStringLiteral("Segoe UI"), 11));
        left_out_label->setStyleSheet(theme::label_sheet(theme::TEXT_MUTED));
        left_out_label->setContentsMargins(10, 4, 10, 4);
        set_label_text(left_out_label, QStringLiteral("… %1 more entries not shown").arg(total - kMostEntries));
        list->insertWidget(list->count() - 1, left_out_label);
    }
    // Where the next button goes: the first batch's straight into the list (before the line and
    // the stretch); past it, each batch's buttons sit in a block of their own, one item of the
    // list, so that a batch lays out its own buttons and not every button made before it.
    struct Rows {
        int next_in_list;         // the list's place for the next button or block
        QWidget* block = nullptr;  // the block of the batch under way (none in the first batch)
    };
    auto rows = std::make_shared<Rows>(Rows{list->count() - (left_out_label ? 2 : 1)});
    make_rows_in_batches(
        this, std::min(total, kMostEntries),
        [this, listing, list, inner, folders, rows, open_on_click](qsizetype i) {
            if (i > 0 && i % kRowBatch == 0) {
                rows->block = new QWidget(inner);
                auto* block_rows = new QVBoxLayout(rows->block);
                block_rows->setContentsMargins(0, 0, 0, 0);
                block_rows->setSpacing(list->spacing());
                list->insertWidget(rows->next_in_list++, rows->block);
            }
            const bool is_folder = i < folders;
            const QString& name = is_folder ? listing->folders[i] : listing->files[i - folders];
            auto* b = list_button(rows->block ? rows->block : inner,
                                  is_folder ? QStringLiteral("📁  [") + name.toUpper() + QStringLiteral("]")
                                            : QStringLiteral("💾  ") + name,
                                  32);
            b->setObjectName(is_folder ? QStringLiteral("loadBrowserFolder") : QStringLiteral("loadBrowserFile"));
            if (rows->block) rows->block->layout()->addWidget(b);
            else list->insertWidget(rows->next_in_list++, b);
            const QString target = QDir(folder_).filePath(name);
            if (is_folder) {
                folder_buttons.push_back(b);
                open_on_click(b, target);
            } else {
                file_buttons.push_back(b);
                connect(b, &QPushButton::clicked, this, [this, target]() {
                    guarded_console_call([&]() {
                        if (actions_.load) actions_.load(target, this);
                    }, "[❌ Cyberpunk Callback Error] ");
                });
            }
            return true;
        });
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
